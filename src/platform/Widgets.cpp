#include "Widgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionFocusRect>
#include <QStyleOptionFrame>
#include <QStylePainter>
#include <QToolTip>
#include <algorithm>

namespace vesk {

namespace {

// What a Label is to assistive tools: its whole text, elided on screen or
// not; while it shows nothing, its description, so that a screen reader
// moving over an empty time or bitrate label says what the label is for.
class LabelAccessible : public QAccessibleWidget {
public:
    explicit LabelAccessible(QWidget* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            if (!widget()->accessibleName().isEmpty()) return widget()->accessibleName();
            const QString shown = static_cast<const QLabel*>(widget())->text();
            return shown.isEmpty() ? widget()->accessibleDescription() : shown;
        }
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* LabelFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(Label::staticMetaObject.className()) && object->isWidgetType())
        return new LabelAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

namespace {

class ActiveTexts : public QObject {
public:
    explicit ActiveTexts(QWidget& window) : QObject(&window), window_(window) {
        Apply();
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && (event->type() == QEvent::ApplicationPaletteChange ||
                                    event->type() == QEvent::StyleChange))
            Apply();
        return false;
    }

private:
    void Apply() {
        QPalette palette = QApplication::palette(&window_);
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text,
                                         QPalette::HighlightedText, QPalette::PlaceholderText})
            palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
        window_.setPalette(palette);
    }

    QWidget& window_;
};

}  // namespace

void KeepTextsWhenInactive(QWidget& window) { new ActiveTexts(window); }

Label::Label(const QString& text, QWidget* parent) : QLabel(text, parent) {
    static const bool installed = [] {
        QAccessible::installFactory(LabelFactory);
        return true;
    }();
    (void)installed;
    setTextFormat(Qt::PlainText);
}

void Label::SetElided(bool toolTip) {
    elides_ = true;
    toolTip_ = toolTip;
    update();
}

QRect Label::TextRect() const {
    // As QLabel lays out a plain text: inside the frame and the margin, and
    // indented by half an "x" from a framed side it is aligned to.
    QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    int indent = this->indent();
    if (indent < 0 && frameWidth() > 0)
        indent = fontMetrics().horizontalAdvance(u'x') / 2 - margin();
    if (indent > 0) {
        const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
        if (align & Qt::AlignLeft) r.setLeft(r.left() + indent);
        if (align & Qt::AlignRight) r.setRight(r.right() - indent);
    }
    return r;
}

QString Label::ShownText() const {
    if (!elides_) return text();
    return fontMetrics().elidedText(text(), Qt::ElideRight, TextRect().width());
}

bool Label::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && toolTip_) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (text().isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}

void Label::paintEvent(QPaintEvent* event) {
    if (!elides_) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, TextRect(),
                          QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), ShownText(), foregroundRole());
}

void Label::SetText(const QString& text) {
    if (text == this->text()) return;
    setText(text);
    emit changed(text);
}

void Label::mousePressEvent(QMouseEvent* event) {
    pressed_ = true;
    event->accept();
}

void Label::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const bool click = pressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click) emit clicked();
}

void Label::mouseDoubleClickEvent(QMouseEvent* event) {
    // The first click of the pair has already been reported; the release
    // after this one is not a click of its own.
    event->accept();
    pressed_ = false;
    emit doubleClicked();
}

namespace {

// Some styles let a click in the trough jump the thumb to the pointer (the
// middle button in most, the left one in a few). The player's sliders step by
// one on every trough click, whatever the style: a jump of the seek bar to its
// end would end the track.
class SteppingTroughStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ScrollBar_LeftClickAbsolutePosition ||
            hint == SH_ScrollBar_MiddleClickAbsolutePosition)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QStyle* SliderStyle() {
    // One for all sliders; the application owns it. Drawn in the plain style
    // of the controls whose look the layout fixes: on the grey panels a
    // desktop style's slider can turn into a faint pill.
    static QPointer<SteppingTroughStyle> style;
    if (!style) {
        style = new SteppingTroughStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        style->setParent(qApp);
    }
    return style;
}

}  // namespace

