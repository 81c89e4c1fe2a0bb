#pragma once

#include <QAccessible>
#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QString>
#include <QWidget>

class QKeyEvent;
class QMouseEvent;
class QPaintEvent;

namespace vesk {

// What a top-level window is to assistive tools: the player's own window a
// frame, the others dialogs, the track announcement a notification, which a
// screen reader speaks as it comes up. A plain QWidget window would be a
// "filler", which readers pass over. Call before the window is first shown.
void SetWindowRole(QWidget& window, QAccessible::Role role);

// Shows `text` as the tool tip of `widget` at `at` (global), in lines of a
// readable width: a 200-character title on one line would span the screen.
// `rect` as QToolTip::showText takes it.
void ShowToolTip(const QPoint& at, const QString& text, QWidget* widget, const QRect& rect = {});
// The text broken into such lines (QChar::LineSeparator between them), or
// as it is when it fits on one.
QString ToolTipLines(const QString& text);

// A label with the events the windows hang their behaviour on: `changed` when
// the program gives it a new text (mirroring listens to it), `clicked` and
// `doubleClicked` from the left mouse button (a right click looking for a menu
// must not act as a click). It takes every mouse press itself, so a press on a
// label never reaches the window behind it (where it would open the menu).
// Its text is plain text: a title that looks like markup is shown as written.
// To assistive tools it is its whole text, or, while it shows none, what it
// is for (its description): an empty time label still says "Duration".
class Label : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY(Label)

public:
    explicit Label(const QString& text, QWidget* parent);
    explicit Label(QWidget* parent) : Label(QString(), parent) {}

    // Sets the text; raises `changed` only when it differs from the current one.
    void SetText(const QString& text);

    // A text wider than the label is cut at its end with "…" instead of on
    // both sides; the label still holds, and a screen reader still reads, the
    // whole text. With `toolTip`, the whole text is also the label's tool tip.
    void SetElided(bool toolTip);
    // The text as it is drawn now: cut to the label's width when it elides.
    QString ShownText() const;

    // The keyboard's way to what a double-click does: the label takes the
    // focus in the Tab order, shows it, and Enter, Return or Space raise
    // `activated`. To assistive tools it then has a press action as well.
    void SetActivatable();
    bool Activatable() const { return activatable_; }
    void Activate() { emit activated(); }

signals:
    void changed(const QString& text);
    void clicked();
    void doubleClicked();
    void activated();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Where the text goes: inside the frame, margin and indent.
    QRect TextRect() const;

    bool pressed_ = false;
    bool elides_ = false;
    bool toolTip_ = false;
    bool activatable_ = false;
};

// A single-line text box that the program fills: every text it is given shows
// from its beginning (a plain QLineEdit scrolls to the end of a new text), and
// a text wider than the box is its tool tip, whole. What the user types is
// theirs to scroll.
class TextBox : public QLineEdit {
    Q_OBJECT
    Q_DISABLE_COPY(TextBox)

public:
    explicit TextBox(QWidget* parent);

    // Whether the whole text fits in the box as it is drawn.
    bool TextFits() const;

protected:
    bool event(QEvent* event) override;
};

// Draws the window's texts in the colours of an active window also while it
// is not the active one. Some desktop styles dim the texts of inactive
// windows until they fail legibility (Adwaita-Dark's captions fall to about
// 3:1 against their buttons), and a music player spends most of its time
// behind other windows. Follows the desktop's palette when it changes.
void KeepTextsWhenInactive(QWidget& window);

// A horizontal slider with the two events the player relies on. `Change`: the
// value changed, whoever changed it (a program write of a different value, an
// arrow or trough click, a key, the end of a drag). `Scroll`: the thumb is
// being dragged, with the value under it. Tracking is off, which is what
// separates the two: during a drag only `Scroll` comes, and one `Change` at
// the release.
class Slider : public QScrollBar {
    Q_OBJECT
    Q_DISABLE_COPY(Slider)

public:
    Slider(int minimum, int maximum, int value, QWidget* parent);

    // Program writes. QScrollBar reports a program write made while the user
    // holds the thumb as a move of the thumb; these raise `Change` only, as
    // every program write must, never `Scroll`.
    void SetValue(int value);
    void SetMaximum(int maximum);

    // The arrow keys and Page Up / Page Down move by these steps instead of
    // the mouse's, and each such move is reported as a short drag is: `Scroll`
    // with the new value, then `Change`. A value an assistive tool sets counts
    // as such a move too. For a slider whose every step must be heard.
    void SetKeySteps(int arrow, int page);
    // What assistive tools read: the value divided by `perUnit`, with the
    // unit after it ("-12 dB" for -1200 hundredths of a decibel).
    void SetSpokenUnit(int perUnit, const QString& unit);
    int PerUnit() const { return perUnit_; }
    const QString& Unit() const { return unit_; }
    // The step a key moves the slider by (the arrow step without key steps).
    int KeyStep() const { return keyArrow_ > 0 ? keyArrow_ : singleStep(); }
    // As a key step or a drag to `value` and its release.
    void MoveByUser(int value);

signals:
    void Change();
    void Scroll(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void sliderChange(SliderChange change) override;

private:
    // Where the thumb is drawn for the slider's value now.
    QRect ThumbRect() const;

    QRect drawnThumb_;  // where the last paint drew it
    bool programWrite_ = false;
    bool keyMove_ = false;
    int keyArrow_ = 0;
    int keyPage_ = 0;
    int perUnit_ = 1;
    QString unit_;
};

// A list box with one selected entry that only the entries change: a click on
// an entry selects it, and neither a click below the last entry nor a
// Ctrl+click on the selected one takes the selection away (the play command
// and Remove would then find nothing selected).
class ListBox : public QListWidget {
    Q_OBJECT
    Q_DISABLE_COPY(ListBox)

public:
    explicit ListBox(QWidget* parent);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void mousePressEvent(QMouseEvent* event) override;
};

// A filled rounded rectangle drawn beneath the controls. It takes no mouse
// input: a press on it is a press on the window behind it.
class Panel : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY(Panel)

public:
    Panel(const QColor& fill, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
};

}  // namespace vesk
