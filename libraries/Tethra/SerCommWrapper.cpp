/*
 * Builds the serial control with fixed defaults and routes each of its events to the client on top
 * of the stack. On destruction it detaches the clients and the event routes before it closes and
 * shuts down the control. ClientAdd detaches the client below before pushing the new one, and
 * ClientRemove hands the wrapper back to the client that becomes the top. The input getters set
 * the control's input mode before each read.
 */
#include "Tethra/SerCommWrapper.h"

#include <utility>

#include "automation/IgnoreError.h"
#include "automation/Runtime.h"
#include "messages/MessagePump.h"
#include "serial/SerialEnums.h"

namespace Tethra {

using Automation::Ref;
using Platform::Serial::SaxComm8;

namespace {

constexpr int32_t PumpMs = 10;

} // namespace

SerCommWrapper::SerCommWrapper() {
    createComm();
}

void SerCommWrapper::createComm() {
    control_ = Automation::New<SaxComm8>();
    SaxComm8& c = *control_;
    // Each default is set inside ignoreError, so a value the control refuses stops neither the
    // other settings nor construction.
    Automation::ignoreError([&] { c.setRThreshold(1); });
    Automation::ignoreError([&] { c.setOutBufferSize(16384); });
    Automation::ignoreError([&] { c.setInBufferSize(16384); });
    Automation::ignoreError([&] { c.setDTREnable(true); });
    Automation::ignoreError([&] { c.setRTSEnable(true); });
    Automation::ignoreError([&] { c.setInputLen(0); });
    Automation::ignoreError([&] { c.setNullDiscard(false); });
    Automation::ignoreError([&] { c.setXferEscapeControl(false); });
    Automation::ignoreError([&] { c.setXferTimeout(0); });
    Automation::ignoreError([&] { c.setXferCRC32(true); });
    Automation::ignoreError([&] { c.setXferKeepPartial(false); });
    Automation::ignoreError([&] { c.setXferBlockSize(0); });
    Automation::ignoreError([&] { c.setXferWindow(0); });
    Automation::ignoreError([&] { c.setInputMode(1); });
    Automation::ignoreError([&] { c.setCommPort("Com1"); });
    Automation::ignoreError([&] { c.setSettings("115200,n,8,1"); });
    Automation::ignoreError([&] { c.setHandshaking(Platform::Serial::HandShake_Hardware); });

    const std::pair<Automation::Event<>*, void (ISerCommClient::*)()> routes[] = {
        {&c.Receive, &ISerCommClient::Receive},
        {&c.CTSChanged, &ISerCommClient::CTSChanged},
        {&c.DSRChanged, &ISerCommClient::DSRChanged},
        {&c.PrepareFile, &ISerCommClient::PrepareFile},
        {&c.StartFile, &ISerCommClient::StartFile},
        {&c.WaitForFile, &ISerCommClient::WaitForFile},
        {&c.TransferBlock, &ISerCommClient::TransferBlock},
        {&c.FinishFile, &ISerCommClient::FinishFile},
        {&c.AbortFile, &ISerCommClient::AbortFile},
        {&c.FinishFileTransfer, &ISerCommClient::FinishFileTransfer},
        {&c.AbortFileTransfer, &ISerCommClient::AbortFileTransfer},
    };
    // Each connection is kept in events_, so the route stays live as long as the wrapper.
    for (const auto& [event, callback] : routes)
        events_.push_back(event->connect([this, callback = callback] { forward(callback); }));
}

SerCommWrapper::~SerCommWrapper() {
    // Clients and event routes go first, so no event raised by the close below reaches a client.
    clients_.clear();
    events_.clear();
    // Closing and Shutdown end a running transfer at once, so nothing is left to wait for.
    Automation::ignoreError([&] {
        // Errors are ignored here, as a destructor must not throw.
        if (control_->PortOpen())
            control_->setPortOpen(false);
    });
    Automation::ignoreError([&] { control_->setShutdown(true); });
}

void SerCommWrapper::forward(void (ISerCommClient::*callback)()) {
    // Holds a reference to this wrapper while the callback runs, since the callback may remove its
    // client and drop the last other reference.
    auto keep = self<SerCommWrapper>();
    if (auto top = clients_.top())
        ((*top).*callback)();
}

Ref<ISerCommClient> SerCommWrapper::ClientAdd(const Ref<ISerCommClient>& SerCommClient) {
    // The callback runs on the client below, which loses its wrapper while the new client is on
    // top.
    clients_.push(SerCommClient, [](const Ref<ISerCommClient>& below) { below->setSerComm(nullptr); });
    return SerCommClient;
}

Ref<ISerCommClient> SerCommWrapper::ClientRemove(const Ref<ISerCommClient>& SerCommClient) {
    auto wrapper = self<SerCommWrapper>();
    return clients_.pop(SerCommClient, [&](const Ref<ISerCommClient>& top) { top->setSerComm(wrapper); });
}

int32_t SerCommWrapper::CommPort() const {
    std::string port = control()->CommPort();
    // A purely numeric name such as "7" gives 7; otherwise the number starts at the first digit,
    // so the default "Com1" gives 1.
    if (auto number = Automation::parseNumber(port))
        return Automation::toLong(*number);
    size_t digit = port.find_first_of("0123456789");
    if (digit == std::string::npos)
        return 0;
    return Automation::toLong(Automation::val(std::string_view(port).substr(digit)));
}

std::string SerCommWrapper::InputStr() {
    // Mode 0 reads text and mode 1 reads bytes; setting the mode on every read means neither
    // getter depends on the last one.
    control()->setInputMode(0);
    return control()->Input().toString();
}

Automation::ByteArray SerCommWrapper::InputByte() {
    control()->setInputMode(1);
    return control()->Input().toByteArray();
}

void SerCommWrapper::ProcessEvents() {
    Platform::WaitForEvents(PumpMs);
}

} // namespace Tethra
