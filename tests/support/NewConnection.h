#pragma once
// Whether a simulated printer answers a new connection, in a run of its own:
// after a stopped transfer it must be free for its next client.
#include <string>

#include <gtest/gtest.h>

#include "Brindle/FileTransfer.h"
#include "Brindle/Global.h"
#include "Tethra/Global.h"
#include "messages/RunStop.h"

inline testing::AssertionResult answersANewConnection(const std::string& address, int32_t port) {
    Platform::RunStop::Clear();
    auto connection = Tethra::Global::CreateNetConnectionObj(address, port);
    auto printer = Brindle::Global::CreatePrinterObj(connection);
    std::string reply;
    try {
        reply =
            printer->Command("PRINT \"READY\"\r", nullptr, Brindle::FileTransfer::MinimumRestoreTimeoutMs);
    } catch (const Automation::Error& error) {
        reply = error.Description();
    }
    Brindle::Global::TeardownPrinterObj(printer);
    Tethra::Global::TeardownConnectionObj(connection);
    if (reply == "READY\r\n")
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << address << " answered: " << reply;
}
