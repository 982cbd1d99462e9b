/*
 * Implements the serial printer port on a SerCommWrapper that create() makes, owns and joins as a
 * client. Baud rate, parity, data bits and stop bits are read back from the control's
 * comma-separated settings text. Each let, though, rebuilds the whole text from four cached
 * fields, so one let writes all four. Opening and closing act on the control's own PortOpen, and
 * closing drains the output first. Send hands the text over in chunks sized to the free output
 * buffer and then waits for it to leave. Each public member re-raises a failure with its own
 * source text.
 */
#include "Tethra/SerPort.h"

#include <algorithm>
#include <vector>

#include "Tethra/Connection.h"
#include "Tethra/Enums.h"
#include "Tethra/modGlobal.h"
#include "Tickard/Timer.h"
#include "automation/InterfaceTable.h"
#include "automation/Runtime.h"
#include "errors/ErrorTextProvider.h"
#include "messages/MessagePump.h"
#include "messages/StopQuestion.h"
#include "serial/SaxComm8.h"

namespace Tethra {

using Automation::Ref;
using Automation::TypeInfo;
using Platform::ErrorTextProvider;

namespace {

constexpr int32_t IdlePumpMs = 10;

// Turns name and value pairs into an enumeration type for the interface table, with each value as
// a Variant.
TypeInfo enumeration(std::string name, std::initializer_list<std::pair<const char*, int32_t>> constants) {
    std::vector<Automation::EnumConstant> list;
    for (const auto& [constant, value] : constants)
        list.push_back({constant, Automation::Variant(value)});
    return TypeInfo::enumeration(std::move(name), std::move(list));
}

TypeInfo commPorts() {
    std::vector<Automation::EnumConstant> list;
    // One constant per port from com1 to com16, named "com" and the number, so "com3" has the
    // value 3.
    for (int32_t n = com1; n <= com16; ++n)
        list.push_back({"com" + std::to_string(n), Automation::Variant(n)});
    return TypeInfo::enumeration("enumCommPorts", std::move(list));
}

// The four fields of the control's settings text.
std::vector<std::string> settingsFields(const std::string& settings) {
    // Splits at each comma, so "115200,n,8,1" gives "115200", "n", "8" and "1"; an empty text
    // gives one empty field.
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t comma = settings.find(',', start);
        fields.push_back(settings.substr(start, comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // Fewer than four fields raise SubscriptOutOfRange, which each getter re-raises with its own
    // source.
    if (fields.size() < 4)
        Automation::raise(Automation::RuntimeError::SubscriptOutOfRange, {});
    return fields;
}

} // namespace

// Passes Skip as the unknown-setting rule, where NetPort passes Stop.
SerPort::SerPort() : PortBase("SerPort", PortSettings::UnknownSetting::Skip) {}

Ref<SerPort> SerPort::create() {
    auto port = Automation::New<SerPort>();
    port->own_ = Automation::New<SerCommWrapper>();
    // own_ holds the wrapper this port made; wrapper_ is the one its members use.
    port->wrapper_ = port->own_;
    port->own_->ClientAdd(port);
    return port;
}

const Automation::InterfaceTable* SerPort::interfaceTable(std::string_view interfaceName) const {
    // Built once and shared by every SerPort; each line setting carries an enumeration type
    // listing its constants.
    static const Automation::InterfaceTable table =
        Automation::InterfaceBuilder<SerPort>("_SerPort")
            .property("CommPort", &SerPort::CommPort, &SerPort::setCommPort, {.type = commPorts()})
            .property("Baudrate", &SerPort::Baudrate, &SerPort::setBaudrate,
                      {.type = enumeration("enumBaudRates", {{"Baud_2400", Baud_2400},
                                                             {"Baud_4800", Baud_4800},
                                                             {"Baud_9600", Baud_9600},
                                                             {"Baud_19200", Baud_19200},
                                                             {"Baud_38400", Baud_38400},
                                                             {"Baud_57600", Baud_57600},
                                                             {"Baud_115200", Baud_115200}})})
            .property("Parity", &SerPort::Parity, &SerPort::setParity,
                      {.type = enumeration("enumParities", {{"Parity_None", Parity_None},
                                                            {"Parity_Even", Parity_Even},
                                                            {"Parity_Odd", Parity_Odd},
                                                            {"Parity_Mark", Parity_Mark},
                                                            {"Parity_Space", Parity_Space}})})
            .property("Databits", &SerPort::Databits, &SerPort::setDatabits,
                      {.type = enumeration("enumDataBits", {{"Data_7", Data_7}, {"Data_8", Data_8}})})
            .property("Stopbits", &SerPort::Stopbits, &SerPort::setStopbits,
                      {.type = enumeration("enumStopBits", {{"Stop_1", Stop_1}, {"Stop_2", Stop_2}})})
            .property(
                "Handshake", &SerPort::Handshake, &SerPort::setHandshake,
                {.type = enumeration("enumHandshakeOptions", {{"HandShake_None", HandShake_None},
                                                              {"HandShake_Software", HandShake_Software},
                                                              {"HandShake_Hardware", HandShake_Hardware},
                                                              {"HandShake_Both", HandShake_Both}})})
            .method("Busy")
            .build();
    return Automation::selectInterface(interfaceName, &table);
}

// --- settings --------------------------------------------------------------

int32_t SerPort::CommPort() {
    try {
        return wrapper()->CommPort();
    } catch (const Automation::Error& error) {
        ErrorTextProvider::RaiseAgain(error, "SerPort:CommPort Property Get");
    }
}

int32_t SerPort::Baudrate() {
    try {
        // The first field read as a number, so "115200,n,8,1" gives 115200.
        return Automation::toLong(Automation::val(settingsFields(wrapper()->Settings())[0]));
    } catch (const Automation::Error& error) {
        ErrorTextProvider::RaiseAgain(error, "SerPort:Baudrate Property Get");
    }
}

int32_t SerPort::Parity() {
    try {
        // The second field is a letter that modGlobal maps to a parity constant.
        return modGlobal::ParityFromLetter(settingsFields(wrapper()->Settings())[1]);
    } catch (const Automation::Error& error) {
        ErrorTextProvider::RaiseAgain(error, "SerPort:Parity Property Get");
    }
}

int32_t SerPort::Databits() {
    try {
        // The third field converted through Variant, so "8" gives 8.
        return Automation::Variant(settingsFields(wrapper()->Settings())[2]).toLong();
    } catch (const Automation::Error& error) {
        ErrorTextProvider::RaiseAgain(error, "SerPort:Databits Property Get");
    }
}

int32_t SerPort::Stopbits() {
    try {
        return Automation::Variant(settingsFields(wrapper()->Settings())[3]).toLong();
    } catch (const Automation::Error& error) {
        ErrorTextProvider::RaiseAgain(error, "SerPort:Stopbits Property Get");
    }
}

int32_t SerPort::Handshake() {
    try {
        return wrapper()->Handshaking();
    } catch (const Automation::Error& error) {
        ErrorTextProvider::RaiseAgain(error, "SerPort:Handshake Property Get");
    }
}

void SerPort::refuseWhileOpen(const char* source) {
    // Library error 112 while the port is open; callers invoke this before their try, so it keeps
    // the source given here.
    if (PortOpen())
        ErrorTextProvider::RaiseLibraryError(112, source);
}

void SerPort::setCommPort(int32_t value) {
    refuseWhileOpen("SerPort:CommPort Property Let");
    try {
        // The control takes every value, but only one that differs from the last let raises
        // AfterConnectionChanged.
        wrapper()->setCommPort(value);
        if (value != commPort_) {
            commPort_ = value;
            raiseAfterConnectionChanged();
        }
    } catch (const Automation::Error& error) {
        ErrorTextProvider::RaiseAgain(error, "SerPort:CommPort Property Let");
    }
}

std::string SerPort::SettingsText() {
    // Built from the cached fields, not from the control: with baudrate_ 9600, databits_ 8 and
    // stopbits_ 1 it reads "9600,", the parity letter, then ",8,1".
    return std::to_string(baudrate_) + "," + modGlobal::ParityLetter(parity_) + "," +
           std::to_string(databits_) + "," + std::to_string(stopbits_);
}

// A value that the settings text or the control refuses is not kept, so that
// it cannot spoil the next let.
void SerPort::setLineValue(int32_t& field, int32_t value, const char* source) {
    refuseWhileOpen(source);
    try {
        // The inner catch restores the field for an exception of any type, while only an
        // Automation::Error is re-raised with the source.
        int32_t kept = field;
        field = value;
        try {
            wrapper()->setSettings(SettingsText());
        } catch (...) {
            field = kept;
            throw;
        }
    } catch (const Automation::Error& error) {
        ErrorTextProvider::RaiseAgain(error, source);
    }
}

void SerPort::setBaudrate(int32_t value) {
    setLineValue(baudrate_, value, "SerPort:Baudrate Property Let");
}

void SerPort::setParity(int32_t value) {
    setLineValue(parity_, value, "SerPort:Parity Property Let");
}

void SerPort::setDatabits(int32_t value) {
    setLineValue(databits_, value, "SerPort:Databits Property Let");
}

void SerPort::setStopbits(int32_t value) {
    setLineValue(stopbits_, value, "SerPort:Stopbits Property Let");
}

void SerPort::setHandshake(int32_t value) {
    refuseWhileOpen("SerPort:Handshake Property Let");
    try {
        wrapper()->setHandshaking(value);
    } catch (const Automation::Error& error) {
        ErrorTextProvider::RaiseAgain(error, "SerPort:Handshake Property Let");
    }
}

// --- the port ----------------------------------------------------------------

std::string SerPort::ConnectString() {
    // For COM1 this reads "SER:COM1:", then the settings text, a comma and the handshake number.
    return "SER:COM" + std::to_string(CommPort()) + ":" + SettingsText() + "," + std::to_string(Handshake());
}

void SerPort::setPortOpen(bool value) {
    // Library error 121 while the control reports Busy, before anything changes.
    if (Busy())
        ErrorTextProvider::RaiseLibraryError(121, "SerPort:OpenPort Property");
    try {
        // The change event compares against the port's PortOpen taken here, while opening and
        // closing act on the control's own PortOpen.
        bool old = PortOpen();
        if (value && !old) {
            // A line that went down still holds its device: it is let go first.
            if (wrapper()->PortOpen())
                wrapper()->setPortOpen(false);
            wrapper()->setPortOpen(true);
            // An open that the control accepts without opening the device fails with error 107.
            if (!wrapper()->PortOpen())
                ErrorTextProvider::RaiseLibraryError(107, {});
        } else if (!value && wrapper()->PortOpen()) {
            // Only reached while the control is open, so queued output gets its chance to leave
            // before the device closes.
            drainBeforeClose();
            wrapper()->setPortOpen(false);
        }
        if (PortOpen() != old)
            raiseOnPortOpenChanged();
    } catch (const Automation::Error& error) {
        ErrorTextProvider::RaiseAgain(error, "SerPort:OpenPort Property");
    }
}

// What is still queued may drain for a while; the kernel's queue announces
// no event, so it is looked at between short waits. (A line that went down
// has nothing queued.)
void SerPort::drainBeforeClose() {
    auto timer = Automation::New<Tickard::Timer>();
    timer->Reset();
    // limit can only shrink from DrainLimitMs, and WaitUntil itself also gives up after
    // DrainLimitMs.
    int32_t limit = DrainLimitMs;
    Platform::StopQuestion stop;
    Platform::WaitUntil(
        [&] {
            // Once the run is stopped, at 300 ms elapsed with OutBufferMs 200 the limit becomes
            // 500 plus StoppedDrainMs unless it is already lower; min keeps later asks from
            // extending it, and the sum is done in 64 bits.
            if (stop.Ask())
                limit = static_cast<int32_t>(std::min<int64_t>(
                    limit, int64_t{timer->Elapsed()} + wrapper()->OutBufferMs() + StoppedDrainMs));
            // The wait ends as soon as the output buffer is empty or the current limit has passed.
            return wrapper()->OutBufferCount() == 0 || timer->Elapsed() > limit;
        },
        DrainLimitMs);
}

void SerPort::raiseLinkDownError(const std::string& source) {
    // Raises only when the control reports a line-down text, as DeviceNotOpen with that text and a
    // full stop; with the line up it does nothing.
    if (std::string down = wrapper()->LineDownText(); !down.empty())
        Automation::raise(Platform::Serial::SaxComm8Error::DeviceNotOpen, source, down + ".");
}

std::string SerPort::lostLinkText(const Automation::Error& error) {
    // Only InvalidPortNumber gets the explanatory text; any other error gives an empty string.
    if (error.Number() != Platform::Serial::SaxComm8Error::InvalidPortNumber)
        return {};
    // The control says why: the device's name and the system's reason.
    const std::string& said = error.Description();
    // Everything from the first " (" on is carried over, so a description "COM3 (gone)" adds "
    // (gone)"; without it nothing is added.
    const size_t why = said.find(" (");
    return "The serial line COM" + std::to_string(wrapper()->CommPort()) + " went away after it had worked" +
           (why == std::string::npos ? std::string() : said.substr(why)) +
           ": its USB serial adapter was unplugged, or its device was removed. Check that the printer is "
           "switched on and that its cable and adapter are plugged in, then install again.";
}

Automation::ByteArray SerPort::Received() {
    try {
        return wrapper()->InputByte();
    } catch (const Automation::Error& error) {
        ErrorTextProvider::RaiseAgain(error, "SerPort:Received Property Get");
    }
}

void SerPort::Destroy() {
    if (!wrapper_)
        return;
    // Shutdown is cleared again after the close, so the wrapper handed back to the client below is
    // not left shut down.
    wrapper_->setShutdown(true);
    if (wrapper_->PortOpen())
        wrapper_->setPortOpen(false);
    wrapper_->setShutdown(false);
    wrapper_->ClientRemove(self<SerPort>());
}

void SerPort::ProcessEvents() {
    // Without a wrapper it still blocks for IdlePumpMs, so a caller's loop does not spin.
    if (wrapper_)
        wrapper_->ProcessEvents();
    else
        Platform::WaitForEvents(IdlePumpMs);
}

void SerPort::Receive() {
    // OnReceive is raised only when bytes wait in the input buffer.
    if (wrapper()->InBufferCount() != 0)
        raiseOnReceive();
}

void SerPort::Send(const std::string& Expression, const Ref<Gaugely::Progress>& Progress,
                   int32_t lStallLimitMs) {
    // A line that went down fails the send with its own error, below.
    if (!wrapper()->PortOpen())
        ErrorTextProvider::RaiseLibraryError(102, "SerPort:Send method");
    // Error 121 while the control is Busy, checked like 102 before anything is queued.
    if (Busy())
        ErrorTextProvider::RaiseLibraryError(121, "SerPort:Send method");
    // An abort left from before this send does not cut it short.
    stop_.setAbort(false);
    try {
        // A zero or negative lStallLimitMs takes PortBase's StallLimitMs of 30000 ms.
        sendLoop(Expression, Progress, stallLimit(lStallLimitMs));
    } catch (const Automation::Error& error) {
        ErrorTextProvider::RaiseAgain(error, "SerPort:Send method");
    }
    // An Abort ends the loop without error; here it is cleared and becomes error 113.
    if (stop_.Abort()) {
        stop_.setAbort(false);
        ErrorTextProvider::RaiseLibraryError(113, "SerPort:Send Method");
    }
}

void SerPort::sendLoop(const std::string& text, const Ref<Gaugely::Progress>& progress,
                       int32_t stallLimitMs) {
    const size_t total = text.size();
    if (progress) {
        progress->setSubTopValue(static_cast<int32_t>(total));
        progress->setSubValue(0);
    }
    size_t position = 0;
    auto stall = Automation::New<Tickard::Timer>();
    stall->Reset();
    for (;;) {
        if (stop_.Abort())
            return;
        int32_t size = wrapper()->OutBufferSize();
        // Ten bytes are held back: with OutBufferSize 16384 and 13000 queued, free is 3374, above
        // a fifth (3276.8), so a chunk goes out; with 13200 queued, free is 3174 and the pass only
        // checks the stall timer.
        int32_t free = size - wrapper()->OutBufferCount() - 10;
        if (free > size / 5.0) {
            // The last chunk is only what remains, so 2000 remaining characters with 16374 free
            // send 2000.
            size_t chunk = std::min(total - position, static_cast<size_t>(free));
            wrapper()->setOutput(Automation::Variant(std::string_view(text).substr(position, chunk)));
            position += chunk;
            // The timer restarts with each chunk handed over, so stallLimitMs counts only time in
            // which the buffer had too little room.
            stall->Reset();
            if (progress)
                progress->setSubValue(static_cast<int32_t>(position));
        } else if (stall->Elapsed() > stallLimitMs) {
            // The line has not moved for a long time (held by its handshake).
            ErrorTextProvider::RaiseLibraryError(120, {});
        }
        if (stop_.Ask(progress))
            return;
        // Once every character is queued, awaitSent waits for them to leave before the send
        // returns.
        if (position >= total)
            return awaitSent(progress);
        pumpParent();
    }
}

// A line that goes down (an adapter pulled out) while the last block is on
// its way drops it, and the output then reads empty as if it had left. So the
// send waits for its bytes to leave, as long as a close waits for them (what
// the line holds longer is left to drain, as a close leaves it), and then
// asks the line: the caller hears the line's error, not a reply time-out.
void SerPort::awaitSent(const Ref<Gaugely::Progress>& progress) {
    auto timer = Automation::New<Tickard::Timer>();
    timer->Reset();
    // The wait gives up at DrainLimitMs without error, and a stop returns at once, skipping the
    // empty write below.
    while (wrapper()->OutBufferCount() != 0 && timer->Elapsed() <= DrainLimitMs) {
        pumpParent();
        if (stop_.Ask(progress))
            return;
    }
    // Output of nothing fails on a line that is down, with the line's error.
    wrapper()->setOutput(Automation::Variant(std::string()));
}

} // namespace Tethra
