#include "QtTrayIcon.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

namespace vesk {

namespace {

TrayIcon::Event EventOf(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            return TrayIcon::Event::Trigger;
        case QSystemTrayIcon::DoubleClick:
            return TrayIcon::Event::DoubleClick;
        case QSystemTrayIcon::Context:
            return TrayIcon::Event::Context;
        case QSystemTrayIcon::MiddleClick:
            return TrayIcon::Event::MiddleClick;
        case QSystemTrayIcon::Unknown:
            break;
    }
    return TrayIcon::Event::Other;
}

TrayIcon::Event EventOf(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return TrayIcon::Event::Trigger;
        case Qt::RightButton:
            return TrayIcon::Event::Context;
        case Qt::MiddleButton:
            return TrayIcon::Event::MiddleClick;
        default:
            return TrayIcon::Event::Other;
    }
}

}  // namespace

// On an XEmbed host Qt's icon is a small window of its own, which reports a
// click when the button goes down, and opens the icon's menu then. A click on
// the icon counts when the button comes up again over it, as with any button:
// this filter keeps the presses from that window and reports the releases.
// The double click Qt reports itself, on the second press. (A
// StatusNotifierItem host reports clicks over D-Bus, when it sees fit; no
// window of ours is involved there.)
class QtTrayIcon::ReleaseFilter : public QObject {
public:
    explicit ReleaseFilter(QtTrayIcon& owner) : owner_(owner) { qApp->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) return false;
        // Qt's own class for the embedded icon window; there is one icon per run.
        if (!watched->isWidgetType() || !watched->inherits("QSystemTrayIconSys")) return false;
        if (type == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const auto* icon = static_cast<QWidget*>(watched);
            if (icon->rect().contains(mouse->position().toPoint()))
                owner_.Raise(EventOf(mouse->button()));
        }
        return true;
    }

private:
    QtTrayIcon& owner_;
};

QtTrayIcon::QtTrayIcon() = default;

QtTrayIcon::~QtTrayIcon() { Remove(); }

bool QtTrayIcon::IsAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

bool QtTrayIcon::Show(const QIcon& icon, const QString& tip) {
    image_ = icon;
    tip_ = tip;
    wanted_ = true;
    if (icon_) {
        Install();
    } else {
        QTimer::singleShot(0, &installs_, [this] { Install(); });
    }
    return true;
}

void QtTrayIcon::Install() {
    if (!wanted_) return;
    if (!icon_) {
        icon_ = std::make_unique<QSystemTrayIcon>();
        QObject::connect(
            icon_.get(), &QSystemTrayIcon::activated,
            [this](QSystemTrayIcon::ActivationReason reason) { Raise(EventOf(reason)); });
        icon_->setContextMenu(menu_);
    }
    icon_->setIcon(image_);
    icon_->setToolTip(tip_);
    // Before the icon exists: an XEmbed icon window comes with it, or later,
    // when a host appears.
    if (!releases_) releases_ = std::make_unique<ReleaseFilter>(*this);
    icon_->show();
}

void QtTrayIcon::Remove() {
    wanted_ = false;
    if (icon_) icon_->hide();
    releases_.reset();
}

bool QtTrayIcon::IsShown() const { return wanted_; }

void QtTrayIcon::SetHandler(Handler handler) { handler_ = std::move(handler); }

void QtTrayIcon::SetMenu(QMenu* menu) {
    menu_ = menu;
    if (icon_) icon_->setContextMenu(menu);
}

void QtTrayIcon::Raise(Event event) {
    if (handler_) handler_(event);
}

}  // namespace vesk
