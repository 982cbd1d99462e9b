#pragma once
// The run's stop: the user's Abort, or a signal that ends the program. Every
// wait of a run hears it, whoever called that wait and whether or not it was
// given a Progress: a printer that stops reading or answering must not keep
// a run that was told to stop. One thread, so a plain flag.
//
// A step that cannot be stopped once begun (a kernel being stored), and the
// clean-up that gives a printer back what a stopped step changed, hold the
// stop: while a Hold lives, the waits do not hear it; it is heard again once
// the last Hold has gone.
namespace Platform {

class RunStop {
public:
    // The user pressed Abort, or a signal ends the program.
    static void Request();
    // A new run begins.
    static void Clear();
    // Whether the waits are to stop now: requested, and not held.
    static bool Requested();
    // Whether a step that cannot be stopped, or a clean-up, runs now.
    static bool Held();

    class Hold {
    public:
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };
};

} // namespace Platform
