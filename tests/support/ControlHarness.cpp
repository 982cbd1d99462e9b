/*
 * Helpers for tests that drive the serial control. ComDir makes a temporary folder whose COM1 is a
 * link to the given device and points the KESTRUP_COM_DIR seam at it while it lives. pumpUntil
 * runs the thread's event loop in short slices until a condition holds or time runs out.
 * TransferWatch hooks the control's transfer events and records their names in order, counting the
 * ones that end a transfer.
 */
#include "ControlHarness.h"

#include <filesystem>

#include "messages/MessagePump.h"

namespace Platform::Serial::Testing {

// folder_ is declared before seams_, so it already exists when its path is handed to the seam.
ComDir::ComDir(const std::string& device) : seams_{{"KESTRUP_COM_DIR", folder_.path()}} {
    std::filesystem::create_symlink(device, folder_.file("COM1"));
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMs) {
    const int64_t deadline = monotonicMs() + timeoutMs;
    while (!done()) {
        const int64_t left = deadline - monotonicMs();
        // done() is checked before the deadline, so a condition that already holds returns true
        // even with a timeout of 0.
        if (left <= 0)
            return false;
        // At most 50 ms a slice, so done() is seen again soon after an event; with 120 ms the
        // slices are 50, 50 and 20.
        WaitForEvents(static_cast<int32_t>(std::min<int64_t>(left, 50)));
    }
    return true;
}

Automation::Ref<SaxComm8> makeControl() {
    auto control = Automation::New<SaxComm8>();
    control->setRThreshold(1);
    control->setOutBufferSize(16384);
    control->setInBufferSize(16384);
    control->setInputMode(1);
    control->setCommPort("Com1");
    control->setSettings("115200,n,8,1");
    control->setHandshaking(2);
    return control;
}

TransferWatch::TransferWatch(SaxComm8& control) {
    // The handlers hold the control by reference, so the watch must not outlive it.
    auto watch = [this, &control](Automation::Event<>& event, std::string name, bool end) {
        connections_.push_back(event.connect([this, &control, name, end] {
            events.push_back(name);
            if (end) {
                ++ends_;
                // Read at the moment of the end event; a later end overwrites it.
                statusAtEnd = control.XferStatus();
            }
            if (onEvent)
                onEvent(name);
        }));
    };
    watch(control.WaitForFile, "WaitForFile", false);
    watch(control.PrepareFile, "PrepareFile", false);
    watch(control.StartFile, "StartFile", false);
    watch(control.TransferBlock, "TransferBlock", false);
    watch(control.FinishFile, "FinishFile", false);
    // FinishFileTransfer and the two abort events are the ones counted by ends().
    watch(control.FinishFileTransfer, "FinishFileTransfer", true);
    watch(control.AbortFile, "AbortFile", true);
    watch(control.AbortFileTransfer, "AbortFileTransfer", true);
}

bool TransferWatch::saw(const std::string& name) const {
    for (const auto& e : events)
        if (e == name)
            return true;
    return false;
}

} // namespace Platform::Serial::Testing
