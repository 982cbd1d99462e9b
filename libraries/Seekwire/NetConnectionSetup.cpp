/*
 * Holds one network printer's connection settings and checks whether the printer can be reached at
 * once over TCP. CheckImmediadtemode reads the printer's standard channel and system status
 * through HBFind, and sends a hello through tcpCommand only when both allow it. tcpCommand
 * registers this object as the wrapper's client and points netComm_ and received_ at the open
 * exchange. Receive collects the input bytes until both are cleared at the end.
 */
#include "Seekwire/NetConnectionSetup.h"

#include "Beaconet/BeaconetEnums.h"
#include "Beaconet/HBFind.h"
#include "Seekwire/Probes.h"
#include "Tethra/Connection.h"
#include "Tethra/Enums.h"
#include "Tethra/Global.h"
#include "Tickard/Timer.h"
#include "automation/IgnoreError.h"
#include "automation/InterfaceTable.h"
#include "automation/Runtime.h"

namespace Seekwire {

using Automation::Ref;
using Automation::Variant;

// The table is built once on the first call and shared by every instance; selectInterface picks it
// by interfaceName.
const Automation::InterfaceTable* NetConnectionSetup::interfaceTable(std::string_view interfaceName) const {
    using N = NetConnectionSetup;
    static const Automation::InterfaceTable table =
        Automation::InterfaceBuilder<N>("_NetConnectionSetup")
            .method("CheckImmediadtemode")
            .property("SysStatus", &N::SysStatus, &N::setSysStatus)
            .property("PrinterName", &N::PrinterName, &N::setPrinterName)
            .property("IPAddress", &N::IPAddress, &N::setIPAddress)
            .property("IPPort", &N::IPPort, &N::setIPPort)
            .property("RevTelnetOptionEnabled", &N::RevTelnetOptionEnabled, &N::setRevTelnetOptionEnabled)
            .property("StdIO", &N::StdIO, &N::setStdIO)
            .property("LinebreakType", &N::LinebreakType, &N::setLinebreakType)
            .property("Timing", &N::Timing, &N::setTiming)
            .property("ImmediateMode", &N::ImmediateMode, &N::setImmediateMode)
            // The key names the setup in its collection, not a setting to save.
            .property("Key", [](N& setup) { return setup.Key(); }, {.nonBrowsable = true})
            .build();
    return Automation::selectInterface(interfaceName, &table);
}

void NetConnectionSetup::setSysStatus(const std::string& value) {
    // Text that is not a number is stored as given and leaves immediateMode_ untouched.
    if (!Automation::isNumeric(value)) {
        sysStatus_ = value;
        return;
    }
    static const char* const Names[] = {"Unknown", "Other",   "Running", "Idle",
                                        "Warning", "Testing", "Down",    "Setup"};
    const int32_t number = Variant(value).toLong();
    // A number from SS_Unknown to SS_Setup picks its name from Names at number - 1; any other
    // number gives "Unknown".
    sysStatus_ =
        number >= Beaconet::SS_Unknown && number <= Beaconet::SS_Setup ? Names[number - 1] : "Unknown";
    // Immediate mode is first granted only for an idle printer, and CheckImmediadtemode then
    // confirms it.
    immediateMode_ = number == Beaconet::SS_Idle;
}

void NetConnectionSetup::CheckImmediadtemode(const std::string& Community) {
    Ref<Beaconet::HBFind> finder;
    Variant value;
    // Every step is guarded on its own, so a failed reading skips only that step and the fields
    // keep what they held.
    Automation::ignoreError([&] {
        finder = Automation::New<Beaconet::HBFind>();
        finder->setCommunity(Community);
    });
    Automation::ignoreError(
        [&] { value = finder->GetValue(ipAddress_, Beaconet::OI_bcpRubCommStdIOSetting, ValueTimeoutMs); });
    Automation::ignoreError([&] { stdio_ = value.toLong(); });
    Automation::ignoreError(
        [&] { value = finder->GetValue(ipAddress_, Beaconet::OI_bcpSysStatus, ValueTimeoutMs); });
    Automation::ignoreError([&] { setSysStatus(value.toString()); });
    // The finder is released before the TCP connection opens.
    finder.reset();
    // The printer's standard channel must be the network one (net1: is 5;
    // 0 and 100 are reported too) for it to hear a hello over TCP.
    if (immediateMode_ && stdio_ % Tethra::Stdio_NET1 == 0) {
        immediateMode_ = false;
        immediateMode_ = tcpHello();
    } else {
        immediateMode_ = false;
    }
}

bool NetConnectionSetup::tcpHello() {
    // The answer itself, SOH "Hello" STX: an echo of the probe holds "Hello" too.
    Ref<Brindle::FifoBuf> answer = tcpCommand(Probes::hello(true), {});
    // With an empty end marker, tcpCommand waits the whole ProbeTimeoutMs. A null result, which
    // comes from an error, counts as no answer.
    return answer && answer->FindStr(1, Probes::HelloAnswer) > 0;
}

Ref<Brindle::FifoBuf> NetConnectionSetup::tcpCommand(const std::string& commandText,
                                                     std::string_view endMarker) {
    // keep holds a reference to this object for as long as it is registered as the wrapper's
    // client.
    auto keep = self<NetConnectionSetup>();
    Ref<Tethra::Connection> connection;
    Ref<Tethra::NetCommWrapper> wrapper;
    Ref<Brindle::FifoBuf> result;
    try {
        connection = Automation::New<Tethra::Connection>();
        connection->setPortType(static_cast<int32_t>(Tethra::enumPortTypes::NetWorkPort));
        wrapper = connection->PortObject().as<Tethra::INetCommClient>()->NetComm();
        wrapper->ClientAdd(keep.as<Tethra::INetCommClient>());
        netComm_ = wrapper;
        wrapper->setRemoteHost(ipAddress_);
        wrapper->setRemotePort(Variant(ipPort_).toLong());
        wrapper->setConnected(true);
        // A fresh buffer for each command, so Receive stores only this exchange's bytes.
        received_ = Automation::New<Brindle::FifoBuf>();
        wrapper->setDataToSend(Variant(commandText));
        auto timer = Automation::New<Tickard::Timer>();
        // Events are pumped until the end marker appears or ProbeTimeoutMs passes; an empty marker
        // never ends the loop early.
        do {
            wrapper->ProcessEvents();
            if (!endMarker.empty() && received_->FindStr(1, endMarker) > 0)
                break;
        } while (timer->Elapsed() <= ProbeTimeoutMs);
        // result is set only when no error was raised, so after an error the function returns
        // null.
        result = received_;
    } catch (const Automation::Error&) {
    }
    // Teardown runs whether or not the exchange failed, and each call is guarded so one failure
    // does not stop the rest.
    if (wrapper) {
        Automation::ignoreError([&] { wrapper->setConnected(false); });
        Automation::ignoreError([&] { wrapper->ClientRemove(keep.as<Tethra::INetCommClient>()); });
    }
    // Clearing netComm_ and received_ makes any later Receive do nothing, while result still holds
    // the buffer.
    netComm_.reset();
    received_.reset();
    wrapper.reset();
    if (connection)
        Automation::ignoreError([&] { Tethra::Global::TeardownConnectionObj(connection); });
    return result;
}

void NetConnectionSetup::Receive() {
    if (netComm_ && received_) {
        Automation::ByteArray bytes = netComm_->InputByte();
        received_->Add(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
}

} // namespace Seekwire
