/*
 * Writes an exception that escaped an event-loop entry to standard error and flushes it at once;
 * an automation error is shown with its number, source and description.
 */
#include "messages/GuardedEntry.h"

#include <cstdio>
#include <string>

namespace Platform {

void reportEscapedException(const char* where, const char* what) noexcept {
    std::fprintf(stderr, "Kestrup: %s failed unexpectedly: %s; the program goes on.\n", where, what);
    std::fflush(stderr);
}

void reportEscapedException(const char* where, const Automation::Error& error) noexcept {
    // Building the text may throw; the fixed message keeps the noexcept promise.
    try {
        const std::string what =
            "error " + std::to_string(error.Number()) + " (" + error.Source() + "): " + error.Description();
        reportEscapedException(where, what.c_str());
    } catch (...) {
        reportEscapedException(where, "an automation error that could not be described");
    }
}

} // namespace Platform
