#pragma once
// The signals that end a program from outside (Ctrl+C, a logout, a
// shutdown: SIGINT, SIGHUP, SIGTERM), delivered to the event loop. The
// handler only writes the signal's number into a pipe, which a socket
// notifier reads on the program's thread, so that what a signal does runs
// as ordinary code, pumps included.
#include <csignal>
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

namespace Platform {

class TerminationSignals {
public:
    // From now on each of the three signals calls `received` with its number
    // from the event loop; one that is ignored stays ignored. One object at a
    // time.
    explicit TerminationSignals(std::function<void(int)> received);
    // Puts back the handlers that were there before.
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // "SIGINT", "SIGHUP", "SIGTERM".
    static std::string Name(int signal);

private:
    void drain();

    static constexpr int signals_[] = {SIGINT, SIGHUP, SIGTERM};
    std::function<void(int)> received_;
    int pipe_[2] = {-1, -1};
    struct sigaction previous_[3] = {};
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace Platform
