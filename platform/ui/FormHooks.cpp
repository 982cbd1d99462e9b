#include "ui/FormHooks.h"

#include <utility>

#include "automation/Error.h"

namespace Platform::Ui {

namespace {

FormHooks& currentHooks() {
    static FormHooks hooks;
    return hooks;
}

} // namespace

FormHooks setFormHooks(FormHooks hooks) {
    return std::exchange(currentHooks(), std::move(hooks));
}

FormHooks formHooks() {
    return currentHooks();
}

std::optional<FirmwareChoice> ChooseFirmware(const FirmwareRequest& request) {
    // A copy, so that a robot may replace the hooks while it answers.
    auto hook = currentHooks().chooseFirmware;
    if (!hook)
        Automation::raise(Automation::RuntimeError::InvalidProcedureCall, {},
                          "No firmware dialog is linked into this program");
    return hook(request);
}

} // namespace Platform::Ui
