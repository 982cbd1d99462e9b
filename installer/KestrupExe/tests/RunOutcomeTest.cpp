// What the end page says of a run: every printer updated, some, or none,
// and an Abort that stopped a printer or came too late to stop anything;
// and the one line that a terminal gets of a run ended early.
#include <gtest/gtest.h>

#include "KestrupExe/RunOutcome.h"

using Kestrup::RunOutcome;

TEST(RunOutcome, AnAbortThatStoppedNothingSaysEveryPrinterWasUpdated) {
    RunOutcome alone({"Com1 (Printer on com1)"});
    alone.setUpdated(0);
    EXPECT_EQ(alone.ReportText(), RunOutcome::FinishedText);
    // What the run found that the user must set right by hand follows the
    // printer, updated or not.
    const std::string notice = "The media size of the printer was 1 x 1.";
    RunOutcome noticed({"Com1 (Printer on com1)"});
    noticed.setUpdated(0, notice);
    EXPECT_EQ(noticed.ReportText(),
              "The Wizard is finished with the installation\n\nUpdated:\nCom1 (Printer on "
              "com1): " +
                  notice + "\n\nSee the log file for more information.");
    noticed.setFailed(0, "Error: Device full(50044)", notice);
    EXPECT_EQ(noticed.ReportText(),
              std::string(RunOutcome::FailedText) +
                  "\n\nNot updated:\nCom1 (Printer on com1): Error: Device full(50044) " + notice);
    alone.setAborted();
    EXPECT_EQ(alone.ReportText(),
              "The Wizard is finished with the installation\n\n"
              "The printer was updated: the Abort came when its update could no longer be stopped.\n\n"
              "Updated:\nCom1 (Printer on com1)\n\nSee the log file for more information.");

    RunOutcome both({"127.0.0.2 (Dispatch)", "127.0.0.3 (Warehouse)"});
    both.setUpdated(0);
    both.setUpdated(1);
    both.setAborted();
    EXPECT_EQ(both.ReportText(),
              "The Wizard is finished with the installation\n\n"
              "Every printer was updated: the Abort came when the last printer's update could no longer be "
              "stopped.\n\nUpdated:\n127.0.0.2 (Dispatch)\n127.0.0.3 (Warehouse)\n\n"
              "See the log file for more information.");
    EXPECT_EQ(both.StoppedLine(), "Every printer was updated: the Abort came when the last printer's update "
                                  "could no longer be stopped. Updated: 127.0.0.2 (Dispatch), 127.0.0.3 "
                                  "(Warehouse).");
}

TEST(RunOutcome, AnAbortThatStoppedAPrinterSaysSoAndNamesWhatBecameOfEach) {
    RunOutcome flashed({"127.0.0.2 (Dispatch)", "127.0.0.3 (Warehouse)"});
    flashed.setUpdated(0);
    flashed.setAborted();
    EXPECT_EQ(flashed.ReportText(), "The installation was stopped by Abort.\n\n"
                                    "Not started:\n127.0.0.3 (Warehouse)\n\n"
                                    "Updated:\n127.0.0.2 (Dispatch)\n\n"
                                    "See the log file for more information.");

    RunOutcome three({"127.0.0.2 (Dispatch)", "127.0.0.3 (Warehouse)", "127.0.0.4 (Yard)"});
    // The terminal's line may be all its user sees: it names what failed
    // and what the printer was left with, as the page does.
    const std::string storing =
        "Error: The operation timed out. The printer did not finish storing the firmware "
        "within 20 seconds and was not restarted; nothing more was sent to it.(120)";
    three.setFailed(0, storing, "The media size of the printer was 1 x 1.");
    three.setAborted("SIGTERM");
    EXPECT_EQ(three.StoppedLine(), "The installation was stopped by SIGTERM. Not updated: 127.0.0.2 "
                                   "(Dispatch): " +
                                       storing +
                                       " The media size of the printer was 1 x 1. Not started: 127.0.0.3 "
                                       "(Warehouse), 127.0.0.4 (Yard).");

    RunOutcome stopped({"Com1 (Printer on com1)"});
    EXPECT_EQ(stopped.ReportText(), RunOutcome::FailedText);
    stopped.setFailed(0, "Error: The operation was cancelled.(113)");
    EXPECT_EQ(stopped.ReportText(), std::string(RunOutcome::FailedText) +
                                        "\n\nNot updated:\nCom1 (Printer on com1): Error: The operation was "
                                        "cancelled.(113)");
    stopped.setAborted();
    EXPECT_EQ(stopped.ReportText(), "The installation was stopped by Abort.\n\n"
                                    "Not updated:\nCom1 (Printer on com1): Error: The operation was "
                                    "cancelled.(113)\n\nSee the log file for more information.");
    EXPECT_FALSE(stopped.AnyUpdated());
}
