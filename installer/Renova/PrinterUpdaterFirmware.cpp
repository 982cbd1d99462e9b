// The firmware steps: the image of a firmware job checked, and a kernel
// (the job's image or the package's) flashed by the firmware loader after
// the user the printer wants has logged in.
#include "Flashmount/RBFirmwareLoader.h"
#include "Gaugely/Progress.h"
#include "Renova/PrinterUpdater.h"
#include "automation/Runtime.h"
#include "messages/RunStop.h"

namespace Renova {

bool FinishesOnceBegun(int32_t action) {
    return action == AI_Rebooting || action == AI_Finished ||
           Platform::RunStop::Held() != Platform::RunStop::Holding::Nothing;
}

bool PrinterUpdater::CheckFirmwareFile() {
    return step("CheckFirmwareFile", "CheckFirmwareFile error: ", [&] {
        setAction(AI_Loading_Firmware_File);
        auto loader = Automation::New<Flashmount::RBFirmwareLoader>();
        log("Check Firmware file");
        report(0);
        loader->setFirmwareFilePath(job_->SourcePath());
        if (!loader->ValidFirmware())
            return false;
        report(100);
        return true;
    });
}

void PrinterUpdater::UpdateFirmware() {
    step("UpdateFirmware", "UpdateFirmware error: ", [&] {
        auto loader = Automation::New<Flashmount::RBFirmwareLoader>();
        // A package's kernel goes to the loader through a temporary file,
        // which is removed however the step ends.
        Platform::Files::TemporaryFile kernel;
        const bool firmwareJob = job_->InstallationType() == IT_Firmware;
        if (firmwareJob) {
            loader->setFirmwareFilePath(job_->SourcePath());
            if (!loader->ValidFirmware())
                Automation::raise(InvalidContent, LibrarySource,
                                  "Invalid firmware: \"" + job_->SourcePath() + "\".");
        } else {
            kernel = GetTempFileFromData(flashFile_->Resources()->Item("KERN")->DataString());
            loader->setFirmwareFilePath(kernel.Path());
        }
        auto progress = NewProgress();

        const bool due = firmwareJob || !CheckRubricVersion(package_->FirmwareVersion(), false) ||
                         package_->RubricAlwaysUpdate();
        if (!due) {
            log("Skipping Firmware update (newer or same version installed)");
            Reboot();
            return;
        }
        loader->setPrinter(printer_);
        loader_ = loader;
        setAction(AI_SettingUser);
        report(0);
        CancelPoint();
        std::string userName;
        // The user a login made the printer's; empty while none did.
        std::string changedTo;
        bool cancelled = false;
        while (!cancelled && !loader->CanUserUpgrade({})) {
            CancelPointBeforeAsking();
            log("Requested Login");
            std::string password;
            bool savePassword = false;
            requestClient_->RequestLogin(printerName_, userName, password, savePassword, cancelled);
            if (cancelled) {
                log("Operation Cancelled");
                break;
            }
            try {
                loader->ChangeUser(userName, password);
                // A wrong password is no error: the printer keeps its user.
                if (!userName.empty() && printer_->UserName() == userName) {
                    changedTo = userName;
                    log("Change user to: " + Automation::cp1252ToUtf8(userName));
                }
            } catch (const Automation::Error&) {
                // A refused login shows in the next CanUserUpgrade.
            }
        }
        // CanUpgrade answers True or raises the failing precondition.
        if (loader->CanUpgrade()) {
            if (!changedTo.empty())
                log("Changed user to: " + Automation::cp1252ToUtf8(changedTo));
            report(100);
            CancelPoint();
            setAction(AI_UpdatingFirmware);
            report(0);
            CancelPoint();
            log("Start firmware update to " + Automation::cp1252ToUtf8(loader->KernelID()));
            try {
                loader->Flash(progress);
            } catch (...) {
                noteShrunkMedia();
                throw;
            }
            noteShrunkMedia();
            log("Firmware update finished");
            report(100);
        }
    });
}

void PrinterUpdater::noteShrunkMedia() noexcept {
    if (!loader_ || !loader_->MediaFoundShrunk())
        return;
    // The printer's own size was lost with the update that left it so.
    notice_ = "The media size of the printer was 1 x 1: an update that was stopped left it so. Set "
              "\"MEDIA,MEDIA SIZE,WIDTH\" and \"MEDIA,MEDIA SIZE,LENGTH\" to the size of its media by hand.";
    logQuietly(notice_);
}

} // namespace Renova
