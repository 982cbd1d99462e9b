// What the engine's reports make of a step's row in the progress list: its
// percentage only goes up and reaches 100 when the step is done; a wait
// inside a step (the printer's answer to a hello, the serial search) tells
// its text but has no say in the step's percentage.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "FlashBench.h"
#include "InstallBench.h"

namespace {

PrinterSim::FaultPlan faultPlan(const char* name) {
    return PrinterSim::FaultPlan({*PrinterSim::Fault::parse(name)});
}

std::string joined(const std::vector<int32_t>& percents) {
    std::string text;
    for (int32_t percent : percents)
        text += std::to_string(percent) + " ";
    return text;
}

// Each step's row as the reports leave it: its percentages never fall back,
// and the connection's stays at 0 until the printer answered. `waitText` is
// the text of the connection's wait, which must have reported.
void expectRowsOnlyGoUp(const RecordingCallback& client, const std::string& waitText) {
    std::map<int32_t, std::vector<int32_t>> byStep;
    bool waited = false;
    for (const auto& report : client.reports) {
        byStep[report.action].push_back(report.percent);
        waited = waited || (report.action == Renova::AI_Connecting && report.info == waitText);
    }
    EXPECT_TRUE(waited);
    for (const auto& [action, percents] : byStep)
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << action << ": " << joined(percents);
    const std::vector<int32_t>& connect = byStep[Renova::AI_Connecting];
    ASSERT_GE(connect.size(), 3u);
    EXPECT_EQ(connect.back(), 100);
    EXPECT_EQ(std::count(connect.begin(), connect.end(), 0), static_cast<long>(connect.size() - 1))
        << joined(connect);
}

} // namespace

TEST(InstallProgress, OnTheNetworkTheHelloWaitLeavesTheConnectRowAtZeroUntilThePrinterAnswers) {
    // The printer answers only after the user's break string: the row must
    // not read 100 % while the question is open, nor fall back after it.
    InstallBench bench(PrinterSim::Profile::forVersion("8.10"), faultPlan("hello-needs-break"), "127.0.0.91");
    bench.request->breakAnswers = {"\x1b."};
    bench.package->setFirmwareVersion("8.20");
    bench.writePackage({{"a.txt", "c:/a.txt", "A"}}, FlashTesting::kernelImage("Rubric 8.20", 20000));
    const auto error = bench.run();
    ASSERT_EQ(error.Number(), 0) << error.Description();
    EXPECT_EQ(bench.request->breakQuestions, 1);
    expectRowsOnlyGoUp(*bench.callback, "Waiting for response");
    // The flash, which an abort cannot stop, tells of its start before the loader reports.
    const auto& reports = bench.callback->reports;
    const auto flash = std::find_if(reports.begin(), reports.end(), [](const auto& report) {
        return report.action == Renova::AI_UpdatingFirmware;
    });
    ASSERT_NE(flash, reports.end());
    EXPECT_EQ(flash->percent, 0);
    EXPECT_EQ(flash->info, "");
}

TEST(InstallProgress, OnASerialLineTheSearchLeavesTheConnectRowAtZeroUntilThePrinterIsFound) {
    InstallBench bench(InstallBench::OnCom1{}, PrinterSim::Profile::forVersion("8.10"));
    bench.writePackage({{"a.txt", "c:/a.txt", "A"}});
    const auto error = bench.run();
    ASSERT_EQ(error.Number(), 0) << error.Description();
    expectRowsOnlyGoUp(*bench.callback, "Searching for connection...");
}
