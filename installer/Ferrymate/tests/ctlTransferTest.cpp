// The installation progress control, headless: the engine's reports as the
// engine makes them, and the user's Abort.
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "ErrorNumber.h"
#include "Ferrymate/ctlTransfer.h"
#include "Renova/ConfigBag.h"
#include "Renova/Enums.h"
#include "messages/RunStop.h"
#include "ui/ListView.h"

namespace Ferrymate {
namespace {

using Platform::Ui::ListView;

class TransferTest : public testing::Test {
protected:
    ListView& printers() { return *control->findChild<ListView*>("lvwPrinters"); }
    ListView& actions() { return *control->findChild<ListView*>("lvwActions"); }
    void abort() { control->findChild<QPushButton*>("cmdAbort")->click(); }
    std::string abortText() { return control->findChild<QLabel*>("lblAbort")->text().toStdString(); }
    int icon(const std::string& address) { return printers().SmallIcon(printers().Item("P" + address)); }
    std::string status(int32_t id) { return actions().Text(actions().Item("ID" + std::to_string(id)), 1); }
    static Automation::Ref<Renova::ActionList> actionList(std::initializer_list<int32_t> ids) {
        auto list = Automation::New<Renova::ActionList>();
        for (int32_t id : ids)
            list->Add(id);
        return list;
    }
    // Reports progress as the engine does, with Cancel passed in as given.
    bool progress(int32_t percent, const std::string& printer, int32_t action, bool cancelIn = false) {
        bool cancel = cancelIn;
        control->Progress("", percent, printer, action, cancel);
        return cancel;
    }

