/*
 * Carries a signal from its handler to the Qt event loop through a pipe: OnSignal writes the
 * number as one byte, the notifier wakes ReadSignal, and that calls the handler or ends the loop.
 * The pipe's write end and the previous actions are kept outside the class, because a signal
 * handler is given no object to work on.
 */
#include "ExitSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>
#include <csignal>

namespace vesk {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
int writeFd = -1;
struct sigaction previous[std::size(kSignals)];

void OnSignal(int signalNumber) {
    // write() may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] ssize_t written = ::write(writeFd, &byte, 1);
    errno = savedErrno;
}

}  // namespace

ExitSignals::ExitSignals(Handler handler) : handler_(std::move(handler)) {
    // On failure fds_ stays at -1 and the signals keep their actions, so the destructor has
    // nothing to undo.
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    writeFd = fds_[1];
    notifier_ = new QSocketNotifier(fds_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ExitSignals::ReadSignal);

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &previous[i]);
}

ExitSignals::~ExitSignals() {
    if (fds_[0] < 0) return;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &previous[i], nullptr);
    // The previous actions are back by now, so no new signal leads to a write into the closed
    // pipe.
    writeFd = -1;
    delete notifier_;
    ::close(fds_[0]);
    ::close(fds_[1]);
}

void ExitSignals::ReadSignal() {
    unsigned char byte = 0;
    // The pipe is non-blocking: the loop ends once it is empty. Without a handler, SIGTERM (15)
    // gives exit status 143.
    while (::read(fds_[0], &byte, 1) == 1) {
        if (handler_)
            handler_(byte);
        else
            QCoreApplication::exit(128 + byte);
    }
}

}  // namespace vesk
