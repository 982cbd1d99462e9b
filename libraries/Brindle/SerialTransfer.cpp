/*
 * Runs one ZModem or Kermit transfer through the connection's serial control and turns its outcome
 * into a return or an error. transfer checks the connection, begin waits for pending output and
 * attaches this object as a client of the wrapper, and the control is then set up and started.
 * waitForEnd pumps events until the control's end events reach ended, and end detaches and puts
 * the port back. The control's event callbacks share running_, status_ and the progress object
 * with that wait.
 */
#include "Brindle/SerialTransfer.h"

#include <optional>

#include "Tethra/Enums.h"
#include "Tethra/SerPort.h"
#include "automation/Error.h"
#include "automation/Runtime.h"
#include "errors/ErrorTextProvider.h"
#include "messages/Clock.h"
#include "messages/MessagePump.h"

namespace Brindle {

using Automation::Ref;
using namespace Tethra;

namespace {

// Names the final status in error 130's text; a status that is not listed shows as its number.
std::string statusName(int32_t status) {
    switch (status) {
    case FileTransfer_Failure:
        return "failure";
    case FileTransfer_WaitForFile:
        return "waiting for the file";
    case FileTransfer_Prepare:
        return "preparing";
    case FileTransfer_Starting:
        return "starting";
    case FileTransfer_Transferring:
        return "transferring";
    case FileTransfer_FileAbort:
        return "file aborted";
    case FileTransfer_TransferAbort:
        return "transfer aborted";
    case FileTransfer_EndOfFile:
        return "end of file";
    default:
        return std::to_string(status);
    }
}

// The data bits of settings such as "115200,n,8,1".
int32_t dataBits(const std::string& settings) {
    // For "115200,n,8,1" the commas are at 6 and 8, so the text from index 9, "8,1", is read. With
    // fewer than two commas the result is 0, which fails the eight-data-bit check with 125.
    size_t first = settings.find(',');
    size_t second = first == std::string::npos ? first : settings.find(',', first + 1);
    if (second == std::string::npos)
        return 0;
    return static_cast<int32_t>(Automation::val(settings.substr(second + 1)));
}

} // namespace

// Builds error sources such as "ClassName:Upload method" from the profile's class name.
std::string SerialTransfer::source(const char* member) const {
    return std::string(profile_.className) + ":" + member + " method";
}

// Fetched from the port object and cached in wrapper_; end clears the cache, so the next transfer
// fetches it again. It stays null when the port object is not a SerPort, which transfer reports as
// 117.
Ref<SerCommWrapper> SerialTransfer::wrapper() {
    if (!wrapper_ && connection_) {
        if (auto port = connection_->PortObject().as<SerPort>())
            wrapper_ = port->SerComm();
    }
    return wrapper_;
}

void SerialTransfer::Download(const std::string& Source, const std::string& Destination,
                              int32_t SourceFileSize, const std::string& TransferExpression) {
    (void)Source;
    transfer(false, Source, Destination, SourceFileSize, TransferExpression);
}

void SerialTransfer::Upload(const std::string& Source, const std::string& Destination, int32_t SourceFileSize,
                            const std::string& TransferExpression) {
    transfer(true, Source, Destination, SourceFileSize, TransferExpression);
}

void SerialTransfer::transfer(bool upload, const std::string& sourceFile, const std::string& destination,
                              int32_t size, const std::string& expression) {
    // These checks raise with the ITransfer member's source and run before anything is changed; a
    // busy connection (121) is checked after the port type.
    std::string front = source(upload ? "ITransfer_Upload" : "ITransfer_Download");
    if (!connection_)
        Platform::ErrorTextProvider::RaiseLibraryError(116, front);
    if (connection_->PortType() != static_cast<int32_t>(enumPortTypes::SerialPort) || !wrapper())
        Platform::ErrorTextProvider::RaiseLibraryError(117, front);
    if (connection_->Busy())
        Platform::ErrorTextProvider::RaiseLibraryError(121, front);
    // Clears an abort left from an earlier call, so only stops during this transfer count.
    stop_.setAbort(false);
    destination_ = destination;
    // The sub-progress runs from 1 to the file size; TransferBlock moves it with the bytes
    // transferred.
    if (progress_) {
        progress_->setSubValue(1);
        progress_->setSubTopValue(size);
    }
    garbage_.clear();
    running_ = true;

    std::string own = source(upload ? "Upload" : "Download");
    // Every error from here on goes through the catch, whose end detaches and puts the port back
    // as begin found it.
    try {
        begin();
        Ref<SerCommWrapper> link = wrapper_;
        // The port is opened after begin, so wasOpen_ holds the state from before this transfer
        // and end closes a port that was opened here.
        if (!link->PortOpen())
            link->setPortOpen(true);
        if (profile_.needsEightDataBits && dataBits(link->Settings()) != 8)
            Platform::ErrorTextProvider::RaiseLibraryError(125, own);
        link->setXferProtocol(profile_.protocol);
        if (profile_.protocol == FileTransferProtocol_ZModem)
            link->setAutoZModem(false);
        link->setAbortTransfer(false);
        if (!upload && profile_.downloadWithoutNotice)
            link->setRThreshold(0);
        link->setInBufferCount(0);
        link->setOutBufferCount(0);
        // The expression is queued before the engine starts, so it goes out ahead of the protocol
        // data.
        if (!expression.empty())
            link->setOutput(Automation::Variant(expression));
        if (upload)
            link->setUpload(sourceFile);
        else
            link->setDownload(destination);
        waitForEnd();
        end();
    } catch (const Automation::Error& error) {
        running_ = false;
        end();
        // Errors raised without a source, such as begin's 113, get this method's source.
        throw Automation::Error(error.Number(), error.Source().empty() ? own : error.Source(),
                                error.Description());
    }
    // A stop with any status other than success is error 113; every other unsuccessful status is
    // 130, naming that status.
    if (status_ == FileTransfer_Success)
        return;
    if (stop_.Abort())
        Platform::ErrorTextProvider::RaiseLibraryError(113, own);
    // A failed transfer must not pass for a finished one.
    Automation::raise(130, own, "The file transfer failed (final status: " + statusName(status_) + ").");
}

void SerialTransfer::begin() {
    Ref<SerCommWrapper> link = wrapper();
    // An open port's pending output gets up to DrainLimitMs to leave, so it does not mix with the
    // transfer; a stop cuts the wait short.
    if (link->PortOpen())
        Platform::WaitUntil([&] { return stop_.Ask(progress_) || link->OutBufferCount() == 0; },
                            DrainLimitMs);
    // Stopped before the printer's side was started: nothing goes out.
    if (stop_.Ask(progress_))
        Platform::ErrorTextProvider::RaiseLibraryError(113, {});
    // Attaching comes after the stop check, so a stop there leaves attached_ false and end does
    // nothing.
    link->ClientAdd(self<ISerCommClient>());
    wrapper_ = link;
    attached_ = true;
    wasOpen_ = link->PortOpen();
    savedRThreshold_ = link->RThreshold();
}

void SerialTransfer::waitForEnd() {
    // Since when the line has had nothing to send after the abort was told; none: not told yet.
    std::optional<int64_t> quietSince;
    while (running_ && wrapper_) {
        // The wait hears the abort, whether the printer answers or not: one
        // that has stopped answering brings no next block to hear it at.
        if (stop_.Ask(progress_)) {
            // Trace: the abort is told at 0 and output stays queued until 299, so quietSince
            // follows each pass up to 299; the abort is told again at 1299 or later if the
            // transfer has not ended.
            int64_t now = Platform::MillisecondClock();
            if (quietSince && wrapper_->OutBufferCount() > 0)
                quietSince = now;
            if (!quietSince || now - *quietSince >= AbortRepeatMs) {
                wrapper_->setAbortTransfer(true);
                wrapper_->setOutput(Automation::Variant(std::string(profile_.abortOutput)));
                quietSince = now;
            }
        }
        // running_ is cleared by ended, which is reached from the control's finish and abort
        // events delivered here.
        wrapper_->ProcessEvents();
    }
    // After the end report, events are still pumped for the profile's tailMs; the do loop runs
    // once even when tailMs is 0.
    int64_t until = Platform::MillisecondClock() + profile_.tailMs;
    do {
        if (wrapper_)
            wrapper_->ProcessEvents();
        else
            Platform::WaitForEvents(10);
    } while (Platform::MillisecondClock() <= until);
}

void SerialTransfer::end() {
    if (!attached_)
        return;
    Ref<SerCommWrapper> link = wrapper_;
    attached_ = false;
    // Whatever the printer sent that the engine left in the input buffer becomes GarbageReceived.
    garbage_ = link->InputStr();
    link->setInBufferCount(0);
    // What a transfer that did not succeed leaves to send is its cancel: a
    // printer that reads nothing meanwhile (it hangs) would stay in its
    // receive program without it once it reads again, so it stays queued
    // and leaves as the line moves, or within the close's bound.
    if (status_ == FileTransfer_Success)
        link->setOutBufferCount(0);
    if (link->PortOpen() != wasOpen_)
        link->setPortOpen(wasOpen_);
    link->setRThreshold(savedRThreshold_);
    link->ClientRemove(self<ISerCommClient>());
    // A null wrapper_ also ends waitForEnd's first loop and makes its tail wait in 10 ms steps.
    wrapper_ = nullptr;
}

void SerialTransfer::Abort() {
    stop_.setAbort(true);
    // Outside a transfer only the flag is set, and transfer clears it when it starts.
    if (!running_)
        return;
    if (wrapper_)
        wrapper_->setAbortTransfer(true);
    // Waits here for the end, as the running transfer does, so Abort returns only after the
    // control has reported it.
    waitForEnd();
}

void SerialTransfer::readStatus() {
    if (wrapper_)
        status_ = wrapper_->XferStatus();
}

void SerialTransfer::PrepareFile() {
    if (wrapper_)
        wrapper_->setXferDestFilename(destination_);
    readStatus();
}

void SerialTransfer::TransferBlock() {
    if (!wrapper_)
        return;
    if (progress_)
        progress_->setSubValue(wrapper_->XferTransferred());
    readStatus();
}

void SerialTransfer::ended() {
    if (wrapper_ && progress_)
        progress_->setSubValue(wrapper_->XferTransferred());
    // Clearing running_ ends waitForEnd's loop; the status read next decides in transfer between
    // success, 113 and 130.
    running_ = false;
    readStatus();
}

} // namespace Brindle
