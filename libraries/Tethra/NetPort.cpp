/*
 * Implements a TCP printer port on top of a NetCommWrapper that create() makes, owns and joins as
 * a client. The host and port can be set only while the link is closed, and each real change
 * raises AfterConnectionChanged. Opening and sending both rest on readyToSend_. The wrapper's
 * ReadyToSend callback sets it. openLink clears it before connecting and then waits for it. A send
 * that meets WouldBlock clears it and waits in waitForRoom. Each public member re-raises a failure
 * with its own source text, so the caller sees which property or method failed.
 */
#include "Tethra/NetPort.h"

#include "Tethra/Connection.h"
#include "Tickard/Timer.h"
#include "automation/InterfaceTable.h"
#include "automation/Runtime.h"
#include "errors/ErrorTextProvider.h"
#include "messages/MessagePump.h"
#include "tcp/TcpControl.h"

namespace Tethra {

using Automation::Ref;
using Platform::ErrorTextProvider;
namespace TcpControlError = Platform::Tcp::TcpControlError;

namespace {

// How long closeLink lets queued data go out with Linger on before it drops the link at once.
constexpr int32_t CloseLimitMs = 2000;
constexpr int32_t RetryWaitMs = 500;
constexpr int32_t IdlePumpMs = 10;

} // namespace

NetPort::NetPort() : PortBase("NetPort", PortSettings::UnknownSetting::Stop) {}

Ref<NetPort> NetPort::create() {
    auto port = Automation::New<NetPort>();
    // own_ keeps the wrapper this port made alive, while wrapper_ is the one in use, which
    // setNetComm can replace.
    port->own_ = Automation::New<NetCommWrapper>();
    port->wrapper_ = port->own_;
    port->own_->ClientAdd(port);
    port->own_->setRemoteHost(NetCommWrapper::DefaultRemoteHost);
    port->own_->setRemotePort(NetCommWrapper::DefaultRemotePort);
    port->own_->setLinger(false);
    port->own_->setInBufferSize(16384);
    port->own_->setOutBufferSize(16384);
    return port;
}

const Automation::InterfaceTable* NetPort::interfaceTable(std::string_view interfaceName) const {
    // Built once, on the first call, and shared by every NetPort.
    static const Automation::InterfaceTable table =
        Automation::InterfaceBuilder<NetPort>("_NetPort")
            .property("RemoteHost", &NetPort::RemoteHost, &NetPort::setRemoteHost)
            .property("RemotePort", &NetPort::RemotePort, &NetPort::setRemotePort)
            .method("Busy")
            .build();
    return Automation::selectInterface(interfaceName, &table);
}

void NetPort::waitParent(int32_t ms) {
    // Waits through the parent Connection when there is one; otherwise the wait lasts the full ms,
    // as the predicate never returns true.
    if (auto parent = Parent())
        parent->Wait(ms, true);
    else
        Platform::WaitUntil([] { return false; }, ms);
}

void NetPort::setRemoteHost(const std::string& NewValue) {
    // Library error 112 refuses a change while the link is open; it is raised before the try, so
    // it keeps this source.
    if (PortOpen())
        ErrorTextProvider::RaiseLibraryError(112, "NetPort:RemoteHost Property Let");
    try {
        // Compared before the set, so AfterConnectionChanged fires only for a host that differs,
        // although the wrapper is written every time.
        bool changed = NewValue != wrapper()->RemoteHost();
        wrapper()->setRemoteHost(NewValue);
        if (changed)
            raiseAfterConnectionChanged();
    } catch (const Automation::Error& error) {
        ErrorTextProvider::RaiseAgain(error, "NetPort:RemoteHost Property Let");
    }
}

std::string NetPort::RemotePort() {
    try {
        return std::to_string(wrapper()->RemotePort());
    } catch (const Automation::Error& error) {
        ErrorTextProvider::RaiseAgain(error, "NetPort:RemotePort Property Get");
    }
}

void NetPort::setRemotePort(const std::string& NewValue) {
    if (PortOpen())
        ErrorTextProvider::RaiseLibraryError(112, "NetPort:RemotePort Property Let");
    try {
        // The comparison is made on decimal text, so "9100" against port 9100 is no change.
        bool changed = NewValue != std::to_string(wrapper()->RemotePort());
        // Every TCP port is a valid value, 32768 to 65535 included.
        int32_t number = Automation::toLong(Automation::textToDouble(NewValue));
        if (number < 1 || number > 65535)
            Automation::raise(Automation::RuntimeError::Overflow, {},
                              "Overflow: " + NewValue + " is no port number (1 to 65535)");
        wrapper()->setRemotePort(number);
        if (changed)
            raiseAfterConnectionChanged();
    } catch (const Automation::Error& error) {
        ErrorTextProvider::RaiseAgain(error, "NetPort:RemotePort Property Let");
    }
}

std::string NetPort::ConnectString() {
    // With host "printer1" and port 9100 this gives "LAN:printer1:9100".
    return "LAN:" + RemoteHost() + ":" + RemotePort();
}

void NetPort::setPortOpen(bool value) {
    // Library error 121 refuses to open or close while the wrapper reports Busy.
    if (Busy())
        ErrorTextProvider::RaiseLibraryError(121, "NetPort:PortOpen property Let");
    try {
        bool old = wrapper()->Connected();
        if (value == old)
            return;
        if (value)
            openLink();
        else
            closeLink();
        // The event fires only when the link's state, read back from the wrapper after the open or
        // close, really changed.
        if (wrapper()->Connected() != old)
            raiseOnPortOpenChanged();
    } catch (const Automation::Error& error) {
        ErrorTextProvider::RaiseAgain(error, "NetPort:PortOpen property Let");
    }
}

void NetPort::openLink() {
    // Cleared before connecting, so that only a ReadyToSend from this connection ends the wait
    // below.
    readyToSend_ = false;
    wrapper()->setConnected(true);
    auto timer = Automation::New<Tickard::Timer>();
    timer->Reset();
    // The port's Abort belongs to its sends: the open hears the run's stop.
    Platform::StopQuestion stop;
    do {
        pumpParent();
        const bool stopped = stop.Ask();
        // After ReadyLimitMs with no ReadyToSend, or once the run is stopped, the half-open link
        // is dropped at once with Linger off, and Linger is turned back on before the error.
        if (stopped || timer->Elapsed() > ReadyLimitMs) {
            wrapper()->setLinger(false);
            wrapper()->setConnected(false);
            wrapper()->setLinger(true);
            ErrorTextProvider::RaiseLibraryError(stopped ? 113 : 120, {});
        }
    } while (!readyToSend_);
}

std::string NetPort::lostLinkText(const Automation::Error& error) {
    if (error.Number() != 107)
        return {};
    return "The printer at " + RemoteHost() + ", port " + RemotePort() +
           ", went away after it had been reached: it was switched off or restarted, or its network "
           "connection was lost. Check that the printer is switched on and connected to the network, then "
           "install again.";
}

void NetPort::closeLink() {
    // With Linger on, what is queued still goes out before the FIN.
    wrapper()->setLinger(true);
    // Disconnecting returns before the link is down, so the loop pumps events until the wrapper
    // reports it closed.
    wrapper()->setConnected(false);
    auto timer = Automation::New<Tickard::Timer>();
    timer->Reset();
    do {
        pumpParent();
        // Past CloseLimitMs the link is dropped at once with Linger off, and this repeats on each
        // pass until Connected reads false.
        if (timer->Elapsed() > CloseLimitMs) {
            wrapper()->setLinger(false);
            wrapper()->setConnected(false);
            wrapper()->setLinger(true);
        }
    } while (wrapper()->Connected());
}

Automation::ByteArray NetPort::Received() {
    try {
        return wrapper()->InputByte();
    } catch (const Automation::Error& error) {
        ErrorTextProvider::RaiseAgain(error, "NetPort:Received Property Get");
    }
}

void NetPort::Destroy() {
    if (!wrapper_)
        return;
    // With Linger off the close does not wait for queued data; the port then leaves the wrapper's
    // client stack.
    wrapper_->setLinger(false);
    if (wrapper_->Connected())
        wrapper_->setConnected(false);
    wrapper_->ClientRemove(self<NetPort>());
}

void NetPort::ProcessEvents() {
    if (wrapper_)
        wrapper_->ProcessEvents();
    else
        Platform::WaitForEvents(IdlePumpMs);
}

void NetPort::Receive() {
    if (wrapper()->InBufferCount() != 0)
        raiseOnReceive();
}

void NetPort::Send(const std::string& Expression, const Ref<Gaugely::Progress>& Progress,
                   int32_t lStallLimitMs) {
    // Error 102 when the link is closed and 121 while the wrapper is Busy, both before any data
    // goes out.
    if (!PortOpen())
        ErrorTextProvider::RaiseLibraryError(102, "NetPort:Send method");
    if (Busy())
        ErrorTextProvider::RaiseLibraryError(121, "NetPort:Send method");
    // An abort left from before this send does not cut it short.
    stop_.setAbort(false);
    try {
        // A zero or negative lStallLimitMs takes PortBase's StallLimitMs of 30000 ms.
        sendLoop(Expression, Progress, stallLimit(lStallLimitMs));
    } catch (const Automation::Error& error) {
        ErrorTextProvider::RaiseAgain(error, "NetPort:Send Method");
    }
    // An Abort ends the loop quietly; here it is cleared and turned into error 113.
    if (stop_.Abort()) {
        stop_.setAbort(false);
        ErrorTextProvider::RaiseLibraryError(113, "NetPort:Send Method");
    }
}

void NetPort::sendLoop(const std::string& text, const Ref<Gaugely::Progress>& progress,
                       int32_t stallLimitMs) {
    const size_t total = text.size();
    if (progress) {
        progress->setSubTopValue(static_cast<int32_t>(total));
        progress->setSubValue(0);
    }
    size_t position = 0;
    for (;;) {
        if (stop_.Abort())
            return;
        try {
            // Each pass offers at most SliceSize characters from position on, and BytesSent says
            // how many the control took; if all are taken, 25000 characters go in slices of 10240,
            // 10240 and 4520.
            wrapper()->setDataToSend(Automation::Variant(std::string_view(text).substr(position, SliceSize)));
            position += static_cast<size_t>(wrapper()->BytesSent());
        } catch (const Automation::Error& error) {
            // WouldBlock means the control is full; clearing readyToSend_ lets waitForRoom wait
            // for the next ReadyToSend, and only a call that took nothing waits.
            if (error.Number() == TcpControlError::WouldBlock) {
                readyToSend_ = false;
                if (wrapper()->BytesSent() == 0)
                    waitForRoom(position, progress, stallLimitMs);
            } else if (error.Number() == TcpControlError::NotConnected && wrapper()->Connected()) {
                // The link is closing: tried again after a while, unless stopped.
                waitParent(RetryWaitMs);
                if (stop_.Ask(progress))
                    return;
                continue;
            } else {
                // Any other error, or NotConnected once the wrapper reports the link down, leaves
                // the loop and reaches Send, which re-raises it with its source.
                throw; // the link is gone, or another failure
            }
        }
        if (progress)
            progress->setSubValue(static_cast<int32_t>(position));
        // The loop ends once the last character is taken or a stop is asked; otherwise events are
        // pumped before the next slice.
        if (stop_.Ask(progress) || position >= total)
            return;
        pumpParent();
    }
}

// Until the control has room again, the send is stopped, or the link is gone;
// a printer that takes nothing more for the stall limit fails the send.
void NetPort::waitForRoom(size_t position, const Ref<Gaugely::Progress>& progress, int32_t stallLimitMs) {
    // The timer starts when the control is found full, so the limit counts only time in which
    // nothing was accepted.
    auto stall = Automation::New<Tickard::Timer>();
    stall->Reset();
    do {
        pumpParent();
        if (progress)
            progress->setSubValue(static_cast<int32_t>(position));
        if (stop_.Ask(progress))
            return;
        // Error 120 once stallLimitMs passes with no ReadyToSend; the wait also ends without error
        // when the wrapper reports the link down.
        if (stall->Elapsed() > stallLimitMs)
            ErrorTextProvider::RaiseLibraryError(120, {});
    } while (!readyToSend_ && wrapper()->Connected());
}

} // namespace Tethra