    std::unique_ptr<ctlTransfer> control = std::make_unique<ctlTransfer>();
};

TEST_F(TransferTest, ListsThePrintersAndTheStepsOfTheRunningJob) {
    control->AddPrinter("127.0.0.21", "Annex");
    control->AddPrinter("Com1", "Printer on com1");
    EXPECT_EQ(errorNumberOf([&] { control->AddPrinter("127.0.0.21", "again"); }), ListView::KeyNotUnique);
    EXPECT_TRUE(printers().isHeaderHidden());
    EXPECT_TRUE(actions().isHeaderHidden());
    EXPECT_EQ(printers().ColumnKey(0), "Printer");
    EXPECT_EQ(actions().ColumnKey(0), "Action");
    EXPECT_EQ(actions().ColumnKey(1), "Status");
    auto* annex = printers().Item("P127.0.0.21");
    EXPECT_EQ(printers().Text(annex), "Annex");
    EXPECT_TRUE(annex->font(0).bold());
    EXPECT_EQ(icon("127.0.0.21"), ctlTransfer::NoIcon);

    control->UpdateStart(actionList({Renova::AI_Loading_Rbi, Renova::AI_Connecting, Renova::AI_CopyingFiles,
                                     13, Renova::AI_Finished}),
                         "127.0.0.21");
    EXPECT_EQ(icon("127.0.0.21"), ctlTransfer::RunningIcon);
    std::vector<std::string> rows;
    for (auto* row : actions().Items())
        rows.push_back(actions().Key(row) + "|" + actions().Text(row) + "|" + actions().Text(row, 1));
    EXPECT_EQ(rows, (std::vector<std::string>{"ID1|Read Rbi file|-", "ID3|Connect|-", "ID9|Copy files|-",
                                              "ID13||-", "ID99|Finished|-"}));

    EXPECT_FALSE(progress(0, "127.0.0.21", 3));
    EXPECT_EQ(status(3), "0 %");
    // Cancel comes back False without an Abort, whatever the engine passed in.
    EXPECT_FALSE(progress(45, "127.0.0.21", 9, true));
    EXPECT_EQ(status(9), "45 %");
    EXPECT_FALSE(progress(100, "127.0.0.21", 9));
    EXPECT_EQ(status(9), "100 %");
    EXPECT_EQ(status(3), "0 %");
    control->UpdateFinshed("127.0.0.21");
    EXPECT_EQ(icon("127.0.0.21"), ctlTransfer::FinishedIcon);

    // The next job replaces the steps; the finished printer keeps its tick.
    control->UpdateStart(actionList({Renova::AI_Loading_Firmware_File, Renova::AI_UpdatingFirmware}), "Com1");
    EXPECT_EQ(actions().ItemCount(), 2);
    EXPECT_EQ(actions().Text(actions().Item("ID12")), "Read firmware file");
    EXPECT_EQ(icon("127.0.0.21"), ctlTransfer::FinishedIcon);
    EXPECT_EQ(icon("Com1"), ctlTransfer::RunningIcon);
    progress(30, "Com1", Renova::AI_UpdatingFirmware);
    control->Error("Com1", Renova::AI_UpdatingFirmware, 113);
    EXPECT_EQ(status(Renova::AI_UpdatingFirmware), "Error");
    EXPECT_EQ(icon("Com1"), ctlTransfer::NoIcon);

    // Reports for rows that do not exist fail with the list's error.
    EXPECT_EQ(errorNumberOf([&] { progress(5, "Com1", Renova::AI_CopyingFiles); }),
              ListView::ElementNotFound);
    EXPECT_EQ(errorNumberOf([&] { control->UpdateFinshed("Com2"); }), ListView::ElementNotFound);
    EXPECT_EQ(errorNumberOf([&] { control->Error("Com1", 13, 113); }), ListView::ElementNotFound);

    control->UpdateStart(actionList({Renova::AI_Connecting}), "127.0.0.21");
    control->ClearPrinterIcon("127.0.0.21");
    EXPECT_EQ(icon("127.0.0.21"), ctlTransfer::NoIcon);
    control->RemovePrinter("Com1");
    EXPECT_EQ(printers().ItemCount(), 1);
    EXPECT_EQ(errorNumberOf([&] { control->RemovePrinter("Com1"); }), ListView::ElementNotFound);
}

TEST_F(TransferTest, AnAbortReachesEveryLaterReportOfTheRun) {
    control->AddPrinter("127.0.0.21", "Annex");
    control->AddPrinter("127.0.0.22", "Basement");
    control->UpdateStart(actionList({Renova::AI_CopyingFiles}), "127.0.0.21");
    EXPECT_FALSE(control->AbortRequested());
    EXPECT_FALSE(progress(5, "127.0.0.21", Renova::AI_CopyingFiles));
    abort();
    EXPECT_TRUE(control->AbortRequested());
    // The report it first reaches may come from an operation that does not
    // stop: the later ones, the next job's too, hear it as well.
    EXPECT_TRUE(progress(10, "127.0.0.21", Renova::AI_CopyingFiles));
    EXPECT_TRUE(progress(20, "127.0.0.21", Renova::AI_CopyingFiles));
    control->UpdateFinshed("127.0.0.21");
    control->UpdateStart(actionList({Renova::AI_Connecting}), "127.0.0.22");
    EXPECT_TRUE(progress(0, "127.0.0.22", Renova::AI_Connecting));
    EXPECT_TRUE(control->AbortRequested());
}

TEST_F(TransferTest, AnAbortInAStepThatCannotBeStoppedSaysAtOnceThatTheRunEndsAfterIt) {
    control->AddPrinter("127.0.0.21", "Annex");
    control->UpdateStart(
        actionList({Renova::AI_CopyingFiles, Renova::AI_UpdatingFirmware, Renova::AI_Rebooting}),
        "127.0.0.21");
    const std::string flashing =
        "\"Update firmware\" cannot be stopped: it will be finished, and the installation stops after it.";
    // An abort that stops the step says nothing: the page that follows does.
    // The flash stops until it stores the kernel, whatever its reports say.
    progress(40, "127.0.0.21", Renova::AI_CopyingFiles);
    EXPECT_EQ(abortText(), "");
    bool cancel = false;
    control->Progress("", 0, "127.0.0.21", Renova::AI_UpdatingFirmware, cancel);
    control->Progress("Storing Firmware", 20, "127.0.0.21", Renova::AI_UpdatingFirmware, cancel);
    abort();
    EXPECT_EQ(abortText(), "");
    // Every wait of the run hears it, also one that was given no Progress.
    EXPECT_TRUE(Platform::RunStop::Requested());
    auto again = std::make_unique<ctlTransfer>();
    again->AddPrinter("Com1", "Printer on com1");
    again->UpdateStart(actionList({Renova::AI_UpdatingFirmware, Renova::AI_Rebooting}), "Com1");
    auto* label = again->findChild<QLabel*>("lblAbort");
    const std::string givingBack = "The printer is being given back what \"Update firmware\" changed: the "
                                   "installation stops after that.";
    QSignalSpy told(again.get(), &ctlTransfer::AbortWaits);
    {
        // The loader holds the run's stop while it stores the kernel.
        Platform::RunStop::Finish storing;
        again->Progress("Kernel wird gespeichert", 70, "Com1", Renova::AI_UpdatingFirmware, cancel);
        again->findChild<QPushButton*>("cmdAbort")->click();
        EXPECT_EQ(label->text().toStdString(), flashing);
        {
            // A clean-up that begins meanwhile is what the run waits for now.
            Platform::RunStop::GiveBack cleanUp;
            EXPECT_EQ(label->text().toStdString(), givingBack);
        }
        EXPECT_EQ(label->text().toStdString(), flashing);
    }
    EXPECT_EQ(told.count(), 3);
    again->Progress("", 100, "Com1", Renova::AI_Rebooting, cancel);
    EXPECT_EQ(label->text().toStdString(), flashing);
    EXPECT_EQ(again->AbortWaitsOn(), Platform::RunStop::Holding::Finishing);

    // Clicked while a stopped flash gives the printer back what it changed,
    // or during the upload that the click stops and whose clean-up then
    // reports nothing: that is what the run waits for, not a step being
    // finished, told as soon as both hold.
    for (bool clickedFirst : {false, true}) {
        SCOPED_TRACE(clickedFirst ? "clicked during the upload" : "clicked during the clean-up");
        auto undoing = std::make_unique<ctlTransfer>();
        QSignalSpy toldOnce(undoing.get(), &ctlTransfer::AbortWaits);
        auto* undoingLabel = undoing->findChild<QLabel*>("lblAbort");
        undoing->AddPrinter("Com1", "Printer on com1");
        undoing->UpdateStart(actionList({Renova::AI_UpdatingFirmware, Renova::AI_Rebooting}), "Com1");
        undoing->Progress("Uploading Firmware", 40, "Com1", Renova::AI_UpdatingFirmware, cancel);
        if (clickedFirst)
            undoing->findChild<QPushButton*>("cmdAbort")->click();
        EXPECT_EQ(undoingLabel->text().toStdString(), "");
        {
            Platform::RunStop::GiveBack cleanUp;
            if (!clickedFirst)
                undoing->findChild<QPushButton*>("cmdAbort")->click();
            EXPECT_EQ(undoingLabel->text().toStdString(), givingBack);
        }
        EXPECT_EQ(undoingLabel->text().toStdString(), givingBack);
        EXPECT_EQ(toldOnce.count(), 1);
        EXPECT_EQ(undoing->AbortWaitsOn(), Platform::RunStop::Holding::GivingBack);
        EXPECT_EQ(undoing->AbortWaitsFor(), "Update firmware");
    }

    // Clicked before the storing's first report: that report says it.
    {
        Platform::RunStop::Finish storing;
        control->Progress("Storing Firmware", 50, "127.0.0.21", Renova::AI_UpdatingFirmware, cancel);
    }
    EXPECT_EQ(abortText(), flashing);

    // Clicked as the next printer's job starts: the last job's flash is no step of it.
    auto next = std::make_unique<ctlTransfer>();
    next->AddPrinter("127.0.0.21", "Annex");
    next->AddPrinter("127.0.0.22", "Basement");
    next->UpdateStart(actionList({Renova::AI_UpdatingFirmware}), "127.0.0.21");
    next->Progress("Rebooting", 100, "127.0.0.21", Renova::AI_UpdatingFirmware, cancel);
    next->UpdateStart(actionList({Renova::AI_Connecting}), "127.0.0.22");
    next->findChild<QPushButton*>("cmdAbort")->click();
    EXPECT_EQ(next->findChild<QLabel*>("lblAbort")->text().toStdString(), "");
}

TEST_F(TransferTest, FocusedTheControlGivesTheKeyboardToTheProgressWhereNoKeyAborts) {
    control->AddPrinter("127.0.0.21", "Annex");
    control->UpdateStart(actionList({Renova::AI_Connecting, Renova::AI_CopyingFiles}), "127.0.0.21");
    control->show();
    control->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(control.get()));
    control->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &actions());
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Down, Qt::Key_Tab})
        QTest::keyClick(QApplication::focusWidget(), key);
    EXPECT_FALSE(control->AbortRequested());
    EXPECT_FALSE(progress(10, "127.0.0.21", Renova::AI_Connecting));
}

TEST_F(TransferTest, TheEngineReachesTheControlThroughItsJobWhileTheControlLives) {
    auto job = Automation::New<Renova::ConfigBag>();
    job->setCallbackClient(control->Callback());
    control->AddPrinter("127.0.0.21", "Annex");
    auto callback = job->CallbackClient();
    callback->UpdateStart(actionList({Renova::AI_Connecting}), "127.0.0.21");
    abort();
    bool cancel = false;
    callback->Progress("", 50, "127.0.0.21", Renova::AI_Connecting, cancel);
    EXPECT_TRUE(cancel);
    EXPECT_EQ(status(Renova::AI_Connecting), "50 %");
    callback->UpdateFinshed("127.0.0.21");
    EXPECT_EQ(icon("127.0.0.21"), ctlTransfer::FinishedIcon);

    control.reset();
    EXPECT_EQ(errorNumberOf([&] { callback->UpdateFinshed("127.0.0.21"); }), 91);
}

} // namespace
} // namespace Ferrymate
