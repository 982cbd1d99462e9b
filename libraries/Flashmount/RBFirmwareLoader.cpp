#include "Flashmount/RBFirmwareLoader.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "Flashmount/KernelVersion.h"
#include "Gaugely/IProgressCallBack.h"
#include "automation/Error.h"
#include "automation/Event.h"
#include "automation/IgnoreError.h"
#include "automation/Runtime.h"
#include "errors/ErrorInfoHolder.h"
#include "errors/ErrorTextProvider.h"
#include "messages/RunStop.h"
#include "seams/Seams.h"

namespace Flashmount {

using Automation::Ref;
using Platform::ErrorTextProvider;

namespace {

constexpr const char* kLibrary = "Flashmount";
constexpr const char* kFlashSource = "RBFirmwareLoader:Flash Method";

constexpr const char* kTmpDevice = "tmp:";
constexpr const char* kKernelFile = "tmp:KERNEL.BIN";
// Room demanded on tmp: beyond the image's length.
constexpr int64_t kSpareRoom = 3072;
// The least serial receive buffer flakef runs with.
constexpr int32_t kFlakeReceiveBuffer = 600;
constexpr const char* kMediaWidth = "MEDIA,MEDIA SIZE,WIDTH";
constexpr const char* kMediaLength = "MEDIA,MEDIA SIZE,LENGTH";

// The display texts keep their blanks; character 155 and "2J" clear the display first.
constexpr const char* kPreparingText = "\x9b"
                                       "2JPreparing for    FLASH update...";
constexpr const char* kReceivingText = "\x9b"
                                       "2JReceiving Kernel WAIT!";
constexpr const char* kStoringText = "\x9b"
                                     "2JStoring Kernel   WAIT!";

enum FlashTask : int32_t { Preparing = 1, Uploading = 2, Storing = 3, Rebooting = 4 };

// Library errors of the loader.
constexpr int32_t kCancelled = 113;
constexpr int32_t kTimedOut = 120;
constexpr int32_t kNoPrinter = 116;
constexpr int32_t kNoRoom = 124;
constexpr int32_t kInvalidImage = 126;
constexpr int32_t kUserMayNotUpgrade = 127;
constexpr int32_t kVersionRefused = 200;
constexpr int32_t kKernelTooNew = 203;

// An error reported by the printer itself (50000 plus its number).
bool reportedByPrinter(const Automation::Error& error) {
    return error.Number() > 50000;
}

// The serial channels 1 to 3 have a receive buffer in the setup; the
// network and the other channels have none.
bool isSerialChannel(int32_t channel) {
    return channel >= 1 && channel <= 3;
}

std::string receiveBufferKey(int32_t channel) {
    return "SER-COM,UART" + std::to_string(channel) + ",REC BUF";
}

// Printer-language versions compare as texts, so "10.00" sorts below "6.00".
bool textBelow(const std::string& a, const char* b) {
    return Automation::compareText(a, b, Automation::CompareMethod::Binary) < 0;
}

// Passes what a command reports on to the caller's Progress, but not the
// caller's cancel back into the command: a printer that stores its kernel
// is not left alone in the middle of it.
class CancelShield : public Automation::Object, public Gaugely::IProgressCallBack {
public:
    explicit CancelShield(Ref<Gaugely::Progress> outer) : outer_(std::move(outer)) {}
    void Feedback(const Ref<Gaugely::Progress>& inner, bool& Cancel) override {
        bool notPassedOn = false;
        outer_->Feedback(inner, notPassedOn);
        Cancel = false;
    }

private:
    Ref<Gaugely::Progress> outer_;
};

} // namespace

Ref<Scoutel::RBFirmwareFile> RBFirmwareLoader::FirmwareFileObject() {
    if (!image_)
        image_ = Automation::New<Scoutel::RBFirmwareFile>();
    return image_;
}

void RBFirmwareLoader::setFirmwareFilePath(const std::string& value) {
    FirmwareFileObject()->LoadFile(value);
    firmwareFilePath_ = value;
}

bool RBFirmwareLoader::ValidFirmware() {
    // An image without a length, one whose preamble promises more bytes than
    // the file holds, or one cut inside its header would send the printer a
    // cut kernel; one whose identifier cannot be read passes no version gate.
    return FirmwareFileObject()->ImageDefect().empty();
}

std::string RBFirmwareLoader::KernelID() {
    return FirmwareFileObject()->KernelID();
}

void RBFirmwareLoader::ChangeUser(const std::string& Username, const std::string& Password) {
    printer_->ChangeUser(Username, Password);
}

void RBFirmwareLoader::requirePrinter(const std::string& source) const {
    if (!printer_ || !printer_->Connection())
        ErrorTextProvider::RaiseLibraryError(kNoPrinter, source);
}

std::string RBFirmwareLoader::GetUsersWhoCanUpgrade() {
    const std::string source = "RBFirmwareLoader:GetUsersWhoCanUpgrade Method";
    requirePrinter(source);
    // A step that the printer refuses is passed over: a failing version read
    // counts as no version, a failing restr as no user.
    auto step = [&](auto run) {
        try {
            run();
        } catch (const Automation::Error& error) {
            if (!reportedByPrinter(error))
                Automation::reraise(error, source);
            printer_->Errors()->Clear();
        }
    };
    std::string version;
    std::string users;
    step([&] { version = printer_->RubricVersion(); });
    step([&] {
        // 8.xx asks the printer, and so does what sorts from "10.00" to below
        // "6.00" as text: 10.xx, and 5.xx, whose restr fails for want of a
        // shell. 6.xx and 7.xx have a fixed list; the rest names nobody.
        const bool asksPrinter =
            !textBelow(version, "8.00") || (textBelow(version, "6.00") && !textBelow(version, "10.00"));
        if (asksPrinter)
            users = printer_->Command("RUN\"restr -a upgrade\r");
        else if (!textBelow(version, "6.00"))
            users = "admin,user,";
    });
    // The reply ends with a line break, which would hide the last name.
    size_t first = users.find_first_not_of(" \r\n");
    if (first == std::string::npos)
        return {};
    return users.substr(first, users.find_last_not_of(" \r\n") - first + 1);
}

bool RBFirmwareLoader::CanUserUpgrade(const std::string& Username) {
    // The list first: its commands' replies tell who is logged in now, which a
    // printer object that has sent nothing yet does not know.
    const std::string users = GetUsersWhoCanUpgrade();
    const std::string name = Username.empty() ? printer_->UserName() : Username;
    if (users.empty())
        return name.empty();
    for (std::string_view entry : Automation::split(users, ','))
        if (entry == name)
            return true;
    return false;
}

void RBFirmwareLoader::checkOpening(const std::string& source) {
    requirePrinter(source);
    if (std::string defect = FirmwareFileObject()->ImageDefect(); !defect.empty())
        ErrorTextProvider::RaiseLibraryError(kInvalidImage, source,
                                             firmwareFilePath_.empty()
                                                 ? std::string("No firmware file is set.")
                                                 : "\"" + firmwareFilePath_ + "\" " + defect + ".");
    if (!CanUserUpgrade())
        ErrorTextProvider::RaiseLibraryError(kUserMayNotUpgrade, source);
}

void RBFirmwareLoader::checkVersions(const std::string& printerVersion, const std::string& source) {
    const double kernel = WholeVersion(KernelVersion(KernelID()));
    const double printer = WholeVersion(printerVersion);
    // 6.xx printers take no kernel; a 7.xx kernel does not go back onto a newer printer.
    if ((!textBelow(printerVersion, "6.00") && textBelow(printerVersion, "7.00")) ||
        (kernel == 7 && printer > 7))
        ErrorTextProvider::RaiseLibraryError(kVersionRefused, source);
    if ((kernel >= 8 && printer < 8) || (kernel >= 10 && printer < 10))
        ErrorTextProvider::RaiseLibraryError(kKernelTooNew, source);
}

bool RBFirmwareLoader::CanUpgrade() {
    checkOpening(kFlashSource);
    checkVersions(printer_->RubricVersion(), kFlashSource);
    return true;
}

void RBFirmwareLoader::Flash(const Ref<Gaugely::Progress>& Progress) {
    checkOpening(kFlashSource);
    Ref<RBFirmwareLoader> keepAlive = self<RBFirmwareLoader>();
    Ref<Brindle::Printer> printer = printer_;
    Ref<Tethra::Connection> connection = printer->Connection();
    Ref<Scoutel::RBFirmwareFile> image = FirmwareFileObject();
    bool opened = false;
    record_.stage = FlashStage::BeforeStoring;
    record_.kernelOnTmp = false;
    record_.bufferReleased = false;
    record_.storingLimitReached = false;
    // From the storing of the kernel on, the run's stop waits for the flash,
    // and a reply that falls silent is given up within seconds (flakef's at
    // the storing's own limit): a printer that hangs ends the flash.
    std::optional<Platform::RunStop::Finish> finishing;
    std::optional<Brindle::Printer::SilenceLimit> bounded;

    // A cancel is honoured at the next task boundary even when the receiver
    // takes it back before the boundary comes (it does while flakef runs).
    bool cancelAsked = false;
    Automation::EventConnection cancelWatch;
    if (Progress)
        cancelWatch = Progress->Notification.connect(
            [&cancelAsked](Ref<Gaugely::Progress>, bool& cancel) { cancelAsked = cancelAsked || cancel; });
    auto enterTask = [&](FlashTask task, int32_t autoIncrement) {
        if (!Progress)
            return;
        if (Progress->Cancel() || cancelAsked)
            ErrorTextProvider::RaiseLibraryError(kCancelled, kFlashSource);
        Progress->setTaskIndex(task);
        Progress->setAutoIncValue(autoIncrement);
    };

    try {
        if (Progress) {
            Progress->TaskListClear();
            Progress->TaskAdd(PreparingTask, 10000);
            Progress->TaskAdd(UploadingTask, 30000);
            Progress->TaskAdd(StoringTask, 30000);
            Progress->TaskAdd(RebootingTask, 1);
            Progress->setStart(true);
            Progress->setTaskIndex(Preparing);
            Progress->setAutoIncValue(1000);
        }
        connection->setPortOpen(true);
        opened = connection->PortOpen();
        checkVersions(printer->RubricVersion(), kFlashSource);
        checkMediaSize();

        WritePrinterDisplayMessage(kPreparingText, 1000, 5);
        ClearPrinterTmp();
        if (GetPrinterTmpFree() < int64_t{image->FirmwareLength()} + kSpareRoom) {
            ReleaseImageBufferMemory();
            record_.bufferReleased = true;
            if (GetPrinterTmpFree() < int64_t{image->FirmwareLength()} + kSpareRoom)
                ErrorTextProvider::RaiseLibraryError(kNoRoom, kLibrary);
        }

        enterTask(Uploading, 0);
        WritePrinterDisplayMessage(kReceivingText, 1300, 10);
        printer->Command("LED 0 OFF\r");
        record_.kernelOnTmp = true;
        Upload(image->GetFirmwareData(), kKernelFile, Progress);

        enterTask(Storing, 1000);
        finishing.emplace();
        bounded.emplace(printer, Brindle::Printer::HeldSilenceLimitMs);
        WritePrinterDisplayMessage(kStoringText, 1600, 10);
        Flake(kKernelFile, Progress);
        if (record_.bufferReleased) {
            printer->KillFile(kKernelFile);
            record_.kernelOnTmp = false;
            RestoreImageBufferMemory();
        }

        enterTask(Rebooting, 0);
        printer->Reboot(false);
        record_.stage = FlashStage::Restarted;
        if (Progress) {
            Progress->setStart(false);
            Progress->SetFullProgress();
        }
        if (opened) {
            opened = false;
            connection->setPortOpen(false);
        }
    } catch (...) {
        // Whatever ends the flash, the printer gets its settings back and the
        // caller one error of the loader; a fault other than an Error reads
        // as error 5 with its text.
        auto holder = Automation::New<Platform::ErrorInfoHolder>();
        holder->Capture();
        // A clean-up step's own error is dropped, so that the first error is
        // the one reported.
        if (Progress)
            Automation::ignoreError([&] {
                Progress->setStart(false);
                // Every notification adds the increment; zero must read zero.
                Progress->setAutoIncValue(0);
                Progress->SetZeroProgress();
            });
        finishing.reset();
        // A printer that may still be storing is sent nothing more, neither
        // the clean-up nor the restart.
        if (record_.stage != FlashStage::Storing)
            restoreSettings(connection);
        if (opened)
            Automation::ignoreError([&] { connection->setPortOpen(false); });
        // What became of the printer, and what is left, follow the error as
        // sentences of their own.
        Automation::reraise(Automation::Error(holder->Number(), holder->Source(),
                                              Followed(holder->Description(), StageText())),
                            kFlashSource);
    }
}

std::string RBFirmwareLoader::Followed(std::string description, const std::string& sentences) {
    if (!sentences.empty() && !description.empty() && description.back() != '.')
        description += '.';
    return description + sentences;
}

std::string RBFirmwareLoader::StoringAdvice() {
    return "Leave it switched on for some minutes more; if its display still shows \"Storing Kernel\" then, "
           "switch it off and on, check its firmware version and install the firmware again where it is the "
           "old one.";
}

std::string RBFirmwareLoader::StageText(bool running) const {
    switch (record_.stage) {
    case FlashStage::Storing: {
        if (running)
            return " The printer is storing its firmware: leave it switched on.";
        std::string storing = " The printer may still be storing the firmware";
        if (record_.storingLimitReached) {
            const int32_t limitMs = Platform::Seams::storingLimitMs(StoringLimitMs);
            const bool minutes = limitMs % 60000 == 0;
            const int32_t count = minutes ? limitMs / 60000 : (limitMs + 999) / 1000;
            storing = " The printer did not finish storing the firmware within " + std::to_string(count) +
                      (minutes ? " minute" : " second") + (count == 1 ? "" : "s");
        }
        return storing + " and was not restarted; nothing more was sent to it. " + StoringAdvice() +
               notGivenBackText();
    }
    case FlashStage::Stored:
        if (running)
            return " The firmware was stored, and the printer is being restarted.";
        return NotRestartedText + notGivenBackText();
    case FlashStage::BeforeStoring:
    case FlashStage::Restarted:
        break;
    }
    return running ? std::string() : notGivenBackText();
}

std::string RBFirmwareLoader::notGivenBackText() const {
    auto backTo = [](const std::string& key, int32_t value) {
        return "\"" + key + "\" back to " + std::to_string(value);
    };
    // In the order they are set back.
    std::vector<std::string> values;
    if (record_.receiveBufferRaised)
        values.push_back(backTo(record_.receiveBufferKey, record_.savedReceiveBuffer));
    if (record_.mediaSaved()) {
        values.push_back(backTo(kMediaWidth, record_.savedMediaWidth));
        values.push_back(backTo(kMediaLength, record_.savedMediaLength));
    }
    const bool kernelLeft = record_.kernelLeft();
    if (values.empty() && !kernelLeft)
        return {};
    std::string text = " The printer could not be given back what the update changed:";
    if (kernelLeft)
        text += std::string(" delete \"") + kKernelFile + "\"" + (values.empty() ? "" : ", and");
    if (!values.empty())
        text += " set";
    for (size_t i = 0; i < values.size(); ++i)
        text += (i == 0 ? " " : i + 1 == values.size() ? " and " : ", ") + values[i];
    return text + ".";
}

void RBFirmwareLoader::restoreSettings(const Ref<Tethra::Connection>& connection) {
    const bool removeKernel = record_.kernelOnTmp && record_.bufferReleased;
    const bool mediaSaved = record_.mediaSaved();
    // Where the update changed nothing, the printer is not asked again.
    if (!printer_ || !connection || !(record_.receiveBufferRaised || removeKernel || mediaSaved))
        return;
    Platform::RunStop::GiveBack cleanUp;
    // As the run's stop is not heard meanwhile, each command is bounded: by
    // what a healthy printer takes to apply a setup value, or the restore
    // time-out where that is longer.
    Brindle::Printer::CommandLimit bounded(
        printer_, std::max(GiveBackCommandLimitMs, printer_->RawTransferUploadRestoreTimeout()));
    // A link that a stopped upload reset, or that the printer dropped, is
    // closed now: one new connection serves every command that follows, and
    // a printer that cannot be reached is not asked once for each.
    bool reopened = false;
    if (!connection->PortOpen())
        reopened = Automation::ignoreError([&] { connection->setPortOpen(true); });
    bool reachable = connection->PortOpen();
    // A command that fails for the link (not one the printer refuses) means
    // a printer that answers no more: what follows is not tried.
    auto giveBack = [&](auto command) {
        if (!reachable)
            return false;
        try {
            command();
            return true;
        } catch (const Automation::Error& error) {
            reachable = reportedByPrinter(error) && connection->PortOpen();
            return false;
        }
    };
    if (record_.receiveBufferRaised)
        giveBack([&] { restoreReceiveBuffer(0); });
    // The kernel file fills the room the shrunk image buffer gave tmp:; it
    // goes first, as after a flash that worked, or the media size comes back
    // with tmp: full.
    // One the printer refuses to delete is not there.
    if (removeKernel && giveBack([&] {
            try {
                printer_->KillFile(kKernelFile);
            } catch (const Automation::Error& error) {
                if (!reportedByPrinter(error))
                    throw;
            }
        }))
        record_.kernelOnTmp = false;
    if (mediaSaved)
        giveBack([&] { RestoreImageBufferMemory(); });
    if (reopened)
        Automation::ignoreError([&] { connection->setPortOpen(false); });
}

void RBFirmwareLoader::ClearPrinterTmp() {
    const std::string source = "RBFirmwareLoader:ClearPrinterTmp Method";
    requirePrinter(source);
    try {
        printer_->FormatDevice(kTmpDevice);
        printer_->NewProgram();
    } catch (const Automation::Error& error) {
        Automation::reraise(error, source);
    }
}

int32_t RBFirmwareLoader::GetPrinterTmpFree() {
    requirePrinter("RBFirmwareLoader:GetPrinterTmpFree Method");
    return printer_->GetBytesFree(kTmpDevice);
}

void RBFirmwareLoader::WritePrinterDisplayMessage(const std::string& text, int32_t tone, int32_t duration) {
    requirePrinter("RBFirmwareLoader:WritePrinterDisplayMessage Method");
    printer_->SetDisplay(text, tone, duration);
}

void RBFirmwareLoader::ReleaseImageBufferMemory() {
    requirePrinter("RBFirmwareLoader:ReleaseImageBufferMemory Method");
    // Values saved by an earlier failed upgrade are the printer's own; the
    // printer's present ones are the shrunk ones.
    if (int64_t{record_.savedMediaWidth} + record_.savedMediaLength >= 1)
        return;
    Ref<Brindle::MediaInfo> media = printer_->GetMediaInfo();
    // 1 by 1 is what this shrinking leaves, never a printer's own size: an
    // earlier update that could not give the size back left it, and said so.
    // A size that could not be read (0) is no size to set back either.
    if (media->Width <= 1 && media->Length <= 1)
        return;
    record_.savedMediaWidth = media->Width;
    record_.savedMediaLength = media->Length;
    printer_->ChangeSetupParameter(kMediaWidth, "1");
    printer_->ChangeSetupParameter(kMediaLength, "1");
}

void RBFirmwareLoader::checkMediaSize() {
    mediaFoundShrunk_ = false;
    try {
        Ref<Brindle::MediaInfo> media = printer_->GetMediaInfo();
        // Only what the shrinking leaves: a size that could not be read is 0.
        mediaFoundShrunk_ = media && media->Width == 1 && media->Length == 1;
    } catch (const Automation::Error& error) {
        // A printer that refuses to tell its media size is flashed all the same.
        if (!reportedByPrinter(error))
            throw;
        printer_->Errors()->Clear();
    }
}

void RBFirmwareLoader::RestoreImageBufferMemory() {
    requirePrinter("RBFirmwareLoader:RestoreImageBufferMemory Method");
    if (!record_.mediaSaved())
        return;
    printer_->ChangeSetupParameter(kMediaWidth, std::to_string(record_.savedMediaWidth));
    printer_->ChangeSetupParameter(kMediaLength, std::to_string(record_.savedMediaLength));
    record_.savedMediaWidth = 0;
    record_.savedMediaLength = 0;
}

void RBFirmwareLoader::Upload(const Automation::ByteArray& data, const std::string& file,
                              const Ref<Gaugely::Progress>& progress) {
    const std::string source = "RBFirmwareLoader:Upload Method";
    requirePrinter(source);
    try {
        // The printer library writes one byte per character.
        printer_->UploadDataToFile(std::string(data.begin(), data.end()), file, progress);
    } catch (const Automation::Error& error) {
        Automation::reraise(error, source);
    }
}

void RBFirmwareLoader::Flake(const std::string& file, const Ref<Gaugely::Progress>& progress) {
    const std::string source = "RBFirmwareLoader:Flake Method";
    requirePrinter(source);
    try {
        if (progress)
            progress->setAutoIncValue(1);
        const std::string version = printer_->RubricVersion();
        // 7.xx printers store the kernel from the serial line's receive
        // buffer; 10.xx ones sort below "8.00" as text but need nothing.
        if (textBelow(version, "8.00") && !textBelow(version, "6.00")) {
            const int32_t channel = printer_->StdIO();
            if (isSerialChannel(channel)) {
                const std::string key = receiveBufferKey(channel);
                const int32_t old =
                    Automation::toLong(Automation::textToDouble(printer_->GetSetupParameter(key)));
                if (old < kFlakeReceiveBuffer) {
                    // Saved first: a printer may apply the change and still
                    // fail its reply, and then the clean-up sets it back.
                    record_.savedReceiveBuffer = old;
                    record_.receiveBufferKey = key;
                    record_.receiveBufferRaised = true;
                    printer_->ChangeSetupParameter(key, std::to_string(kFlakeReceiveBuffer));
                }
            }
        }
        // A cancel must not leave the printer storing a kernel that nobody
        // waits for: flakef is waited out, and Flash honours the cancel after it.
        Ref<Gaugely::Progress> shielded;
        if (progress) {
            shielded = Automation::New<Gaugely::Progress>();
            shielded->TaskAdd("flakef", 10000);
            shielded->setReceiver(Automation::New<CancelShield>(progress));
        }
        // From the command on, whatever ends the wait (a lost link or line,
        // a time-out) leaves a printer that may still be storing; only its
        // own error says that it stopped.
        record_.stage = FlashStage::Storing;
        {
            // A printer that began to store and fell silent (its power or
            // cable gone) would keep the run for good: the stop is held.
            Brindle::Printer::WholeReplyLimit storing(printer_,
                                                      Platform::Seams::storingLimitMs(StoringLimitMs));
            try {
                printer_->Command("RUN\"flakef " + file + "\r", shielded);
            } catch (const Automation::Error& error) {
                if (reportedByPrinter(error))
                    record_.stage = FlashStage::BeforeStoring;
                record_.storingLimitReached = error.Number() == kTimedOut;
                throw;
            }
            record_.stage = FlashStage::Stored;
        }
        if (progress)
            progress->setAutoIncValue(0);
        if (record_.receiveBufferRaised)
            restoreReceiveBuffer(1000);
    } catch (const Automation::Error& error) {
        Automation::reraise(error, source);
    }
}

void RBFirmwareLoader::restoreReceiveBuffer(int32_t timeoutMs) {
    printer_->Command("SETUP\"" + record_.receiveBufferKey + "," +
                          std::to_string(record_.savedReceiveBuffer) + "\r",
                      nullptr, timeoutMs, false, false);
    record_.receiveBufferRaised = false;
}

} // namespace Flashmount
