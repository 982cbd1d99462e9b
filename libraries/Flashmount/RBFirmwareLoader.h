#pragma once
// Puts a kernel image onto a Vantor printer through a bound Printer: decides
// whether this image may go onto this printer, uploads it to tmp:, has the
// printer's flakef store it and reboots the printer.
#include <cstdint>
#include <string>
#include <vector>

#include "Brindle/Printer.h"
#include "Gaugely/Progress.h"
#include "Scoutel/RBFirmwareFile.h"
#include "automation/Object.h"
#include "automation/Variant.h"

namespace Flashmount {

// How far a flash has taken the printer, which decides what a flash that
// ends there leaves it with and what the user is to do.
enum class FlashStage {
    // The printer keeps the firmware it has; what the update changed is to
    // be set back.
    BeforeStoring,
    // flakef went out and has not answered: the printer may still be storing.
    Storing,
    // The kernel is stored; the printer runs it once restarted.
    Stored,
    Restarted,
};

class RBFirmwareLoader : public Automation::Object {
public:
    static constexpr Automation::ClassInfo classInfo{"{5E0B7C24-91A3-4D6F-8B25-C4E7192A0D38}",
                                                     "Flashmount.RBFirmwareLoader",
                                                     "{A3F26D81-07C4-4B59-9E1D-2B8C5F734E06}"};

    // The tasks that Flash reports, in this order. From the storing of the
    // kernel on the printer is given its new firmware, which must not stop
    // half-way; before it the printer keeps the firmware it has.
    static constexpr const char* PreparingTask = "Preparing";
    static constexpr const char* UploadingTask = "Uploading Firmware";
    static constexpr const char* StoringTask = "Storing Firmware";
    static constexpr const char* RebootingTask = "Rebooting";
    // The longest a printer is given to store a kernel once it has begun:
    // far beyond any real kernel, and still an end for a printer that went
    // silent meanwhile.
    static constexpr int32_t StoringLimitMs = 15 * 60 * 1000;
    // What each command of the clean-up after a failed update may take: a
    // healthy printer applies a setup value well within it.
    static constexpr int32_t GiveBackCommandLimitMs = 10000;
    // Told where the kernel was stored and the restart that puts it to work failed.
    static constexpr const char* NotRestartedText =
        " The firmware was stored, but the printer was not restarted: switch it off and on so that it "
        "starts with the new firmware.";

    // Whether the user (for an empty name, the one logged in at the printer)
    // may upgrade the kernel.
    bool CanUserUpgrade(const std::string& Username = {});
    // The whole upgrade, reported as four tasks into the Progress when one is
    // given; raises on every failure.
    void Flash(const Automation::Ref<Gaugely::Progress>& Progress = nullptr);
    // Loads the image; a path that fails to load is not kept.
    const std::string& FirmwareFilePath() const { return firmwareFilePath_; }
    void setFirmwareFilePath(const std::string& value);
    Automation::Ref<Brindle::Printer> Printer() const { return printer_; }
    void setPrinter(const Automation::Ref<Brindle::Printer>& value) { printer_ = value; }
    // Whether the image is a kernel image that holds every byte it promises,
    // its whole header and a readable identifier.
    bool ValidFirmware();
    std::string KernelID();
    // The users who may upgrade, comma-separated, by printer-language version.
    std::string GetUsersWhoCanUpgrade();
    // The preconditions of Flash, changing nothing: True, or the failing one's error.
    bool CanUpgrade();
    void ChangeUser(const std::string& Username, const std::string& Password = {});