Slider::Slider(int minimum, int maximum, int value, QWidget* parent)
    : QScrollBar(Qt::Horizontal, parent) {
    setStyle(SliderStyle());
    setRange(minimum, maximum);
    setValue(value);
    setSingleStep(1);
    setPageStep(1);
    setTracking(false);
    // A scroll bar turns its arrow keys and the wheel around (Left would make
    // the volume louder and seek forward); the player's sliders move the way
    // the keys point.
    setInvertedControls(false);
    // A slider of the player has no menu of its own ("Scroll here" and such).
    setContextMenuPolicy(Qt::NoContextMenu);
    // A scroll bar stays out of the tab order and keeps the focus where it
    // was when clicked; the player's sliders are controls of their own, moved
    // by Left / Right, Page Up / Page Down, Home and End like any slider.
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractSlider::valueChanged, this, [this] { emit Change(); });
    connect(this, &QAbstractSlider::sliderMoved, this, [this](int v) {
        if (!programWrite_) emit Scroll(v);
    });
}

void Slider::SetValue(int value) {
    // Writing the value the slider holds raises nothing, also while the user
    // holds the thumb elsewhere (QScrollBar would report it and pull the thumb
    // back under the pointer).
    if (std::clamp(value, minimum(), maximum()) == this->value()) return;
    const bool outer = programWrite_;
    programWrite_ = true;
    setValue(value);
    programWrite_ = outer;
}

void Slider::paintEvent(QPaintEvent* event) {
    QScrollBar::paintEvent(event);
    // Scroll bars draw no focus of their own in most styles: without a mark
    // the keys would move a slider the user cannot see is chosen.
    if (!hasFocus()) return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.backgroundColor = palette().color(QPalette::Window);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

void Slider::SetMaximum(int maximum) {
    const bool outer = programWrite_;
    programWrite_ = true;
    setMaximum(maximum);  // may pull the value in
    programWrite_ = outer;
}

TextBox::TextBox(QWidget* parent) : QLineEdit(parent) {
    // A text the program writes while the user is elsewhere shows from its
    // start; the user's own typing (the box has the focus) scrolls as usual.
    // (QLineEdit puts the cursor at the end of every text it is given, also
    // of the one it holds already, without a word of it changing.)
    connect(this, &QLineEdit::cursorPositionChanged, this, [this](int, int now) {
        if (now != 0 && !hasFocus()) setCursorPosition(0);
    });
}

bool TextBox::TextFits() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    // The room QLineEdit gives its text: the style's contents, less the text
    // margins and its own two pixels on either side.
    const QRect room = style()
                           ->subElementRect(QStyle::SE_LineEditContents, &option, this)
                           .marginsRemoved(textMargins());
    return fontMetrics().horizontalAdvance(text()) <= room.width() - 2 * 2;
}

bool TextBox::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (TextFits())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text(), this);
        return true;
    }
    return QLineEdit::event(event);
}

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
}

QItemSelectionModel::SelectionFlags ListBox::selectionCommand(const QModelIndex& index,
                                                              const QEvent*) const {
    return index.isValid() ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::NoUpdate;
}

void ListBox::mousePressEvent(QMouseEvent* event) {
    if (!indexAt(event->position().toPoint()).isValid()) {
        event->accept();  // below the last entry: nothing to select, nothing to lose
        return;
    }
    QListWidget::mousePressEvent(event);
}

Panel::Panel(const QColor& fill, QWidget* parent) : QWidget(parent), fill_(fill) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Panel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill_);
    // A tenth of the shorter side: small panels stay visibly rounded and the
    // long ones do not turn into pills.
    const qreal radius = qMin(width(), height()) / 10.0;
    p.drawRoundedRect(QRectF(rect()), radius, radius);
}

}  // namespace vesk
