#pragma once
// The run's stop: the user's Abort, or a signal that ends the program. Every
// wait of a run hears it, whoever called that wait and whether or not it was
// given a Progress: a printer that stops reading or answering must not keep
// a run that was told to stop. One thread, so a plain flag.
//
// Two kinds of step hold the stop: while a hold lives, the waits do not hear
// it; it is heard again once the last hold has gone. The user is told which
// kind keeps the run, as they mean different things for the printer, and is
// told at once: a hold may begin after the stop, with no report to carry it.
#include "automation/Event.h"

namespace Platform {

class RunStop {
public:
    // What holds the stop now.
    enum class Holding {
        Nothing,
        // A step that cannot be stopped once begun (a kernel being stored, the
        // restart that follows a package): it is finished.
        Finishing,
        // The clean-up after a stopped or failed step: the printer is given
        // back what that step changed.
        GivingBack,
    };

    // The user pressed Abort, or a signal ends the program.
    static void Request();
    // A new run begins.
    static void Clear();
    // Whether the waits are to stop now: requested, and not held.
    static bool Requested();
    // What holds the stop now; a clean-up inside a step being finished is
    // what the user waits for.
    static Holding Held();
    // Raised when what holds the stop changes, as a hold begins or ends. A
    // handler's failure is reported on standard error and goes no further:
    // a hold ends in a destructor, also while an error unwinds the step,
    // and the hold itself must begin and end whatever a handler does.
    static Automation::Event<>& HeldChanged();

    template <Holding kind> class Hold {
    public:
        Hold() { change(kind, +1); }
        ~Hold() { change(kind, -1); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };
    using Finish = Hold<Holding::Finishing>;
    using GiveBack = Hold<Holding::GivingBack>;

private:
    static void change(Holding kind, int by) noexcept;
};

} // namespace Platform
