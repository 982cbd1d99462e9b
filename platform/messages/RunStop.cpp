/*
 * Keeps the run's stop as a flag and two hold counters. A stop is heard only while both counters
 * are zero, and HeldChanged fires only when the reported kind changes.
 */
#include "messages/RunStop.h"

#include "messages/GuardedEntry.h"

namespace Platform {

namespace {

bool requested = false;
int finishing = 0;
int givingBack = 0;

} // namespace

void RunStop::Request() {
    requested = true;
}

void RunStop::Clear() {
    requested = false;
}

bool RunStop::Requested() {
    return requested && Held() == Holding::Nothing;
}

RunStop::Holding RunStop::Held() {
    // GivingBack wins when both kinds are held.
    if (givingBack > 0)
        return Holding::GivingBack;
    return finishing > 0 ? Holding::Finishing : Holding::Nothing;
}

Automation::Event<>& RunStop::HeldChanged() {
    static Automation::Event<> changed;
    return changed;
}

void RunStop::change(Holding kind, int by) noexcept {
    const Holding before = Held();
    (kind == Holding::GivingBack ? givingBack : finishing) += by;
    if (Held() != before)
        fromEventLoop("A handler of the run's stop", [] { HeldChanged().raise(); });
}

} // namespace Platform
