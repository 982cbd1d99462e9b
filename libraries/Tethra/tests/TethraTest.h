#pragma once
// Shared checks of the connection tests: library errors, event records,
// sends that stall and waits that block.
#include <QObject>
#include <QTimer>
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ErrorNumber.h"
#include "Tethra/Connection.h"
#include "errors/ErrorTextProvider.h"
#include "messages/RunStop.h"

namespace TethraTest {

// The library error number under source, with the library's text for it.
inline testing::AssertionResult isLibraryError(const Automation::Error& error, int32_t number,
                                               std::string_view source) {
    return isError(error, number, source, Platform::ErrorTextProvider::GetErrorText(number));
}

// `send`, on a line that takes nothing, ends with 120 once its stall limit
// is out, not much later. One that has not ended by twice the limit is
// ended by the run's stop (113): it fails here, not at the runner's time-out.
inline testing::AssertionResult endsAtItsStallLimit(const std::function<void()>& send, int32_t limitMs) {
    QObject overdue; // the stop is not asked once this has gone
    QTimer::singleShot(2 * limitMs, &overdue, [] { Platform::RunStop::Request(); });
    const auto started = std::chrono::steady_clock::now();
    const Automation::Error error = raisedError(send);
    const auto took = std::chrono::steady_clock::now() - started;
    Platform::RunStop::Clear();
    if (auto stalled = isLibraryError(error, 120, "Connection:Send Method"); !stalled)
        return stalled;
    if (took < std::chrono::milliseconds(limitMs) || took >= std::chrono::milliseconds(2 * limitMs))
        return testing::AssertionFailure()
               << "ended after " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
               << " ms, for a stall limit of " << limitMs << " ms";
    return testing::AssertionSuccess();
}

// `wait`, which lasts waitMs, blocked in the event loop: it took less than a
// tenth of that in processor time of this thread, where a spinning wait takes
// about all of it, also beside busy processes. The thread's own clock leaves
// out what other threads (a peer, the sanitizer's) use meanwhile.
inline testing::AssertionResult blocksWithoutSpinning(const std::function<void()>& wait, int32_t waitMs) {
    const auto threadMs = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
    };
    const double before = threadMs();
    wait();
    const double used = threadMs() - before;
    if (used < waitMs / 10.0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "a wait of " << waitMs << " ms used " << used << " ms of processor time";
}

// The connection's events in the order they came, one word each.
struct EventLog {
    explicit EventLog(Tethra::Connection& connection, bool veto = false) {
        connections.push_back(connection.BeforeConnectionDestroy.connect(
            [this, veto](Automation::Ref<Tethra::Connection>, bool& cancel) {
                events.push_back("Before");
                cancel = veto;
            }));
        connections.push_back(connection.AfterConnectionChanged.connect(
            [this](Automation::Ref<Tethra::Connection>) { events.push_back("After"); }));
        connections.push_back(connection.OnFirstTimeOpen.connect(
            [this](Automation::Ref<Tethra::Connection>) { events.push_back("FirstOpen"); }));
        connections.push_back(connection.OnPortOpenChanged.connect(
            [this](bool& open) { events.push_back(open ? "Opened" : "Closed"); }));
        connections.push_back(connection.OnReceive.connect([this] { events.push_back("Receive"); }));
    }
    std::vector<std::string> take() { return std::exchange(events, {}); }

    std::vector<std::string> events;
    std::vector<Automation::EventConnection> connections;
};

} // namespace TethraTest
