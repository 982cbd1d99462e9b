// Linking the dialogs puts the firmware selection dialog behind the forms
// seam, where FirmwareFinder::ShowFirmwareDialog reaches it. This object is
// linked into every program that links ScoutelDialogs (a static library would
// leave it out, as nothing refers to it), and installs the dialog before main.
#include <utility>

#include "Scoutel/frmFirmwareSelect.h"
#include "ui/FormHooks.h"

namespace {

const bool firmwareDialogInstalled = [] {
    Platform::Ui::FormHooks hooks = Platform::Ui::formHooks();
    hooks.chooseFirmware = Scoutel::ChooseFirmwareFile;
    Platform::Ui::setFormHooks(std::move(hooks));
    return true;
}();

} // namespace
