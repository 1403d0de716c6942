/*
 * Carries SIGTERM and SIGINT from the signal handler to the UI thread through a pipe. The handler
 * writes one byte, the event loop wakes the notifier, and its slot empties the pipe and runs the
 * stored callback. The pipe and notifier are created once and stay in place when listening stops.
 */
#include "ui/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>

#include "base/log.h"

namespace jorvo {

namespace {

// A signal handler may do almost nothing: it writes one byte to a pipe, and the UI thread
// reads it through a notifier.
int signal_pipe[2] = {-1, -1};

void on_termination_signal(int) {
    // write() may change errno, which the interrupted code could be about to read, so the old
    // value is put back.
    const int saved_errno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signal_pipe[1], &byte, 1);
    errno = saved_errno;
}

std::function<void()>& callback() {
    static std::function<void()> on_signal;
    return on_signal;
}

bool open_pipe() {
    if (signal_pipe[0] >= 0) return true;
    // Non-blocking at both ends: the handler cannot hang on a full pipe, and the read loop below
    // ends once the pipe is empty.
    if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        logging::channel("app")->warn("No pipe for termination signals: {}", std::strerror(errno));
        return false;
    }
    auto* notifier =
        new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        while (::read(signal_pipe[0], bytes, sizeof bytes) > 0) {
        }
        logging::channel("app")->info("Termination signal: closing");
        if (callback()) callback()();
    });
    return true;
}

}  // namespace

bool listen_for_termination(std::function<void()> on_signal) {
    if (!QCoreApplication::instance() || !open_pipe()) return false;
    // Stored before the handlers are installed, so that a signal arriving at once already finds
    // it.
    callback() = std::move(on_signal);
    struct sigaction action {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT}) {
        if (::sigaction(sig, &action, nullptr) != 0) {
            logging::channel("app")->warn("Cannot handle signal {}: {}", sig, std::strerror(errno));
            return false;
        }
    }
    return true;
}

void stop_listening_for_termination() {
    for (int sig : {SIGTERM, SIGINT}) ::signal(sig, SIG_DFL);
    callback() = nullptr;
}

}  // namespace jorvo
