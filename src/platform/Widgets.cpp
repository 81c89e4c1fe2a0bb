#include "Widgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionFocusRect>
#include <QStyleOptionFrame>
#include <QStyleOptionSlider>
#include <QStylePainter>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// What a Label is to assistive tools: its whole text, elided on screen or
// not; while it shows nothing, its description, so that a screen reader
// moving over an empty time or bitrate label says what the label is for. A
// label the keyboard activates can be pressed from there too.
class LabelAccessible : public QAccessibleWidget {
public:
    explicit LabelAccessible(QWidget* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            if (!widget()->accessibleName().isEmpty()) return widget()->accessibleName();
            const QString shown = label()->text();
            return shown.isEmpty() ? widget()->accessibleDescription() : shown;
        }
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (label()->Activatable()) names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& name) override {
        if (name == pressAction() && label()->Activatable())
            label()->Activate();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    Label* label() const { return static_cast<Label*>(widget()); }
};

// A slider is a slider to assistive tools, not the scroll bar it is built
// on, and its value is read in its own unit.
class SliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SliderAccessible(QWidget* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            const QString number = QString::number(InUnits(slider()->value()), 'g', 6);
            return slider()->Unit().isEmpty() ? number : number + u' ' + slider()->Unit();
        }
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return InUnits(slider()->value()); }
    QVariant maximumValue() const override { return InUnits(slider()->maximum()); }
    QVariant minimumValue() const override { return InUnits(slider()->minimum()); }
    QVariant minimumStepSize() const override { return InUnits(slider()->KeyStep()); }
    void setCurrentValue(const QVariant& value) override {
        bool ok = false;
        const double units = value.toDouble(&ok);
        if (!ok || !std::isfinite(units)) return;
        const double raw = std::clamp(units * slider()->PerUnit(), double(slider()->minimum()),
                                      double(slider()->maximum()));
        slider()->MoveByUser(static_cast<int>(std::lround(raw)));
    }

private:
    Slider* slider() const { return static_cast<Slider*>(widget()); }
    double InUnits(int raw) const { return double(raw) / slider()->PerUnit(); }
};

// The role property SetWindowRole gives a window.
constexpr char kRoleProperty[] = "veskAccessibleRole";

QAccessibleInterface* WidgetsFactory(const QString& className, QObject* object) {
    if (!object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String(Label::staticMetaObject.className()))
        return new LabelAccessible(widget);
    if (className == QLatin1String(Slider::staticMetaObject.className()))
        return new SliderAccessible(widget);
    const QVariant role = object->property(kRoleProperty);
    if (role.isValid() && widget->isWindow())
        return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
    return nullptr;
}

void InstallFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(WidgetsFactory);
        return true;
    }();
    (void)installed;
}

