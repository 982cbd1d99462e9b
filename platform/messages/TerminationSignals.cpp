#include "messages/TerminationSignals.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <string.h>
#include <unistd.h>

#include <QSocketNotifier>

#include "messages/GuardedEntry.h"

namespace Platform {

namespace {

// The pipe's writing end, for the handler; -1 while no object is alive.
volatile sig_atomic_t writeEnd = -1;

extern "C" void onTerminationSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds a signal the program has yet to act on.
    if (writeEnd >= 0)
        (void)!::write(writeEnd, &number, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> received) : received_(std::move(received)) {
    if (writeEnd >= 0)
        throw std::logic_error("the termination signals are taken already");
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(std::string("no pipe for the termination signals: ") + ::strerror(errno));
    writeEnd = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { drain(); });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(signals_); ++i) {
        ::sigaction(signals_[i], nullptr, &previous_[i]);
        // Ignored when the program started (nohup), it stays ignored: the
        // user asked that a closed terminal not end the run.
        if (previous_[i].sa_handler != SIG_IGN)
            ::sigaction(signals_[i], &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals() {
    for (size_t i = 0; i < std::size(signals_); ++i)
        ::sigaction(signals_[i], &previous_[i], nullptr);
    writeEnd = -1;
    notifier_.reset();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void TerminationSignals::drain() {
    unsigned char numbers[16];
    ssize_t count;
    while ((count = ::read(pipe_[0], numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            fromEventLoop("TerminationSignals", [&] { received_(numbers[i]); });
    }
}

std::string TerminationSignals::Name(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "signal " + std::to_string(signal);
    }
}

} // namespace Platform
