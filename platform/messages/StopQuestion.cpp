/*
 * Folds a heard run stop into the sticky Abort, then reports it.
 */
#include "messages/StopQuestion.h"

#include "messages/RunStop.h"

namespace Platform {

bool StopQuestion::Ask() {
    // The run's stop is copied into stop_ rather than just returned, so the answer stays yes after
    // RunStop is cleared, until setAbort(false).
    if (RunStop::Requested())
        stop_ = true;
    return stop_;
}

} // namespace Platform
