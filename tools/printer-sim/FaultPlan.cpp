/*
 * Keeps the selected faults in the order they were added. Every lookup stops at the first fault of
 * the kind, so a second fault of that kind is reached only once a once fault before it is spent;
 * clear removes them all.
 */
#include "FaultPlan.h"

namespace PrinterSim {

std::optional<Fault> FaultPlan::take(Fault::Kind kind) {
    for (qsizetype i = 0; i < faults_.size(); ++i) {
        if (faults_[i].kind != kind)
            continue;
        const Fault fault = faults_[i];
        if (fault.once)
            faults_.removeAt(i);
        return fault;
    }
    return std::nullopt;
}

std::optional<Fault> FaultPlan::peek(Fault::Kind kind) const {
    for (const Fault& fault : faults_)
        if (fault.kind == kind)
            return fault;
    return std::nullopt;
}

bool FaultPlan::has(Fault::Kind kind) const {
    return peek(kind).has_value();
}

void FaultPlan::clear(Fault::Kind kind) {
    faults_.removeIf([kind](const Fault& f) { return f.kind == kind; });
}

} // namespace PrinterSim
