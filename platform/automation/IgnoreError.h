#pragma once
// Runs a step whose failure the caller may pass over (a clean-up after an
// error already on its way, a setting that keeps its default): an Error it
// raises is dropped. Anything else is a fault and goes on to the caller.
// True when the step ran to its end.
#include <utility>

#include "automation/Error.h"

namespace Platform::Automation {

template <class Step> bool ignoreError(Step&& step) {
    try {
        std::forward<Step>(step)();
        return true;
    } catch (const Error&) {
        return false;
    }
}

} // namespace Platform::Automation
