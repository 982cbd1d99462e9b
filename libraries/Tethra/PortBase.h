#pragma once
// What the serial and the network port share: the stop question, the property
// list and the "Port" document made from it, the non-owning parent, and the
// ways a port reaches its Connection.
#include <string>

#include "Tethra/IPort.h"
#include "Tethra/PortSettings.h"
#include "automation/Object.h"
#include "automation/Ref.h"
#include "messages/StopQuestion.h"

namespace Tethra {

class PortBase : public Automation::Object, public IPort {
public:
    ~PortBase() override;

    // How long a send may move nothing (a line held by handshake, a printer
    // that reads no more) before it ends with 120, when its caller gives no limit.
    static constexpr int32_t StallLimitMs = 30000;

    bool Abort() override { return stop_.Abort(); }
    void setAbort(bool value) override { stop_.setAbort(value); }
    std::string ObjectData() override;
    void setObjectData(const std::string& value) override;
    Automation::Ref<Proptree::Properties> Properties() override;
    Automation::Ref<Connection> Parent() override { return parent_.lock(); }
    void setParent(const Automation::Ref<Connection>& value) override { parent_ = value; }
    void raiseLinkDownError(const std::string&) override {}

protected:
    PortBase(std::string className, PortSettings::UnknownSetting unknownSetting)
        : className_(std::move(className)), unknownSetting_(unknownSetting) {}

    // Through the parent Connection, so that it reads Busy meanwhile; the
    // port's own pump when it has none.
    void pumpParent();
    void raiseAfterConnectionChanged();
    void raiseOnPortOpenChanged();
    void raiseOnReceive();
    // The member's source text: the class name, a colon and the member.
    std::string source(const char* member) const { return className_ + ":" + member; }

    // The stall limit of a send: the caller's, else the port's own.
    static int32_t stallLimit(int32_t asked) { return asked > 0 ? asked : StallLimitMs; }

    // Whether a send is to stop: Abort, the caller's Cancel or the run's stop.
    Platform::StopQuestion stop_;

private:
    std::string className_;
    PortSettings::UnknownSetting unknownSetting_;
    Automation::Ref<Proptree::Properties> properties_;
    Automation::WeakRef<Connection> parent_;
};

} // namespace Tethra