    // What the printer is left with at the stage the flash reached, and what
    // the user is to do: by the stage, that it may still be storing (leave it
    // switched on) or that it was stored and not restarted (switch it off
    // and on), and each value the flash changed and did not give back, with
    // the value to set it back to. Sentences, each after a blank, that follow
    // an error or a line; empty where nothing is left. While the step still
    // runs (`running`), what the printer is doing now instead. Asks the
    // printer nothing, so it may be asked at any time.
    std::string StageText(bool running = false) const;
    // A description followed by sentences, ended with a full stop first.
    static std::string Followed(std::string description, const std::string& sentences);
    // Whether the last flash found the media size at 1 x 1, which only a
    // stopped update leaves; nobody knows the printer's own size any more.
    bool MediaFoundShrunk() const { return mediaFoundShrunk_; }
    // What to do with a printer that may still be storing its kernel.
    static std::string StoringAdvice();

private:
    Automation::Ref<Scoutel::RBFirmwareFile> FirmwareFileObject();
    // 116 with the member's source when there is no printer or no connection.
    void requirePrinter(const std::string& source) const;
    // Conditions 1 to 4 (printer, connection, image, user) and the version
    // gates, each raised with its number under `source`.
    void checkOpening(const std::string& source);
    void checkVersions(const std::string& printerVersion, const std::string& source);
    void ClearPrinterTmp();
    int32_t GetPrinterTmpFree();
    void WritePrinterDisplayMessage(const std::string& text, int32_t tone, int32_t duration);
    // Notes whether the printer's media size is 1 x 1.
    void checkMediaSize();
    void ReleaseImageBufferMemory();
    void RestoreImageBufferMemory();
    void Upload(const Automation::ByteArray& data, const std::string& file,
                const Automation::Ref<Gaugely::Progress>& progress);
    void Flake(const std::string& file, const Automation::Ref<Gaugely::Progress>& progress);
    // Sets the serial receive buffer raised for flakef back to its old value;
    // a time-out of 0 leaves the command's limit to a CommandLimit.
    void restoreReceiveBuffer(int32_t timeoutMs);
    // The sentence of what could not be given back: the kernel file to
    // delete, and each value (`"KEY" back to N`) to set back; empty where
    // nothing is left.
    std::string notGivenBackText() const;
    // After a failure, an abort or a signal: what the upgrade changed on the
    // printer is put back where it can be, the kernel file on tmp: removed
    // first where the flash would have removed it. Where nothing was changed
    // the printer is not asked. The run's stop is held meanwhile; on a link
    // that a stopped upload reset or the printer dropped it goes over one new
    // connection, and a printer that fails one command for its link is not
    // asked the rest. What could not be put back stays in the record; a
    // failure here does not hide the first one.
    void restoreSettings(const Automation::Ref<Tethra::Connection>& connection);

    Automation::Ref<Brindle::Printer> printer_;
    Automation::Ref<Scoutel::RBFirmwareFile> image_;
    std::string firmwareFilePath_;
    // What the flash has done to the printer: the stage it reached, and each
    // value it changed with the old one, kept until it is given back.
    struct Record {
        FlashStage stage = FlashStage::BeforeStoring;
        // The media size before the image buffer was shrunk; both 0 when
        // nothing is saved. Kept from one flash to the next, so that a
        // later flash does not take the shrunk size for the printer's own.
        int32_t savedMediaWidth = 0;
        int32_t savedMediaLength = 0;
        // The receive buffer's value before flakef, while it is raised.
        bool receiveBufferRaised = false;
        int32_t savedReceiveBuffer = 0;
        std::string receiveBufferKey;
        // The kernel file is on tmp:, from its upload until it is removed.
        bool kernelOnTmp = false;
        // tmp: had room only with the image buffer shrunk: the flash removes
        // the kernel itself before the media size comes back. Otherwise a
        // restart clears tmp:, once the storing has begun.
        bool bufferReleased = false;
        // flakef ran into the storing's limit.
        bool storingLimitReached = false;

        bool mediaSaved() const { return int64_t{savedMediaWidth} + savedMediaLength != 0; }
        bool kernelLeft() const {
            return kernelOnTmp && (stage == FlashStage::BeforeStoring || bufferReleased);
        }
    } record_;
    bool mediaFoundShrunk_ = false;
};

} // namespace Flashmount
