#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>

namespace vesk {

// Turns SIGINT, SIGTERM and SIGHUP into a call on the GUI thread, so that a
// signalled program leaves through its event loop and runs its clean-up (the
// tray icon must not be left behind in the notification area). The handler
// only writes the signal number into a pipe; the notifier reads it later.
// A second signal while the first is being handled takes its default action,
// so a hung program can still be stopped. One instance at a time.
class ExitSignals : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(ExitSignals)

public:
    using Handler = std::function<void(int signalNumber)>;

    // Without a handler the event loop is ended with status 128 + the signal.
    explicit ExitSignals(Handler handler = {});
    ~ExitSignals() override;

private:
    void ReadSignal();

    Handler handler_;
    int fds_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;  // child of this
};

}  // namespace vesk
