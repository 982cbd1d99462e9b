#pragma once
// The one question every wait of a run asks: is it to stop? Yes when the
// object's own Abort is set, when its caller cancelled (the Progress it was
// given), or when the run's stop is heard (see RunStop). Once it has said
// yes it keeps saying yes until the Abort is cleared, so that what follows
// the wait knows how the wait ended.
#include <concepts>

namespace Platform {

// What a caller hands a wait to cancel it: a Progress, or nothing.
template <class Caller>
concept CancelSource = requires(const Caller& caller) {
    static_cast<bool>(caller);
    { caller->Cancel() } -> std::convertible_to<bool>;
};

class StopQuestion {
public:
    // The object's own Abort; False clears it, and with it what was said.
    bool Abort() const { return stop_; }
    void setAbort(bool value) { stop_ = value; }

    // For a wait whose caller has no way to cancel it.
    bool Ask();
    template <CancelSource Caller> bool Ask(const Caller& caller) {
        if (caller && caller->Cancel())
            stop_ = true;
        return Ask();
    }

private:
    bool stop_ = false;
};

} // namespace Platform
