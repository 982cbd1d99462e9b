/*
 * Implements the Connection object that owns one port at a time. It holds that port twice: port_
 * as the generic object and iport_ as its IPort interface, and the two are set and cleared
 * together. Setting PortType saves the current port's ObjectData into settings_ and destroys that
 * port. It then creates the new port, parents it to the connection and loads any saved entry for
 * its class. Opens are counted so the port opens on the first and closes on the last, and busy_
 * (set while events are pumped) makes Send and PortType changes fail with 121.
 */
#include "Tethra/Connection.h"

#include <algorithm>

#include "Tethra/Enums.h"
#include "Tethra/NetPort.h"
#include "Tethra/SerPort.h"
#include "Tethra/modClassIDGenerator.h"
#include "Tickard/Timer.h"
#include "automation/IgnoreError.h"
#include "errors/ErrorTextProvider.h"
#include "messages/MessagePump.h"
#include "messages/StopQuestion.h"

namespace Tethra {

using Automation::Ref;
using Platform::ErrorTextProvider;

Connection::Connection() : instanceId_(modClassIDGenerator::NextInstanceID("Connection")) {}

Connection::~Connection() {
    // The port's Destroy does not pump here: the link is down or goes down at once.
    if (iport_) {
        // A failing Destroy is swallowed so the destructor never throws; the references are
        // released either way.
        try {
            iport_->Destroy();
        } catch (const Automation::Error&) {
            // The port goes anyway.
        }
    }
    iport_.reset();
    port_.reset();
    settings_.clear();
}

std::string Connection::portClassName(const Ref<Automation::Object>& port) {
    if (port.as<SerPort>())
        return "SerPort";
    if (port.as<NetPort>())
        return "NetPort";
    return "Nothing";
}

int32_t Connection::PortType() const {
    if (port_.as<SerPort>())
        return static_cast<int32_t>(enumPortTypes::SerialPort);
    if (port_.as<NetPort>())
        return static_cast<int32_t>(enumPortTypes::NetWorkPort);
    return static_cast<int32_t>(enumPortTypes::NoPort);
}

Ref<Proptree::Properties> Connection::Properties() {
    return iport_->Properties();
}

Automation::ByteArray Connection::ReceiveB() {
    return iport_->Received();
}

// Each byte becomes one char; any Automation::Error from the port yields the empty text instead of
// propagating.
std::string Connection::Receive() {
    try {
        Automation::ByteArray bytes = ReceiveB();
        return std::string(bytes.begin(), bytes.end());
    } catch (const Automation::Error&) {
        return {};
    }
}

void Connection::ProcessEvents() {
    IPort& port = *iport_;
    // The previous flag is restored rather than cleared, so a nested ProcessEvents from inside a
    // handler leaves Busy True for the outer pump, on success and on throw alike.
    bool noted = busy_;
    busy_ = true;
    try {
        port.ProcessEvents();
    } catch (...) {
        busy_ = noted;
        throw;
    }
    busy_ = noted;
}

// Sleep example: waiting 100 ms with 95 elapsed sleeps clamp(6, 1, 10) = 6 ms; with 0 elapsed it
// sleeps 10 ms; once elapsed passes the limit it sleeps 1 ms. The loop test runs after the body,
// so a wait of 0 still makes one pass.
void Connection::Wait(const int32_t& lWaitForMilliSecs, bool AllowEvents) {
    auto timer = Automation::New<Tickard::Timer>();
    timer->Reset();
    Platform::StopQuestion stop;
    do {
        // Each pass blocks for a moment instead of spinning: the port's pump
        // waits for an event, a wait without events sleeps.
        if (AllowEvents)
            ProcessEvents();
        else
            Platform::SleepWithoutEvents(std::clamp(lWaitForMilliSecs - timer->Elapsed() + 1, 1, 10));
        // The run's stop ends the wait: what follows it hears the stop.
    } while (timer->Elapsed() <= lWaitForMilliSecs && !stop.Ask());
}

std::string Connection::ObjectData() {
    try {
        std::string className = portClassName(port_);
        // Without a port, the entry is ensured under "NoPort", although portClassName returns
        // "Nothing"; only a live port's current ObjectData is stored over its saved entry.
        settings_.ensure(PortType(), iport_ ? className : "NoPort");
        settings_.describePort(PortType(), className);
        if (iport_)
            settings_.store(className, iport_->ObjectData());
        return settings_.text();
    } catch (const Automation::Error& error) {
        ErrorTextProvider::RaiseAgain(error, "Connection:ObjectData Property Get");
    }
}

void Connection::setObjectData(const std::string& value) {
    try {
        settings_.load(value);
        // setPortType returns at once for the current type, so a loaded entry for the port already
        // in place is not applied to it.
        if (auto type = settings_.storedPortType())
            setPortType(*type);
    } catch (const Automation::Error& error) {
        ErrorTextProvider::RaiseAgain(error, "Connection:ObjectData Property Let");
    }
}

void Connection::setPortType(const int32_t& NewValue) {
    // Checked before anything else: a port change requested from a handler running inside
    // ProcessEvents fails with 121.
    if (busy_)
        ErrorTextProvider::RaiseLibraryError(121, "Connection:PortType property Let");
    if (NewValue == PortType())
        return;
    try {
        // A DummyPort offers no port interface: refused before the current port is touched.
        if (NewValue == static_cast<int32_t>(enumPortTypes::DummyPort))
            Automation::raise(Automation::RuntimeError::TypeMismatch, {},
                              "Type mismatch: port type 9 has no usable port");
        auto self = this->self<Connection>();
        if (port_) {
            bool cancel = false;
            // Handlers may veto the change; asked only when a port exists, and a veto skips
            // AfterConnectionChanged too.
            BeforeConnectionDestroy.raise(self, cancel);
            if (cancel)
                return;
        }
        // Other values switch nothing, yet AfterConnectionChanged is still raised.
        if (NewValue == static_cast<int32_t>(enumPortTypes::NoPort) ||
            NewValue == static_cast<int32_t>(enumPortTypes::SerialPort) ||
            NewValue == static_cast<int32_t>(enumPortTypes::NetWorkPort))
            switchPort(NewValue);
        AfterConnectionChanged.raise(self);
    } catch (const Automation::Error& error) {
        ErrorTextProvider::RaiseAgain(error, "Connection:PortType Property Let");
    }
}

void Connection::switchPort(int32_t type) {
    // Sets switching_ for the whole switch and clears it even on throw, so ports calling
    // RaiseAfterConnectionChanged meanwhile are silent.
    struct Switching {
        bool& flag;
        explicit Switching(bool& f) : flag(f) { flag = true; }
        ~Switching() { flag = false; }
    } switching(switching_);

    // The remembered link belongs to the old port; clearing it stops setPortOpen treating a new
    // port's failure as a lost link.
    openedLink_.clear();
    if (iport_) {
        std::string className = portClassName(port_);
        settings_.ensure(PortType(), className);
        // Saved before Destroy so switching back to this type restores these settings.
        settings_.store(className, iport_->ObjectData());
        iport_->Destroy();
        iport_.reset();
        port_.reset();
    }
    Ref<IPort> port;
    if (type == static_cast<int32_t>(enumPortTypes::SerialPort))
        port = SerPort::create();
    else if (type == static_cast<int32_t>(enumPortTypes::NetWorkPort))
        port = NetPort::create();
    if (!port)
        return;
    port_ = port.as<Automation::Object>();
    iport_ = port;
    // Parent is set before setObjectData, so the port can reach its connection while loading.
    port->setParent(self<Connection>());
    settings_.ensure(PortType(), portClassName(port_));
    if (auto entry = settings_.entryFor(portClassName(port_)))
        port->setObjectData(*entry);
}

std::string Connection::ConnectString() {
    try {
        return iport_->ConnectString();
    } catch (const Automation::Error& error) {
        ErrorTextProvider::RaiseAgain(error, "Connection:ConnectString Property Get");
    }
}

bool Connection::PortOpen() {
    if (!iport_)
        return false;
    try {
        return iport_->PortOpen();
    } catch (const Automation::Error& error) {
        ErrorTextProvider::RaiseAgain(error, "Connection:PortOpen Property Get");
    }
}

void Connection::setPortOpen(bool value) {
    IPort& port = *iport_;
    // Count example: two opens give 2; one close gives 1 and the port stays open; the second close
    // gives 0 and closes it. If the link dropped while counted, the count restarts from 0.
    if (openCount_ >= 1 && !port.PortOpen())
        openCount_ = 0; // the link was closed behind the count's back
    try {
        // firstOpen_ is never reset here, so OnFirstTimeOpen fires at most once per Connection,
        // and only when opening a closed port.
        if (value && !port.PortOpen() && !firstOpen_) {
            firstOpen_ = true;
            OnFirstTimeOpen.raise(self<Connection>());
        }
    } catch (const Automation::Error&) {
        // A handler's failure does not stop the open.
    }
    int32_t noted = openCount_;
    openCount_ = value ? noted + 1 : std::max(0, noted - 1);
    const char* source = "Connection:PortOpen Property Let";
    // Whether the link to open is the one that was open before, unchanged.
    bool again = false;
    if (value && !openedLink_.empty())
        Automation::ignoreError([&] { again = port.ConnectString() == openedLink_; });
    try {
        bool wanted = openCount_ != 0;
        // A close reaches a port whose link went down too: a serial line
        // that did holds its device until it is closed.
        if (port.PortOpen() != wanted || !wanted) {
            port.setPortOpen(wanted);
            if (wanted)
                Automation::ignoreError([&] { openedLink_ = port.ConnectString(); });
        }
    } catch (const Automation::Error& error) {
        // A failed open or close leaves the count as it was before this call.
        openCount_ = noted;
        if (again)
            if (std::string lost = port.lostLinkText(error); !lost.empty())
                Automation::raise(error.Number(), source, lost);
        ErrorTextProvider::RaiseAgain(error, source);
    }
}

void Connection::raiseLinkLost(const std::string& source) {
    if (iport_)
        iport_->raiseLinkDownError(source);
    // Reached only if the port's raiseLinkDownError returned without raising.
    ErrorTextProvider::RaiseLibraryError(108, source);
}

bool Connection::IsLinkLost(const Automation::Error& error) {
    return error.Number() == 108 || error.Number() == Platform::Serial::SaxComm8Error::DeviceNotOpen;
}

void Connection::Send(const std::string& Expression, const Ref<Gaugely::Progress>& Progress,
                      int32_t lStallLimitMs) {
    // Same busy guard as setPortType: no send while events are being pumped.
    if (busy_)
        ErrorTextProvider::RaiseLibraryError(121, "Connection:Send method");
    try {
        iport_->Send(Expression, Progress, lStallLimitMs);
    } catch (const Automation::Error& error) {
        ErrorTextProvider::RaiseAgain(error, "Connection:Send Method");
    }
}

void Connection::RaiseAfterConnectionChanged() {
    if (!switching_)
        AfterConnectionChanged.raise(self<Connection>());
}

void Connection::RaiseOnPortOpenChanged() {
    bool open = iport_->PortOpen();
    // Holds a reference so a handler that releases the connection cannot destroy it mid-raise.
    auto keep = self<Connection>();
    OnPortOpenChanged.raise(open);
}

void Connection::RaiseOnReceive() {
    auto keep = self<Connection>();
    OnReceive.raise();
}

} // namespace Tethra
