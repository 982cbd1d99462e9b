/*
 * Declares the wrapper that keeps one SaxComm8 control for its whole life and is shared by a stack
 * of clients. Most members pass straight through to the control. CommPort turns the port name into
 * a number, and the two input getters choose the input mode first. Clients join and leave through
 * ClientAdd and ClientRemove, and the destructor closes the control.
 */
#pragma once
// Owns the serial communications control, forwards its properties, and
// passes each of its events to the top client of a stack of ISerCommClient
// objects.
#include <cstdint>
#include <string>
#include <vector>

#include "Tethra/ClientStack.h"
#include "Tethra/ISerCommClient.h"
#include "automation/Event.h"
#include "automation/Object.h"
#include "automation/Variant.h"
#include "serial/SaxComm8.h"

namespace Tethra {

class SerCommWrapper : public Automation::Object {
public:
    static constexpr Automation::ClassInfo classInfo{"{9C1E3A52-7F04-4B68-8D2A-4E6B0C1F3A75}",
                                                     "Tethra.SerCommWrapper",
                                                     "{A13F5B74-8E26-4C8A-9F4C-6A8D2E3B5C97}"};

    SerCommWrapper();
    ~SerCommWrapper() override;
    // Copies are refused because the event connections capture this, so a copy would forward
    // events through the original object.
    SerCommWrapper(const SerCommWrapper&) = delete;
    SerCommWrapper& operator=(const SerCommWrapper&) = delete;

    // Detaches every client on the stack, then puts this one on top.
    Automation::Ref<ISerCommClient> ClientAdd(const Automation::Ref<ISerCommClient>& SerCommClient);
    // The client below becomes the top again and gets this wrapper back.
    Automation::Ref<ISerCommClient> ClientRemove(const Automation::Ref<ISerCommClient>& SerCommClient);
    int32_t ClientCount() const { return clients_.count(); }

    bool CDHolding() const { return control()->CDHolding(); }
    int32_t CDTimeOut() const { return control()->CDTimeOut(); }
    void setCDTimeOut(int32_t value) { control()->setCDTimeOut(value); }
    // The number in the control's port name (COM12 gives 12), 0 without a digit.
    int32_t CommPort() const;
    // Writes "COM" and the number, so 12 becomes "COM12", which CommPort reads back as 12.
    void setCommPort(int32_t value) { control()->setCommPort("COM" + std::to_string(value)); }
    int32_t Handshaking() const { return control()->Handshaking(); }
    void setHandshaking(int32_t value) { control()->setHandshaking(value); }
    int32_t InBufferCount() const { return control()->InBufferCount(); }
    void setInBufferCount(int32_t value) { control()->setInBufferCount(value); }
    // Bytes still queued for output; SerPort adds more only while over a fifth of OutBufferSize,
    // less 10, stays free.
    int32_t OutBufferCount() const { return control()->OutBufferCount(); }
    void setOutBufferCount(int32_t value) { control()->setOutBufferCount(value); }
    // SerPort adds this to the elapsed time to shorten its drain once the run is stopped.
    int32_t OutBufferMs() const { return control()->OutBufferMs(); }
    int32_t InBufferSize() const { return control()->InBufferSize(); }
    void setInBufferSize(int32_t value) { control()->setInBufferSize(value); }
    int32_t OutBufferSize() const { return control()->OutBufferSize(); }
    void setOutBufferSize(int32_t value) { control()->setOutBufferSize(value); }
    // Queues the value for output; SerPort also writes an empty string so that a line that is down
    // reports its error.
    void setOutput(const Automation::Variant& value) { control()->setOutput(value); }
    std::string InputStr();
    Automation::ByteArray InputByte();
    std::string Settings() const { return control()->Settings(); }
    void setSettings(const std::string& value) { control()->setSettings(value); }
    bool PortOpen() const { return control()->PortOpen(); }
    void setPortOpen(bool value) { control()->setPortOpen(value); }
    // SerPort raises LineDownText as DeviceNotOpen whenever it is not empty.
    bool LineDown() const { return control()->LineDown(); }
    std::string LineDownText() const { return control()->LineDownText(); }
    // SerPort::Destroy sets Shutdown around its close and clears it again afterwards.
    bool Shutdown() const { return control()->Shutdown(); }
    void setShutdown(bool value) { control()->setShutdown(value); }
    // Blocks for a moment in the event loop, so that callers' loops never spin.
    void ProcessEvents();
    // SerPort refuses to open, close or send while this reads true.
    bool Busy() const { return control()->Busy(); }
    int32_t RThreshold() const { return control()->RThreshold(); }
    void setRThreshold(int32_t value) { control()->setRThreshold(value); }
    bool AbortTransfer() const { return control()->AbortTransfer(); }
    void setAbortTransfer(bool value) { control()->setAbortTransfer(value); }
    void setDownload(const std::string& value) { control()->setDownload(value); }
    void setUpload(const std::string& value) { control()->setUpload(value); }
    std::string XferDestFilename() const { return control()->XferDestFilename(); }
    void setXferDestFilename(const std::string& value) { control()->setXferDestFilename(value); }
    std::string XferSourceFilename() const { return control()->XferSourceFilename(); }
    int32_t XferFileSize() const { return control()->XferFileSize(); }
    int32_t XferTransferred() const { return control()->XferTransferred(); }
    int32_t XferStatus() const { return control()->XferStatus(); }
    int32_t XferProtocol() const { return control()->XferProtocol(); }
    void setXferProtocol(int32_t value) { control()->setXferProtocol(value); }
    bool AutoZModem() const { return control()->AutoZModem(); }
    void setAutoZModem(bool value) { control()->setAutoZModem(value); }

private:
    // control_ is assigned only in createComm, which the constructor calls, so the pointer is set
    // for the wrapper's whole life.
    Platform::Serial::SaxComm8* control() const { return control_.operator->(); }
    void createComm();
    void forward(void (ISerCommClient::*callback)());

    // Only the top client receives the forwarded events.
    ClientStack<ISerCommClient> clients_;
    Automation::Ref<Platform::Serial::SaxComm8> control_;
    // One connection per routed event; the destructor clears them before it closes the control.
    std::vector<Automation::EventConnection> events_;
};

} // namespace Tethra
