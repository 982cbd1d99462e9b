#pragma once
// Every modal form and chooser of the program is shown through this seam, so
// that headless tests can replace the user with a robot that answers the
// chooser or operates the form's widgets. The seam itself needs no widgets:
// code that shows no window of its own (the firmware scan) reaches its
// chooser here, and the library that owns the chooser's window installs it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QDialog;
class QWidget;

namespace Platform::Ui {

struct FolderRequest {
    std::string title;       // shown above the folders
    std::string startFolder; // the folder selected at first
    QWidget* owner = nullptr;
};

struct FirmwareRequest {
    std::string startFolder;
    int32_t owner = 0; // the owner window's id; 0 for none
};

struct FirmwareChoice {
    std::string path;
    std::string kernelName; // the cleaned title of its kernel; empty for a file that holds none
};

struct FormHooks {
    // The chosen folder, empty when the user cancels.
    std::function<std::string(const FolderRequest&)> chooseFolder;
    // Shows the form modally and returns its result once it is closed.
    std::function<int(QDialog&)> showModal;
    // The chosen firmware file, nothing when the user cancels. Unlike the
    // others it has no default here: the firmware dialogs install it.
    std::function<std::optional<FirmwareChoice>(const FirmwareRequest&)> chooseFirmware;
};

// Installs hooks and returns those they replace. An empty folder or modal
// hook leaves the real chooser or the form's own modal loop.
FormHooks setFormHooks(FormHooks hooks);
// The hooks in place, so that one may be replaced and the others kept.
FormHooks formHooks();

// Raises error 5 when no firmware chooser is installed in this program.
std::optional<FirmwareChoice> ChooseFirmware(const FirmwareRequest& request);

} // namespace Platform::Ui
