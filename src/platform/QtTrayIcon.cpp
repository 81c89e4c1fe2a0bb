#include "QtTrayIcon.h"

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

}  // namespace

QtTrayIcon::QtTrayIcon() {
    QObject::connect(&icon_, &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (handler_) handler_(EventOf(reason));
                     });
}

QtTrayIcon::~QtTrayIcon() { Remove(); }

bool QtTrayIcon::IsAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

bool QtTrayIcon::Show(const QIcon& icon, const QString& tip) {
    icon_.setIcon(icon);
    icon_.setToolTip(tip);
    icon_.show();
    return icon_.isVisible();
}

void QtTrayIcon::Remove() { icon_.hide(); }

bool QtTrayIcon::IsShown() const { return icon_.isVisible(); }

void QtTrayIcon::SetHandler(Handler handler) { handler_ = std::move(handler); }

}  // namespace vesk