// The focus mark of a control whose style draws none of its own.
void PaintFocusMark(QWidget& widget) {
    QStylePainter painter(&widget);
    QStyleOptionFocusRect option;
    option.initFrom(&widget);
    option.backgroundColor = widget.palette().color(QPalette::Window);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

// About 60 characters a line, the measure found comfortable to read.
constexpr int kToolTipCharacters = 60;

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

void SetWindowRole(QWidget& window, QAccessible::Role role) {
    InstallFactory();
    window.setProperty(kRoleProperty, static_cast<int>(role));
}

QString ToolTipLines(const QString& text) {
    const QFont font = QToolTip::font();
    const QFontMetricsF metrics(font);
    const qreal width = metrics.averageCharWidth() * kToolTipCharacters;
    QString whole = text;
    whole.replace(u'\n', QChar::LineSeparator);
    if (metrics.horizontalAdvance(whole) <= width) return whole;
    // Broken where the text allows it, and anywhere in a word longer than a
    // line (a path without spaces).
    QTextLayout layout(whole, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The space a line ends at stays, unseen, so that taking the line
        // separators out gives back the text.
        lines.append(whole.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines.join(QChar::LineSeparator);
}

void ShowToolTip(const QPoint& at, const QString& text, QWidget* widget, const QRect& rect) {
    QToolTip::showText(at, ToolTipLines(text), widget, rect);
}

Label::Label(const QString& text, QWidget* parent) : QLabel(text, parent) {
    InstallFactory();
    setTextFormat(Qt::PlainText);
}

void Label::SetActivatable() {
    activatable_ = true;
    setFocusPolicy(Qt::StrongFocus);
}

void Label::keyPressEvent(QKeyEvent* event) {
    const bool activates = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                           event->key() == Qt::Key_Space;
    if (activatable_ && activates && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        if (!event->isAutoRepeat()) emit activated();
        return;
    }
    QLabel::keyPressEvent(event);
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
            ShowToolTip(help->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}

void Label::paintEvent(QPaintEvent* event) {
    if (!elides_) {
        QLabel::paintEvent(event);
    } else {
        QPainter painter(this);
        drawFrame(&painter);
        style()->drawItemText(&painter, TextRect(),
                              QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                              isEnabled(), ShownText(), foregroundRole());
    }
    if (hasFocus()) {
        // In the label's own text colour, which stands out against its
        // background whatever that is (a style's mark vanishes on black).
        QPainter painter(this);
        painter.setPen(QPen(palette().color(foregroundRole()), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(2, 2, -3, -3));
    }
}

void Label::SetText(const QString& text) {
    if (text == this->text()) return;
    setText(text);
    emit changed(text);
}

void Label::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) pressed_ = true;
    if (activatable_) setFocus(Qt::MouseFocusReason);
}

void Label::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    const bool click = pressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click) emit clicked();
}

void Label::mouseDoubleClickEvent(QMouseEvent* event) {
    // The first click of the pair has already been reported; the release
    // after this one is not a click of its own.
    event->accept();
    if (event->button() != Qt::LeftButton) return;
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
    InstallFactory();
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
    // Its style paints every pixel of it, so nothing behind it (the panel's
    // rounded rectangle, the window) is painted again when the thumb moves.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A scroll bar stays out of the tab order and keeps the focus where it
    // was when clicked; the player's sliders are controls of their own, moved
    // by Left / Right, Page Up / Page Down, Home and End like any slider.
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractSlider::valueChanged, this, [this] { emit Change(); });
    connect(this, &QAbstractSlider::sliderMoved, this, [this](int v) {
        if (!programWrite_) emit Scroll(v);
    });
    // A key's action has put the thumb at its new place and is about to set
    // the value there: the Scroll of the short drag comes first.
    connect(this, &QAbstractSlider::actionTriggered, this, [this] {
        if (keyMove_ && sliderPosition() != this->value()) emit Scroll(sliderPosition());
    });
}

void Slider::SetKeySteps(int arrow, int page) {
    keyArrow_ = arrow;
    keyPage_ = page;
}

void Slider::SetSpokenUnit(int perUnit, const QString& unit) {
    perUnit_ = perUnit > 0 ? perUnit : 1;
    unit_ = unit;
}

void Slider::keyPressEvent(QKeyEvent* event) {
    if (keyArrow_ <= 0) {
        QScrollBar::keyPressEvent(event);
        return;
    }
    // The toolkit's own key handling (which way each key goes, also in a
    // right-to-left layout), with the key steps in place of the mouse's.
    // Home and End are no steps: they move as they always do.
    const bool steps = event->key() != Qt::Key_Home && event->key() != Qt::Key_End;
    const int arrow = singleStep();
    const int page = pageStep();
    setSingleStep(keyArrow_);
    setPageStep(keyPage_);
    keyMove_ = steps;
    QScrollBar::keyPressEvent(event);
    keyMove_ = false;
    setSingleStep(arrow);
    setPageStep(page);
}

void Slider::MoveByUser(int value) {
    value = std::clamp(value, minimum(), maximum());
    if (value == this->value()) return;
    if (keyArrow_ > 0) emit Scroll(value);
    setValue(value);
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

QRect Slider::ThumbRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

void Slider::sliderChange(SliderChange change) {
    // A new value moves the thumb and nothing else: the seek bar's value
    // changes every second while a track plays, and a whole repaint draws the
    // trough's edges pixel by pixel, in enough spans to hand the fill to the
    // toolkit's pooled threads and wake them all. Only the thumb's old and new
    // places are painted (with the edges the style draws a pixel beyond
    // them); where the thumb stays on the same pixels, nothing is. Every other
    // change (range, steps) repaints the whole slider.
    if (change == SliderValueChange && !drawnThumb_.isNull()) {
        const QRect thumb = ThumbRect();
        const QMargins edges(2, 2, 2, 2);
        if (thumb != drawnThumb_) update(QRegion(drawnThumb_ + edges) + (thumb + edges));
        return;
    }
    QScrollBar::sliderChange(change);
}

void Slider::paintEvent(QPaintEvent* event) {
    drawnThumb_ = ThumbRect();
    QScrollBar::paintEvent(event);
    // Scroll bars draw no focus of their own in most styles: without a mark
    // the keys would move a slider the user cannot see is chosen.
    if (hasFocus()) PaintFocusMark(*this);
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
            ShowToolTip(help->globalPos(), text(), this);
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
