/*
 * Probes a serial port for the line settings a printer answers on, and keeps the candidate lists
 * and waits as a document. Scan builds every baud-rate × frame setting in list order and passes
 * each to probe. probe uses command to send a hello, a channel query and a read-back. The
 * printer's replies reach buffer_ through Receive, because attach added the engine as a client of
 * the wrapper. prepare and saveAndReset run before the probes; finish, or fail on an error, runs
 * after. Run carries what those two must put back.
 */
#include "Seekwire/SerialAutoConnect.h"

#include <algorithm>
#include <vector>

#include "Markwell/Doc.h"
#include "Seekwire/Probes.h"
#include "Tethra/Enums.h"
#include "Tethra/modGlobal.h"
#include "Tickard/Timer.h"
#include "automation/IgnoreError.h"
#include "automation/Runtime.h"
#include "errors/ErrorTextProvider.h"
#include "messages/MessagePump.h"

namespace Seekwire {

using Automation::Ref;
using Automation::Variant;
using Platform::ErrorTextProvider;

namespace {

using TextList = Automation::Collection<std::string>;

// The fields of the text, each keyed by itself; with pairs, the second of
// each two keyed by the first.
std::unique_ptr<TextList> splitList(std::string_view text, bool pairs) {
    // Empty text gives an empty list, not a list holding one empty field.
    auto list = std::make_unique<TextList>();
    if (text.empty())
        return list;
    // For DefaultTimouts this gives 14 fields, which become 7 waits keyed by baud rate.
    const std::vector<std::string_view> fields = Automation::split(text, ':');
    if (!pairs) {
        for (std::string_view field : fields)
            list->Add(std::string(field), field);
        return list;
    }
    // An odd count leaves a key without a value; setTimouts turns this raise into library error
    // 101.
    if (fields.size() % 2 != 0)
        Automation::raise(Automation::RuntimeError::SubscriptOutOfRange, {});
    // For example "9600:250" adds "250" under the key "9600".
    for (size_t i = 0; i < fields.size(); i += 2)
        list->Add(std::string(fields[i + 1]), fields[i]);
    return list;
}

// Joins the items in collection order, so the colon form that splitList reads comes back out; an
// empty list gives empty text.
std::string joinList(const TextList& list, std::string_view separator) {
    std::string text;
    bool first = true;
    for (const std::string& item : list) {
        if (!first)
            text += separator;
        first = false;
        text += item;
    }
    return text;
}

// Puts the text first, under key, also into an empty list.
void addFirst(TextList& list, const std::string& text, const std::string& key) {
    // The position is 1 only when there is an item to go before; an empty list gets 0.
    list.Add(text, key, list.Count() > 0 ? 1 : 0);
}

// The four fields of a settings text: baud rate, parity letter, data bits, stop bits.
std::vector<std::string> settingsFields(const std::string& settings) {
    std::vector<std::string> fields;
    for (std::string_view field : Automation::split(settings, ','))
        fields.emplace_back(field);
    if (fields.size() != 4)
        Automation::raise(Automation::RuntimeError::SubscriptOutOfRange, {});
    return fields;
}

// For example "9600,n,8,1" gives "9600"; text without a comma comes back whole, since find returns
// npos.
std::string beforeComma(const std::string& text) {
    return text.substr(0, text.find(','));
}

} // namespace

// One Scan or VerifySettings: what it must put back at its end.
struct SerialAutoConnect::Run {
    // Whether wrapper_ was empty before the run, so that finish and fail can empty it again.
    bool heldNone = false;
    bool attached = false;
    Ref<Gaugely::IProgressCallBack> callback;
    Ref<Gaugely::Progress> progress;
    // Open state and threshold as saveAndReset found them; finish puts them back only when a
    // setting is restored.
    bool savedOpen = false;
    int32_t savedThreshold = 1;
};

// msTimouts_ starts empty, and Timouts reads that as DefaultTimouts, so the waits and their text
// agree.
SerialAutoConnect::SerialAutoConnect()
    : baudrates_(splitList(DefaultBaudrates, false)), frames_(splitList(DefaultFrames, false)),
      waits_(splitList(DefaultTimouts, true)), buffer_(Automation::New<Brindle::FifoBuf>()) {}

// Null unless there is a connection, its port type is a serial port, and its port object is an
// ISerCommClient.
Ref<Tethra::SerCommWrapper> SerialAutoConnect::GetSerComm() const {
    if (!connection_ || connection_->PortType() != static_cast<int32_t>(Tethra::enumPortTypes::SerialPort))
        return nullptr;
    auto client = connection_->PortObject().as<Tethra::ISerCommClient>();
    return client ? client->SerComm() : nullptr;
}

// channelDigit_ is the single character that probe read after StdioAnswer; it may be empty.
int32_t SerialAutoConnect::StdIO() const {
    return Automation::toLong(Automation::val(channelDigit_));
}

// --- the run ----------------------------------------------------------------

void SerialAutoConnect::prepare(Run& run, const char* source,
                                const Ref<Gaugely::IProgressCallBack>& callback) {
    // Recorded before wrapper_ is overwritten just below.
    run.heldNone = wrapper_.isNothing();
    Ref<Tethra::SerCommWrapper> wrapper = GetSerComm();
    // This raises before running_ is set, so the caller's catch sees running_ false and rethrows
    // with nothing changed.
    if (!wrapper)
        ErrorTextProvider::RaiseLibraryError(117, source);
    wrapper_ = wrapper;
    // While running_ is set, Scan, VerifySettings and ScanCommPort return at once without doing
    // anything.
    running_ = true;
    // Cleared so raiseIfLineLost only considers a port opened in this run.
    lineOpened_ = false;
    // An Abort left over from an earlier run must not stop this one.
    stop_.setAbort(false);
    run.callback = callback;
    if (callback) {
        // A progress object exists only with a callback; feedback and closeProgress do nothing
        // without one. The sub value grows by 2 per failed candidate and by 15 and 20 on answers.
        run.progress = Automation::New<Gaugely::Progress>();
        run.progress->setSubTopValue(100);
        run.progress->TaskAdd("Searching for connection...", 1);
        run.progress->setTaskIndex(1);
        run.progress->setStart(true);
        report(run);
    }
}

// The receiver's Cancel starts as the run's Abort and becomes it.
void SerialAutoConnect::report(Run& run) {
    // An Abort already requested reaches the receiver, and a Cancel the receiver sets stops the
    // run at the next stop_ check.
    bool cancel = stop_.Abort();
    run.callback->Feedback(run.progress, cancel);
    stop_.setAbort(cancel);
}

void SerialAutoConnect::feedback(Run& run, int32_t add) {
    if (!run.progress)
        return;
    // With the default lists, 7 × 4 = 28 unanswered candidates add 56.
    run.progress->setSubValue(run.progress->SubValue() + add);
    report(run);
}

void SerialAutoConnect::closeProgress(Run& run) {
    if (!run.progress)
        return;
    // Resets the bar, then moves to a blank second task before the progress stops.
    run.progress->setSubValue(0);
    run.progress->TaskAdd(" ", 1);
    run.progress->setTaskIndex(2);
    report(run);
    run.progress->setStart(false);
}

void SerialAutoConnect::finish(Run& run, const std::string& settings, bool restoreOpen) {
    // The port is closed first, so the settings below are changed on a closed port, as command
    // also does.
    if (wrapper_->PortOpen())
        wrapper_->setPortOpen(false);
    // The port gets the found settings and handshake_ (the read-back's value, or none after
    // takeCandidate), then the threshold and open state saved at the start.
    if (restoreOpen) {
        wrapper_->setSettings(settings);
        wrapper_->setHandshaking(handshake_);
        wrapper_->setRThreshold(run.savedThreshold);
        wrapper_->setPortOpen(run.savedOpen);
    }
    // Only a run that reached attach removes the engine from the client stack.
    if (run.attached)
        wrapper_->ClientRemove(self<Tethra::ISerCommClient>());
    run.attached = false;
    if (run.heldNone)
        wrapper_.reset();
    run.progress.reset();
    running_ = false;
}

void SerialAutoConnect::fail(Run& run) {
    running_ = false;
    // Each cleanup step runs under its own ignoreError, so one failing step does not skip the
    // rest. Settings and threshold are not restored here.
    Automation::ignoreError([&] { closeProgress(run); });
    Automation::ignoreError([&] {
        if (wrapper_ && wrapper_->PortOpen())
            wrapper_->setPortOpen(false);
    });
    Automation::ignoreError([&] {
        if (run.attached && wrapper_)
            wrapper_->ClientRemove(self<Tethra::ISerCommClient>());
    });
    if (run.heldNone)
        wrapper_.reset();
    run.progress.reset();
}

void SerialAutoConnect::raiseIfLineLost(const Automation::Error& error) const {
    // A link-lost error is passed on unchanged.
    if (Tethra::Connection::IsLinkLost(error))
        throw error;
    auto port = connection_->PortObject().as<Tethra::IPort>();
    // Beyond that, only a port that opened in this run and is an IPort can turn the error into its
    // own lost-link text; empty text lets the error be swallowed, and Scan returns false.
    if (!lineOpened_ || !port)
        return;
    if (std::string lost = port->lostLinkText(error); !lost.empty())
        Automation::raise(error.Number(), error.Source(), lost);
}

void SerialAutoConnect::attach(Run& run) {
    // Receive gets bytes only after this, so attach must come before the first probe.
    wrapper_->ClientAdd(self<Tethra::ISerCommClient>());
    run.attached = true;
}

void SerialAutoConnect::saveAndReset(Run& run) {
    // Saved before the reset below changes them, so finish can restore them.
    run.savedOpen = wrapper_->PortOpen();
    run.savedThreshold = wrapper_->RThreshold();
    (void)wrapper_->InputStr();
    wrapper_->setInBufferCount(0);
    wrapper_->setOutBufferCount(0);
    wrapper_->setAutoZModem(false);
    wrapper_->setHandshaking(Tethra::HandShake_None);
    wrapper_->setRThreshold(1);
}

void SerialAutoConnect::command(const std::string& text, const std::string& settings, int32_t timeoutMs,
                                std::string_view endMarker) {
    // A wait of 0 means DefaultCommandTimeoutMs, 10000 ms; probe passes 0 for the read-back.
    if (timeoutMs == 0)
        timeoutMs = DefaultCommandTimeoutMs;
    // The port is closed only when the setting changes, so probes of one candidate keep it open.
    if (settings != wrapper_->Settings()) {
        wrapper_->setPortOpen(false);
        wrapper_->setSettings(settings);
    }
    wrapper_->setPortOpen(true);
    lineOpened_ = true;
    // Clearing the buffer and the pending input keeps an earlier probe's answer from matching this
    // one.
    buffer_->RemoveFront(buffer_->Count());
    (void)wrapper_->InputStr();
    wrapper_->setOutput(Variant(text));
    auto timer = Automation::New<Tickard::Timer>();
    // The loop ends only on the end marker, the time-out or a raise. With an empty marker it
    // always waits the whole time, for example 150 ms per hello at 115200.
    do {
        wrapper_->ProcessEvents();
        // A line that went down answers no probe: it is told at once, in
        // its own words, and is no setting the printer did not answer.
        if (wrapper_->LineDown())
            Automation::raise(Platform::Serial::SaxComm8Error::DeviceNotOpen,
                              "SerialAutoConnect:Command method", wrapper_->LineDownText() + ".");
        // The run's stop is heard inside a probe's wait too, not only at the
        // feedback between probes.
        if (stop_.Ask())
            ErrorTextProvider::RaiseLibraryError(113, "SerialAutoConnect:Command method");
        // FindStr gives a 1-based position, or 0 when the text is absent.
        if (!endMarker.empty() && buffer_->FindStr(1, endMarker) > 0)
            break;
    } while (timer->Elapsed() <= timeoutMs);
}

SerialAutoConnect::Probe SerialAutoConnect::probe(Run& run, const std::string& settings, int32_t waitMs,
                                                  bool verify) {
    command(Probes::hello(!verify), settings, waitMs, {});
    // No hello answer means this candidate fails, and Scan moves to the next.
    if (buffer_->FindStr(1, Probes::HelloAnswer) == 0)
        return Probe::NoAnswer;
    command(Probes::stdio(), settings, waitMs, Probes::EndMarker);
    const int32_t at = buffer_->FindStr(1, Probes::StdioAnswer);
    if (at == 0)
        return Probe::NoAnswer;
    // For example, an answer found at 5 that is 10 characters long puts the digit at 15; a digit
    // beyond Count leaves channelDigit_ empty.
    const int32_t digitAt = at + static_cast<int32_t>(Probes::StdioAnswer.size());
    int32_t one = 1;
    channelDigit_ = digitAt <= buffer_->Count() ? buffer_->MidStr(digitAt, one) : std::string();
    feedback(run, 15);
    // Scan asks with "uart" and VerifySettings with "UART". The wait of 0 becomes the 10000 ms
    // default.
    command(Probes::readBack(verify ? "UART" : "uart", channelDigit_), settings, 0, Probes::EndMarker);
    // Without the end marker no setup is read, but the channel digit is kept.
    if (buffer_->FindStr(1, Probes::EndMarker) == 0)
        return Probe::Answered;
    readSetup(settings);
    feedback(run, 20);
    return Probe::ReadBack;
}

void SerialAutoConnect::readSetup(const std::string& settings) {
    // Spaces are removed so keys match in one piece, for example "SER-COM,UART1,BAUDRATE" for
    // digit 1.
    std::string text = buffer_->GetBytes();
    std::erase(text, ' ');
    // The break is CRLF if any occurs, else CR, else LF.
    const char* lineBreak = text.find("\r\n") != std::string::npos ? "\r\n"
                            : text.find('\r') != std::string::npos ? "\r"
                                                                   : "\n";
    std::vector<std::string> lines;
    // The text after the last break is kept as a line too; empty text gives one empty line.
    for (size_t start = 0;;) {
        const size_t end = text.find(lineBreak, start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + std::char_traits<char>::length(lineBreak);
    }
    const std::string prefix = "SER-COM,UART" + channelDigit_;
    // The value after the last comma of the first line holding the key; a
    // line the printer left out gives nothing.
    auto value = [&](const char* key) -> std::optional<std::string> {
        const std::string full = prefix + key;
        for (const std::string& line : lines)
            if (line.find(full) != std::string::npos)
                return line.substr(line.rfind(',') + 1);
        return std::nullopt;
    };
    // A line left out takes the value of the setting that answered.
    const std::vector<std::string> candidate = settingsFields(settings);
    // Each number falls back to the candidate's field, so "9600,n,8,1" supplies 9600 when the
    // BAUDRATE line is missing.
    auto number = [&](const char* key, const std::string& fallback) {
        return Variant(value(key).value_or(fallback)).toLong();
    };
    baudrate_ = number(",BAUDRATE", candidate[0]);
    // ParityValue looks only at the first letter of the value.
    parity_ = ParityValue(value(",PARITY").value_or(candidate[1]));
    databits_ = number(",CHARLENGTH", candidate[2]);
    stopbits_ = number(",STOPBITS", candidate[3]);
    foundCommPort_ = Variant(wrapper_->CommPort());
    // Only the exact value "ENABLE" counts as on.
    auto enabled = [&](const char* key) { return value(key) == std::optional<std::string>("ENABLE"); };
    const int32_t rtsCts = enabled(",FLOWCONTROL,RTS/CTS") ? Tethra::HandShake_Hardware : 0;
    const int32_t toHost = enabled(",FLOWCONTROL,XON/XOFF,DATATOHOST") ? Tethra::HandShake_Software : 0;
    const int32_t fromHost = enabled(",FLOWCONTROL,XON/XOFF,DATAFROMHOST") ? Tethra::HandShake_Software : 0;
    // Software handshake is counted once, even when both XON/XOFF directions are enabled; RTS/CTS
    // adds hardware on top of it.
    handshake_ = rtsCts + (toHost > 0 ? toHost : fromHost);
}

void SerialAutoConnect::takeCandidate(const std::string& settings) {
    const std::vector<std::string> fields = settingsFields(settings);
    baudrate_ = Variant(fields[0]).toLong();
    parity_ = ParityValue(fields[1]);
    databits_ = Variant(fields[2]).toLong();
    stopbits_ = Variant(fields[3]).toLong();
    // A setting taken without a read-back carries no handshake.
    handshake_ = Tethra::HandShake_None;
    foundCommPort_ = Variant(wrapper_->CommPort());
}

bool SerialAutoConnect::Scan(const Ref<Gaugely::IProgressCallBack>& ProgressCallback) {
    // A run already in progress makes this return false and leaves everything as it is.
    if (running_)
        return false;
    // Holds a reference to the engine for the whole run.
    auto keep = self<SerialAutoConnect>();
    Run run;
    try {
        prepare(run, "SerialAutoConnect:Scan method", ProgressCallback);
    } catch (const Automation::Error&) {
        if (!running_)
            throw; // no wrapper: nothing has changed
        // prepare raised after running_ was set, for example from the callback in report, so the
        // run is undone.
        fail(run);
        return false;
    }
    try {
        // Baud rate is the outer loop and frame the inner, so the default lists start with
        // "115200,m,8,2" and give 28 candidates.
        std::vector<std::string> candidates;
        for (const std::string& baud : *baudrates_)
            for (const std::string& frame : *frames_)
                candidates.push_back(baud + "," + frame);
        attach(run);
        saveAndReset(run);
        std::optional<std::string> found;
        while (!candidates.empty()) {
            const std::string candidate = candidates.front();
            // The wait is looked up by the baud text, for example "9600" gives 250 ms.
            const Probe answer = probe(run, candidate, timeoutOf(beforeComma(candidate)), false);
            if (answer != Probe::NoAnswer) {
                // A read-back that never ended leaves the setting that answered.
                if (answer == Probe::Answered)
                    takeCandidate(candidate);
                found = candidate;
                break;
            }
            candidates.erase(candidates.begin());
            feedback(run, 2);
            // Checked after feedback, which may have turned the receiver's Cancel into an Abort.
            if (stop_.Abort())
                ErrorTextProvider::RaiseLibraryError(113, "SerialAutoConnect:Scan method");
            // Lets other messages through between candidates, such as a call to Abort.
            Platform::DoEvents();
        }
        closeProgress(run);
        if (!found) {
            // The port stays closed with the last candidate's setting, and its open state is not
            // restored.
            finish(run, {}, false);
            return false;
        }
        // For "9600,n,8,1" the baud "9600" and the frame "n,8,1" move to the front, so the next
        // scan tries them first.
        moveBaudrateToFront(beforeComma(*found));
        moveFrameToFront(found->substr(found->find(',') + 1));
        finish(run, *found, true);
        return true;
    } catch (const Automation::Error& error) {
        fail(run);
        // May rethrow a lost line; any other error ends as false.
        raiseIfLineLost(error);
        return false;
    }
}

bool SerialAutoConnect::VerifySettings(int32_t CommPort, const std::string& Settings,
                                       const Ref<SerialConnectionSetup>& SerialConnectionSetupObj,
                                       const Ref<Gaugely::IProgressCallBack>& ProgressCallback) {
    if (running_)
        return false;
    auto keep = self<SerialAutoConnect>();
    Run run;
    try {
        prepare(run, "SerialAutoConnect:VerifySettings method", ProgressCallback);
    } catch (const Automation::Error&) {
        if (!running_)
            throw;
        fail(run);
        return false;
    }
    try {
        attach(run);
        // The COM port is set after attach and before saveAndReset, so the saved state is that of
        // this port.
        wrapper_->setCommPort(CommPort);
        saveAndReset(run);
        // Only a full read-back counts as verified; a channel answer alone gives false.
        const bool result = probe(run, Settings, VerifyTimeoutMs, true) == Probe::ReadBack;
        feedback(run, 2);
        if (stop_.Abort())
            ErrorTextProvider::RaiseLibraryError(113, "SerialAutoConnect:VerifySettings method");
        Platform::DoEvents();
        closeProgress(run);
        // Only the baud moves here. A baud not in the list raises, and the catch below turns that
        // into false.
        moveBaudrateToFront(beforeComma(Settings));
        SerialConnectionSetupObj->setCommPort(CommPort);
        // The setup is filled even when false, with the values held from before.
        fill(*SerialConnectionSetupObj, result);
        finish(run, Settings, true);
        return result;
    } catch (const Automation::Error&) {
        // Unlike Scan, every error here ends as false.
        fail(run);
        return false;
    }
}

void SerialAutoConnect::ScanCommPort(const Ref<SerialConnectionSetup>& SerialConnectionSetupObj,
                                     const Ref<Gaugely::IProgressCallBack>& ProgressCallback) {
    if (running_)
        return;
    auto keep = self<SerialAutoConnect>();
    // The wrapper is taken here so the COM port can be set before Scan. Scan's prepare then finds
    // wrapper_ set, and this restore decides whether to empty it again.
    const bool heldNone = wrapper_.isNothing();
    Ref<Tethra::SerCommWrapper> wrapper = GetSerComm();
    if (!wrapper)
        ErrorTextProvider::RaiseLibraryError(117, "SerialAutoConnect:Start method");
    wrapper_ = wrapper;
    const int32_t savedPort = wrapper_->CommPort();
    // The port is left closed; the caller restores its own connection.
    auto restore = [&] {
        wrapper->setPortOpen(false);
        wrapper->setCommPort(savedPort);
        wrapper->setPortOpen(false);
        if (heldNone)
            wrapper_.reset();
    };
    try {
        wrapper_->setCommPort(SerialConnectionSetupObj->CommPort());
        // Errors Scan does not swallow, such as a lost line, go through restore and are rethrown.
        const bool ok = Scan(ProgressCallback);
        fill(*SerialConnectionSetupObj, ok);
    } catch (const Automation::Error&) {
        Automation::ignoreError(restore);
        throw;
    }
    restore();
}

void SerialAutoConnect::fill(SerialConnectionSetup& setup, bool answered) const {
    setup.setBaudrate(baudrate_);
    setup.setParity(parity_);
    setup.setDatabits(databits_);
    setup.setStopbits(stopbits_);
    setup.setHandshake(handshake_);
    setup.setStdIO(StdIO());
    setup.setImmediateMode(answered);
}

Ref<CommPorts> SerialAutoConnect::GetCommPorts() {
    auto ports = Automation::New<CommPorts>();
    // Ports 1 to 15 are enumerated through the serial wrapper, which is null when the connection
    // has none.
    ports->Enumerate(1, 15, GetSerComm());
    return ports;
}

void SerialAutoConnect::Receive() {
    // Does nothing without a wrapper or without waiting bytes.
    if (!wrapper_ || wrapper_->InBufferCount() <= 0)
        return;
    Automation::ByteArray bytes = wrapper_->InputByte();
    // A printer sending 7 data bits, read with 8, may set the eighth.
    std::string text(bytes.begin(), bytes.end());
    // Clears the eighth bit, for example 0xC1 becomes 0x41.
    for (char& c : text)
        c = static_cast<char>(c & 0x7f);
    buffer_->Add(text);
}

// --- candidate lists ----------------------------------------------------------

int32_t SerialAutoConnect::timeoutOf(const std::string& baud) {
    return Variant(waits_->Item(baud)).toLong();
}

void SerialAutoConnect::moveBaudrateToFront(const std::string& baud) {
    // The index is 1-based. The baud is removed and put back first; a baud not in the list raises
    // InvalidProcedureCall.
    for (int32_t i = 1; i <= baudrates_->Count(); ++i)
        if (baudrates_->Item(i) == baud) {
            baudrates_->Remove(i);
            addFirst(*baudrates_, baud, baud);
            return;
        }
    Automation::raise(Automation::RuntimeError::InvalidProcedureCall, {});
}

void SerialAutoConnect::moveFrameToFront(const std::string& frame) {
    // Frames compare without regard to case. "N,8,1" replaces "n,8,1" under the key "N,8,1", and a
    // frame not in the list is simply added first.
    const std::string key = Automation::upperCase(frame);
    for (int32_t i = 1; i <= frames_->Count(); ++i)
        if (Automation::upperCase(frames_->Item(i)) == key) {
            frames_->Remove(i);
            break;
        }
    addFirst(*frames_, frame, key);
}

std::string SerialAutoConnect::Timouts() {
    try {
        // An empty text reads as the default and is stored.
        if (msTimouts_.empty())
            msTimouts_ = DefaultTimouts;
        return msTimouts_;
    } catch (const Automation::Error&) {
        ErrorTextProvider::RaiseLibraryError(101, "SerialAutoConnect:Timouts Property Get");
    }
}

void SerialAutoConnect::setTimouts(const std::string& value) {
    // The same text again changes nothing.
    if (value == msTimouts_)
        return;
    try {
        // An empty text stands for the default waits, as the get reports them.
        std::unique_ptr<TextList> waits = splitList(value.empty() ? DefaultTimouts : value, true);
        // Only the values must be numeric; the keys are not checked.
        for (const std::string& ms : *waits)
            if (!Automation::isNumeric(ms))
                Automation::raise(Automation::RuntimeError::TypeMismatch, {});
        // The waits and their text change only after every value has passed.
        waits_ = std::move(waits);
        // The text is stored as given, even when empty; the get then reports the default.
        msTimouts_ = value;
    } catch (const Automation::Error&) {
        ErrorTextProvider::RaiseLibraryError(101, "SerialAutoConnect:msTimouts = NewValue Property Let");
    }
}

std::string SerialAutoConnect::ObjectData() {
    try {
        auto doc = Automation::New<Markwell::Doc>();
        // A Top node holds Baudrates, Frames and Timouts, each as colon-joined text.
        doc->Add({}, Markwell::iagChild, "Top", "AutoConnect");
        doc->Add("Top", Markwell::iagChild, std::string_view{}, "Baudrates",
                 Variant(joinList(*baudrates_, ":")));
        doc->Add("Top", Markwell::iagChild, std::string_view{}, "Frames", Variant(joinList(*frames_, ":")));
        doc->Add("Top", Markwell::iagChild, std::string_view{}, "Timouts", Variant(Timouts()));
        return doc->WriteXML(true, {});
    } catch (const Automation::Error&) {
        ErrorTextProvider::RaiseLibraryError(101, "SerialAutoConnect:ObjectData Property Get");
    }
}

void SerialAutoConnect::setObjectData(const std::string& value) {
    try {
        auto doc = Automation::New<Markwell::Doc>();
        doc->ReadXML(value, {});
        // Only nodes that are present replace values. A Timouts error after the lists were
        // replaced leaves the new lists in place.
        if (auto nodes = doc->SelectNodes("Baudrates"); nodes->Count() > 0)
            baudrates_ = splitList(nodes->Item(1)->Value().toString(), false);
        if (auto nodes = doc->SelectNodes("Frames"); nodes->Count() > 0)
            frames_ = splitList(nodes->Item(1)->Value().toString(), false);
        if (auto nodes = doc->SelectNodes("Timouts"); nodes->Count() > 0)
            setTimouts(nodes->Item(1)->Value().toString());
    } catch (const Automation::Error&) {
        ErrorTextProvider::RaiseLibraryError(101, "SerialAutoConnect:ObjectData Property Let");
    }
}

// --- names ------------------------------------------------------------------

int32_t SerialAutoConnect::ParityValue(const std::string& Expression) const {
    // Only the first letter is passed on; an empty expression passes an empty view.
    return Tethra::modGlobal::ParityFromLetter(std::string_view(Expression).substr(0, 1));
}

std::string SerialAutoConnect::ParityString(int32_t Expression) const {
    // Indexes 1 to 5 map to N, E, O, M and S, so 3 gives "O".
    static constexpr std::string_view Letters = "NEOMS";
    if (Expression < 1 || Expression > 5)
        Automation::raise(Automation::RuntimeError::SubscriptOutOfRange, {});
    return std::string(Letters.substr(static_cast<size_t>(Expression - 1), 1));
}

std::string SerialAutoConnect::HandshakeString(int32_t Expression) const {
    // Indexed directly by the value, so 2 gives "Hardware".
    static const char* const Names[] = {"None", "Software", "Hardware", "Both"};
    if (Expression < 0 || Expression > 3)
        Automation::raise(Automation::RuntimeError::SubscriptOutOfRange, {});
    return Names[Expression];
}

} // namespace Seekwire
