/*
 * Binds a printer to a Tethra connection and passes its received bytes to a ProtocolHandler, whose
 * parsed replies come back through the Callback into CommandProtocolReceived. That method keeps
 * the version, I/O channel, legacy mode, line break, errors and user from each reply, and tells
 * clients of a real change. ClearCache empties this state when the connection changes. The getters
 * run the hello command while no version is cached. Device, file and display commands choose their
 * text by the version's command dialect and read the reply line by line.
 */
#include "Brindle/Printer.h"

#include <vector>

#include "Brindle/FileTransfer.h"
#include "Brindle/FilesListing.h"
#include "Brindle/Globals.h"
#include "automation/Runtime.h"
#include "errors/ErrorTextProvider.h"

namespace Brindle {

namespace {

using Automation::CompareMethod;
using Platform::ErrorTextProvider;

// The device part of a path in lower case: the text before its first colon,
// or the first directory of a path that begins with "/".
std::string normaliseDeviceName(const std::string& path) {
    size_t end = path.find(':');
    size_t start = 0;
    // A path that begins with "/" takes its device from the first directory: "/USB1/a" gives
    // "/usb1/a" and "USB1:/a" gives "usb1:/a". With no colon, or no second slash after the leading
    // one, the path comes back unchanged.
    if (!path.empty() && path[0] == '/') {
        start = 1;
        end = path.find('/', 1);
    }
    if (end == std::string::npos)
        return path;
    return path.substr(0, start) + Automation::lowerCase(path.substr(start, end - start)) + path.substr(end);
}

Automation::ByteArray bytesOf(const std::string& text) {
    return Automation::ByteArray(text.begin(), text.end());
}

} // namespace

// Detaching the callback means a handler held elsewhere no longer calls into this printer.
Printer::~Printer() {
    if (properties_)
        properties_->ParentTerminate();
    if (handler_)
        handler_->setCallbackOwner(nullptr);
}

Automation::Ref<ProtocolHandler> Printer::protocolHandler() {
    // handler_ is made only when a connection is first set, so before that this raises 116.
    if (!handler_)
        ErrorTextProvider::RaiseLibraryError(116, "Printer:ProtocolHandler Property Get");
    return handler_;
}

void Printer::setConnection(const Automation::Ref<Tethra::Connection>& value) {
    if (value == connection_)
        return;
    if (!value) {
        if (handler_)
            handler_->setCallbackOwner(nullptr);
    } else {
        // The handler is made once, with a first response limit of 1000, and is kept for later
        // connections and after unbinding.
        if (!handler_) {
            handler_ = Automation::New<ProtocolHandler>();
            handler_->setFirstResponseLimit(1000);
        }
        handler_->setCallbackOwner(callback_);
    }
    // Clients hear of the change here, but OnPrinterRefresh is raised only from
    // AfterConnectionChanged.
    ClearCache();
    NotifyClientsAboutPrinterRefresh();

    // The old connection's events are cut before connection_ is replaced, so none of them reaches
    // this printer afterwards.
    onReceive_.disconnect();
    afterChanged_.disconnect();
    beforeDestroy_.disconnect();
    connection_ = value;
    if (!connection_)
        return;
    onReceive_ = connection_->OnReceive.connect([this] {
        Automation::ByteArray bytes = connection_->ReceiveB();
        if (handler_)
            handler_->AddReceivedData(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    });
    afterChanged_ = connection_->AfterConnectionChanged.connect([this](Automation::Ref<Tethra::Connection>) {
        ClearCache();
        NotifyClientsAboutPrinterRefresh();
        OnPrinterRefresh.raise();
    });
    beforeDestroy_ = connection_->BeforeConnectionDestroy.connect(
        [this](Automation::Ref<Tethra::Connection>, bool& cancel) {
            if (!cancel)
                ClearCache();
        });
}

void Printer::ClearCache() {
    // The empty version makes the next getter run the hello again. The user name and errors are
    // kept, and stdIO_ becomes 0 rather than its initial -1.
    versionText_.clear();
    stdIO_ = 0;
    verbosityLevel_ = 0;
    errorMsgType_ = 0;
    lineBreak_.clear();
    legacyMode_ = 0;
    startUp_ = 0;
}

enumRubricMode Printer::RubricMode() const {
    return handler_ ? handler_->RubricMode() : enumRubricMode::RBMode_Unknown;
}

const Automation::Ref<RubricErrors>& Printer::Errors() {
    if (!errors_)
        errors_ = Automation::New<RubricErrors>();
    return errors_;
}

std::string Printer::Command(std::string Expression, const Automation::Ref<Gaugely::Progress>& Progress,
                             int32_t Timeout, bool TranslateLineBreaks, bool RaiseErrorFromRubric) {
    // The printer is held until the command returns, and the connection is read once, so a
    // rebinding handled during the wait does not change the connection in use.
    Automation::Ref<Printer> keepAlive = self<Printer>();
    Automation::Ref<Tethra::Connection> connection = connection_;
    // Without a handler, a temporary one runs the command. A time-out of 0 takes the innermost
    // living CommandLimit's value, which is 0 when none lives.
    auto handler = handler_ ? handler_ : Automation::New<ProtocolHandler>();
    return handler->Command(Expression, connection, Progress, Timeout == 0 ? commandLimit_ : Timeout,
                            TranslateLineBreaks, RaiseErrorFromRubric);
}

// The destructor puts back the saved limit, so nested limits unwind in order: outer 5000, inner
// 2000, and when the inner one ends the limit is 5000 again.
Printer::CommandLimit::CommandLimit(const Automation::Ref<Printer>& printer, int32_t limitMs)
    : printer_(printer), outer_(printer->commandLimit_) {
    printer_->commandLimit_ = limitMs;
}

Printer::CommandLimit::~CommandLimit() {
    printer_->commandLimit_ = outer_;
}

void Printer::AbortCommand() {
    if (handler_)
        handler_->Abort();
}

void Printer::CommandProtocolReceived(const Automation::Ref<CommandReply>& reply) {
    // Only a new version text, a start-up flag of 1, or a changed legacy mode on versions that
    // track it counts as a change. Every field is taken from the reply either way, and the legacy
    // check already uses the new version text.
    bool changed = false;
    if (reply->RBVersionStr() != versionText_)
        changed = true;
    versionText_ = reply->RBVersionStr();
    if (reply->StartUp() == 1)
        changed = true;
    startUp_ = reply->StartUp();
    if (RubricVersionNumber::FromText(versionText_).TracksLegacyMode() && reply->LegacyMode() != legacyMode_)
        changed = true;
    legacyMode_ = reply->LegacyMode();
    lineBreak_ = reply->LineBreakStr();
    stdIO_ = reply->StdIO();
    errors_ = reply->RBErrors();
    userName_ = reply->UserName();
    // While a program operation runs, replies leave verbosity and error message type alone, so
    // restoreLine can set them back.
    if (!programOperation_) {
        verbosityLevel_ = reply->VerbosityLevel();
        errorMsgType_ = reply->ErrorMsgType();
    }
    if (!changed)
        return;
    try {
        NotifyClientsAboutPrinterRefresh();
        OnPrinterRefresh.raise();
    } catch (const Automation::Error&) {
        // A client's failure does not undo the reply.
    }
}

void Printer::PackageDelay() {
    // handler_ goes unchecked because only the handler's callback calls this. Port type 2, with no
    // cached version or one that needs the network package delay, waits 500 and allows 2000 for
    // the first response. Port type 2 with another version keeps its limit; other port types get
    // 1000.
    if (connection_->PortType() != 2) {
        handler_->setFirstResponseLimit(1000);
        return;
    }
    if (versionText_.empty() || RubricVersionNumber::FromText(versionText_).NeedsNetworkPackageDelay()) {
        connection_->Wait(500, true);
        handler_->setFirstResponseLimit(2000);
    }
}

bool Printer::RubricHello(Automation::Error* failure, const Automation::Ref<Gaugely::Progress>& progress) {
    // This check sits outside the try, so its 116 reaches the caller instead of being kept in
    // failure.
    if (!connection_)
        ErrorTextProvider::RaiseLibraryError(116, "Printer:RubricHello Method");
    try {
        // inStr gives a 1-based position or 0, so any reply containing HELLO, in any case, counts.
        // Each Automation::Error is kept in failure when one is given, and the result is false.
        std::string reply = Command("PRINT\"HELLO\r\n", progress, 0, true, true);
        return Automation::inStr(1, reply, "HELLO", CompareMethod::Text) != 0;
    } catch (const Automation::Error& error) {
        if (failure)
            *failure = error;
        return false;
    }
}

void Printer::ensureState() {
    // A failed hello is ignored here, and the getters then return their cached or initial values.
    if (versionText_.empty())
        RubricHello(nullptr);
}

bool Printer::IsImmediateMode(const Automation::Ref<Gaugely::Progress>& Progress) {
    const std::string source = "Printer:IsImmediateMode Method";
    // Number 0 stays when the hello returned false without an error.
    Automation::Error failure(0, {}, {});
    try {
        if (RubricHello(&failure, Progress))
            return true;
    } catch (const Automation::Error&) {
        ErrorTextProvider::RaiseLibraryError(101, source);
    }
    // A printer that answers nothing, or not the hello, does not listen (a
    // program of its own may hold the channel). One whose link or line went
    // down, or that began to answer and hung, is lost: no break string
    // brings it back, and its own error tells what happened.
    if (Tethra::Connection::IsLinkLost(failure) || failure.Number() == 120)
        Automation::reraise(failure, source);
    return false;
}

std::string Printer::RubricVersionStr() {
    try {
        if (versionText_.empty()) {
            Automation::Error failure(0, {}, {});
            if (!RubricHello(&failure))
                throw failure;
        }
        return versionText_;
    } catch (const Automation::Error& error) {
        Automation::reraise(error, "Printer:RubricVersionStr Get");
    }
}

std::string Printer::RubricVersion() {
    try {
        return RubricVersionNumber::FromText(RubricVersionStr()).Text();
    } catch (const Automation::Error& error) {
        Automation::reraise(error, "Printer:RubricVersion Get");
    }
}

int32_t Printer::StdIO() {
    ensureState();
    return stdIO_;
}

std::string Printer::StdioStr() {
    static const char* const devices[] = {"console:", "uart1:", "uart2:", "uart3:", "par:", "net1:", "usb1:"};
    // Channels 0 to 6 index the seven names, so 4 gives "par:". Any other value, such as the
    // initial -1 left by a failed hello, raises subscript out of range.
    int32_t channel = StdIO();
    if (channel < 0 || channel > 6)
        Automation::raise(Automation::RuntimeError::SubscriptOutOfRange, "Printer:StdioStr Property Get");
    return devices[channel];
}

int32_t Printer::LegacyMode() {
    ensureState();
    return legacyMode_;
}

std::string Printer::LineBreakStr() {
    ensureState();
    return lineBreak_;
}

std::string Printer::UserName() {
    return userName_;
}

Automation::ByteArray Printer::TerminalReceivedBinary() {
    return bytesOf(TerminalReceived());
}
Automation::ByteArray Printer::DebugReceivedBinary() {
    return bytesOf(DebugReceived());
}
Automation::ByteArray Printer::APReceivedBinary() {
    return bytesOf(APReceived());
}
// Each call empties the stream it reads; with no handler the result is empty.
std::string Printer::TerminalReceived() {
    return handler_ ? handler_->TakeTerminal() : std::string();
}
std::string Printer::DebugReceived() {
    return handler_ ? handler_->TakeDebug() : std::string();
}
std::string Printer::APReceived() {
    return handler_ ? handler_->TakeApplication() : std::string();
}

void Printer::setAPSeparationEnable(bool value) {
    // The getter gives false without a handler, but this raises 116.
    protocolHandler()->setAPSeparationEnable(value);
}

bool Printer::IsDeviceMounted(const std::string& DeviceName) {
    const std::string source = "Printer:IsDeviceMounted Method";
    requireConnection(source);
    Globals::CheckRubricValue(DeviceName, source);
    try {
        // Shell printers count the device as mounted when df's reply has a second line of at least
        // six characters. Basic printers try to open it on channel 9091: error 50039 means not
        // mounted, and any other error still counts as mounted. Printers with no dialect give
        // false.
        switch (RubricVersionNumber::FromText(RubricVersion()).CommandDialect()) {
        case RubricVersionNumber::Dialect::Shell: {
            auto lines = Globals::Split(Command("RUN\"df " + DeviceName + "\r"), "\r\n");
            return lines.size() >= 2 && lines[1].size() >= 6;
        }
        case RubricVersionNumber::Dialect::Basic:
            try {
                Command("OPEN\"" + DeviceName + "\" FOR INPUT AS #9091:CLOSE 9091\r");
            } catch (const Automation::Error& error) {
                return error.Number() != 50039;
            }
            return true;
        case RubricVersionNumber::Dialect::None:
            break;
        }
        return false;
    } catch (const Automation::Error& error) {
        Automation::reraise(error, source);
    }
}

int32_t Printer::GetBytesFree(const std::string& DeviceName) {
    const std::string source = "Printer:GetBytesFree Method";
    Globals::CheckRubricValue(DeviceName, source);
    try {
        std::string reply = Command("FILES \"" + normaliseDeviceName(DeviceName) + "\r");
        // The first line containing "bytes free" gives its leading number, so "123456 bytes free"
        // returns 123456. A reply without such a line returns 0.
        for (const auto& line : Globals::Split(reply, "\r\n"))
            if (line.find("bytes free") != std::string::npos)
                return Automation::toLong(Automation::val(line));
        return 0;
    } catch (const Automation::Error& error) {
        Automation::reraise(error, source);
    }
}

namespace {

// A listing line of a file: ten mode characters, the first of them any, the
// others r, w, x or -.
bool isFileListingLine(const std::string& line) {
    static const char modes[] = "rwx";
    if (line.size() < 11 || line[10] != ' ')
        return false;
    // Positions 1 to 9 must each be '-' or modes[(i - 1) % 3], which is r, w, x three times over,
    // so "-rw-r--r-- 1 ..." passes.
    for (size_t i = 1; i < 10; ++i)
        if (line[i] != '-' && line[i] != modes[(i - 1) % 3])
            return false;
    return true;
}

// Whether a listing line names the file: its text ends with a blank and the name.
bool listsName(const std::string& line, const std::string& name) {
    // The blank before the name keeps "a.prg" from matching a line that ends in "data.prg"; case
    // is ignored.
    return Automation::lowerCase(line).ends_with(" " + Automation::lowerCase(name));
}

std::string baseName(const std::string& path) {
    // "usb1:/dir/a.prg" gives "a.prg".
    size_t at = path.find_last_of(":/");
    return at == std::string::npos ? path : path.substr(at + 1);
}

} // namespace

int32_t Printer::GetFileSize(const std::string& Filename) {
    const std::string source = "Printer:GetFileSize Method";
    try {
        Globals::CheckRubricValue(Filename, source);
        std::string path = FilesListing::NormalizeDevicePath(Filename);
        std::vector<std::string> lines;
        switch (RubricVersionNumber::FromText(RubricVersion()).CommandDialect()) {
        case RubricVersionNumber::Dialect::Shell:
            lines = Globals::Split(Command("RUN\"ll -a " + Globals::EscapeBlanks(path) + "\r"), "\r\n");
            break;
        case RubricVersionNumber::Dialect::Basic:
            // The old FILES output, rebuilt as listing lines; among them the file's own.
            for (const auto& line :
                 Globals::Split(FilesListing::ParseFilesListing(Command("FILES\"" + path + "\r")), "\r\n"))
                if (listsName(line, baseName(path)))
                    lines.push_back(line);
            break;
        case RubricVersionNumber::Dialect::None:
            break;
        }
        // The first line that looks like a file listing gives the size, read as the number from
        // its 30th character. With no such line, 122 names the file and is reraised under this
        // method's source.
        for (const auto& line : lines)
            if (isFileListingLine(line))
                return Automation::toLong(Automation::val(Automation::mid(line, 30)));
        ErrorTextProvider::RaiseLibraryError(122, "Printer:GetFileSize",
                                             "File: \"" + Automation::cp1252ToUtf8(Filename) + "\"");
    } catch (const Automation::Error& error) {
        Automation::reraise(error, source);
    }
}

void Printer::InstallPrinterResource(const std::string& PrinterFilename) {
    Globals::CheckRubricValue(PrinterFilename, "Printer:InstallPrinterResource Method");
    Command("RUN\"install " + Globals::EscapeBlanks(PrinterFilename) + "\r");
}

int32_t Printer::RawTransferUploadCancelCatTimeout() {
    // 0 means not set: a transfer is prepared only to learn its default, which is then kept.
    if (cancelCatTimeout_ == 0)
        prepareFileTransfer();
    return cancelCatTimeout_;
}

int32_t Printer::RawTransferUploadRestoreTimeout() {
    if (restoreTimeout_ == 0)
        prepareFileTransfer();
    return restoreTimeout_;
}

Automation::Ref<FileTransfer> Printer::prepareFileTransfer() {
    auto transfer = Automation::New<FileTransfer>();
    transfer->setPrinter(self<Printer>());
    transfer->setRawTransferUploadCancelCatTimeout(cancelCatTimeout_);
    transfer->setRawTransferUploadRestoreTimeout(restoreTimeout_);
    cancelCatTimeout_ = transfer->RawTransferUploadCancelCatTimeout();
    restoreTimeout_ = transfer->RawTransferUploadRestoreTimeout();
    return transfer;
}

void Printer::requireConnection(const std::string& source) const {
    if (!connection_)
        ErrorTextProvider::RaiseLibraryError(116, source);
}

std::string Printer::GetMCSName() {
    return Globals::WithoutTrailingLineBreaks(Command("RUN\"uname -a\r"));
}

void Printer::SetDisplay(const std::string& TextToDisplay, int32_t SoundFreq, int32_t SoundDuration) {
    const std::string source = "Printer:SetDisplay Method";
    try {
        // The sound statement is added, on its own line, only when SoundFreq is above 0.
        std::string sound = SoundFreq > 0 ? "\rSOUND " + std::to_string(SoundFreq) + "," +
                                                std::to_string(SoundDuration) + "\r"
                                          : std::string();
        switch (RubricVersionNumber::FromText(RubricVersion()).CommandDialect()) {
        case RubricVersionNumber::Dialect::Shell:
            // The text is sent raw after the command with its byte count, so it is not checked as
            // a Rubric value here.
            Command("RUN\"cat -" + std::to_string(TextToDisplay.size()) + " > console:\r" + TextToDisplay +
                    sound + "\r");
            break;
        case RubricVersionNumber::Dialect::Basic: {
            // Here the text stands inside a quoted string.
            Globals::CheckRubricValue(TextToDisplay, source);
            // A blank goes in after the 16th character: "ABCDEFGHIJKLMNOPQR" becomes
            // "ABCDEFGHIJKLMNOP QR", and a shorter text just gains a trailing blank.
            std::string text = Automation::left(TextToDisplay, 16) + " " + Automation::mid(TextToDisplay, 17);
            Command("OPEN\"CONSOLE:\"FOR OUTPUT AS 10956:PRINT#10956,\"" + text + "\";\rCLOSE10956" + sound +
                    "\r");
            break;
        }
        case RubricVersionNumber::Dialect::None:
            break;
        }
    } catch (const Automation::Error& error) {
        Automation::reraise(error, source);
    }
}

void Printer::AddClient(const Automation::Ref<IPrinterClientObj>& ClientObj) {
    if (!ClientObj)
        return;
    if (!clients_)
        clients_ = Automation::New<Automation::Collection<Automation::Ref<IPrinterClientObj>>>();
    // The key is "C" plus the object's identity, the same key that RemoveClient builds.
    clients_->Add(ClientObj, "C" + std::to_string(ClientObj.identity()));
}

void Printer::RemoveClient(const Automation::Ref<IPrinterClientObj>& ClientObj) {
    if (!ClientObj || !clients_)
        return;
    clients_->Remove("C" + std::to_string(ClientObj.identity()));
    // An empty collection is dropped, so forEachClient returns at once until another client is
    // added.
    if (clients_->Count() == 0)
        clients_.reset();
}

template <class F> void Printer::forEachClient(F call) {
    if (!clients_)
        return;
    // Without this copy, RemoveClient's reset of clients_ could free the collection being walked.
    auto clients = clients_; // a client may unregister while it is told
    for (const auto& client : *clients)
        call(*client);
}

void Printer::NotifyClientsAboutFilesystemUpdate(const std::string& NewData) {
    forEachClient([&](IPrinterClientObj& c) { c.FileSystemRefresh(NewData); });
}
void Printer::NotifyClientsAboutSetupRefresh(const std::string& NewData) {
    forEachClient([&](IPrinterClientObj& c) { c.SetupRefresh(NewData); });
}
void Printer::NotifyClientsAboutFontsRefresh(const std::string& NewData) {
    forEachClient([&](IPrinterClientObj& c) { c.FontsRefresh(NewData); });
}
void Printer::NotifyClientsAboutImagesRefresh(const std::string& NewData) {
    forEachClient([&](IPrinterClientObj& c) { c.ImagesRefresh(NewData); });
}
bool Printer::NotifyClientsAboutPrinterRefresh() {
    forEachClient([](IPrinterClientObj& c) { c.PrinterRefresh(); });
    return false;
}
bool Printer::NotifyClientsAboutDestruction() {
    // All clients share one flag, and each sees what the ones before it left, so any of them can
    // cancel.
    bool cancel = false;
    forEachClient([&](IPrinterClientObj& c) { c.DestroyRequest(cancel); });
    return cancel;
}

} // namespace Brindle
