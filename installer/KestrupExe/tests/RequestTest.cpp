// The wizard's answers to the installation engine's questions, with the
// dialogs operated by the robot.
#include "WizardFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

using namespace Kestrup;

namespace {

// SetUp starts the wizard, so every test can call wizard->RequestClient() at once. Each test
// scripts the dialogs through robot.onForm, which receives the form while it is shown and must end
// it.
class RequestTest : public WizardFixture {
protected:
    void SetUp() override {
        WizardFixture::SetUp();
        start();
    }
    // Types into the break-string dialog, then presses the button.
    void answerBreak(const char* typed, const char* button) {
        // Records what the form showed before anything is typed. Each call replaces the previous
        // handler, but shown.lists is appended to and never cleared.
        robot.onForm = [this, typed, button](QDialog& form) {
            shown.title = form.windowTitle().toStdString();
            // Whether the serial settings panel is visible tells the serial dialog from the
            // network one.
            auto* panel = form.findChild<QWidget*>("PicSerialSettings");
            shown.serialPanel = panel->isVisible();
            for (const char* list : {"cboBaudrate", "cboDataBits", "cboStopBits", "cboParity"})
                shown.lists.push_back(form.findChild<QComboBox*>(list)->currentText().toStdString());
            form.findChild<QLineEdit*>("Text1")->setText(typed);
            // "close" shuts the window instead of pressing a button, to check that closing counts
            // as a cancel.
            if (std::string(button) == "close")
                form.close();
            else
                UiRobot::click(form, button);
        };
    }

    // The text of a label the user sees; empty when it is hidden.
    static std::string shownText(const QWidget& form, const char* name) {
        auto* label = form.findChild<QLabel*>(name);
        // isVisible is only true while the form is shown, so this is meaningful only inside an
        // onForm handler.
        return label->isVisible() ? label->text().toStdString() : std::string();
    }

    struct Shown {
        std::string title;
        bool serialPanel = false;
        std::vector<std::string> lists;
    } shown;
};

} // namespace

TEST_F(RequestTest, NetworkBreakStringComesBackWithItsTokensExpanded) {
    // <ESC> and <CR> are expanded, lower-case <esc> stays literal because token matching is
    // case-sensitive, and é becomes the single byte 0xE9.
    answerBreak("<ESC>x<CR><esc>é", "cmdSend");
    // Starting from "old" shows that Send overwrites the value while a cancel keeps it.
    std::string sBreak = "old";
    bool cancel = false;
    wizard->RequestClient()->RequestForBreakString("127.0.0.3", sBreak, cancel);
    EXPECT_EQ(shown.title, "Break string");
    EXPECT_FALSE(shown.serialPanel);
    // For the printer, in Windows-1252.
    EXPECT_EQ(sBreak, "\x1bx\r<esc>\xE9");
    EXPECT_FALSE(cancel);

    // Both the Cancel button and closing the window leave "old" in place and set cancel.
    for (const char* how : {"cmdCancel", "close"}) {
        answerBreak("<ESC>", how);
        sBreak = "old";
        cancel = false;
        wizard->RequestClient()->RequestForBreakString("127.0.0.3", sBreak, cancel);
        EXPECT_EQ(sBreak, "old") << how;
        EXPECT_TRUE(cancel) << how;
    }
}

TEST_F(RequestTest, SerialBreakStringOpensAtItsOwnDefaultsWithItsTokensExpanded) {
    answerBreak("<ESC>", "cmdSend");
    // These values going in are ignored. The dialog opens at 115200, 8, 1 and None, and those are
    // the values written back.
    int32_t baud = 9600;
    int16_t data = 7, stop = 2, parity = 3;
    std::string sBreak;
    bool cancel = false;
    wizard->RequestClient()->RequestForSerialBreakString("Com1", baud, data, stop, parity, sBreak, cancel);
    EXPECT_EQ(shown.title, "Break string - Printer Com1");
    EXPECT_TRUE(shown.serialPanel);
    EXPECT_EQ(shown.lists, (std::vector<std::string>{"115200", "8", "1", "None"}));
    EXPECT_EQ(baud, 115200);
    EXPECT_EQ(data, 8);
    EXPECT_EQ(stop, 1);
    // Parity None comes back as 1.
    EXPECT_EQ(parity, 1);
    EXPECT_EQ(sBreak, "\x1b");
    EXPECT_FALSE(cancel);

    answerBreak("x", "cmdCancel");
    wizard->RequestClient()->RequestForSerialBreakString("Com1", baud, data, stop, parity, sBreak, cancel);
    EXPECT_TRUE(cancel);
    // The cancelled request leaves the break string from the earlier Send untouched.
    EXPECT_EQ(sBreak, "\x1b");
}

TEST_F(RequestTest, RequirementsBoxCancelsOnlyOnCancel) {
    // The answers are used in order, so only the second box, answered Cancel, sets cancel.
    robot.boxAnswers = {Platform::MsgBoxResult::OK, Platform::MsgBoxResult::Cancel};
    bool cancel = false;
    wizard->RequestClient()->ReqNotMatch("Printer model doesn't match", cancel);
    EXPECT_FALSE(cancel);
    wizard->RequestClient()->ReqNotMatch("Printer model doesn't match", cancel);
    EXPECT_TRUE(cancel);
    ASSERT_EQ(robot.boxes.size(), 2u);
    EXPECT_EQ(robot.boxes[0].title, "Requirements don't match");
    EXPECT_EQ(robot.boxes[0].text, "Printer model doesn't match");
    EXPECT_EQ(robot.boxes[0].style, Platform::MsgBoxStyle::OKCancel);
}

TEST_F(RequestTest, LoginIsPreFilledWithTheEnginesUser) {
    robot.onForm = [](QDialog& form) {
        // The user name passed in fills the box before the user edits it.
        EXPECT_EQ(form.findChild<QLineEdit*>("txtUserName")->text(), "user");
        form.findChild<QLineEdit*>("txtUserName")->setText("admin");
        form.findChild<QLineEdit*>("txtPassword")->setText("admin");
        UiRobot::click(form, "cmdOK");
    };
    std::string user = "user", password;
    // cancel starts true, so the false read afterwards proves OK clears it. save starts true and
    // stays true.
    bool save = true, cancel = true;
    wizard->RequestClient()->RequestLogin("127.0.0.2", user, password, save, cancel);
    EXPECT_EQ(user, "admin");
    EXPECT_EQ(password, "admin");
    EXPECT_FALSE(cancel);
    EXPECT_TRUE(save);
}

TEST_F(RequestTest, LoginNamesThePrinterAndSaysWhenTheLastTryFailed) {
    std::vector<std::string> seen;
    robot.onForm = [&](QDialog& form) {
        // A hidden label reads as empty, so a missing failure note shows as nothing after the bar.
        seen.push_back(shownText(form, "lblPrinter") + " | " + shownText(form, "lblFailed"));
        UiRobot::click(form, "cmdOK");
    };
    // A second request for the same printer means the last login failed, and a different printer
    // starts afresh.
    for (const char* printer : {"127.0.0.2", "127.0.0.2", "127.0.0.3"}) {
        std::string user = "admin", password;
        bool save = false, cancel = false;
        wizard->RequestClient()->RequestLogin(printer, user, password, save, cancel);
    }
    const std::string failed =
        "The printer did not accept the last user name and password: the login failed.";
    EXPECT_EQ(seen, (std::vector<std::string>{"Printer: 127.0.0.2 | ", "Printer: 127.0.0.2 | " + failed,
                                              "Printer: 127.0.0.3 | "}));
}

TEST_F(RequestTest, LoginCancelIsHandedBack) {
    for (const char* how : {"cmdCancel", "close"}) {
        // how is captured by value because the handler runs after this iteration's loop variable
        // is read.
        robot.onForm = [how](QDialog& form) {
            form.findChild<QLineEdit*>("txtPassword")->setText("admin");
            if (std::string(how) == "close")
                form.close();
            else
                UiRobot::click(form, how);
        };
        std::string user = "user", password;
        bool save = false, cancel = false;
        wizard->RequestClient()->RequestLogin("127.0.0.2", user, password, save, cancel);
        EXPECT_TRUE(cancel) << how;
    }
}

TEST_F(RequestTest, BreakStringNamesThePrinterShowsTheFormAndSaysWhenTheLastOneFailed) {
    std::vector<std::string> seen;
    robot.onForm = [&](QDialog& form) {
        seen.push_back(form.windowTitle().toStdString() + " / " + shownText(form, "lblPrinter") + " | " +
                       shownText(form, "lblFailed"));
        EXPECT_EQ(shownText(form, "lblHint"),
                  "Write a control character by its name between < and >, for example <ESC> or <CR>.");
        // The box's label gives it its access key.
        auto* text = form.findChild<QLineEdit*>("Text1");
        bool labelled = false;
        // The label must be the line edit's buddy, and its "&" gives Alt+B, which moves focus to
        // the break-string box.
        for (auto* label : form.findChildren<QLabel*>())
            labelled = labelled || (label->buddy() == text && label->text() == "&Break string:");
        EXPECT_TRUE(labelled);
        UiRobot::click(form, "cmdCancel");
    };
    std::string sBreak;
    bool cancel = false;
    // The serial values start at zero because every form here is cancelled, so they never change.
    int32_t baud = 0;
    int16_t data = 0, stop = 0, parity = 0;
    wizard->RequestClient()->RequestForBreakString("127.0.0.3", sBreak, cancel);
    wizard->RequestClient()->RequestForBreakString("127.0.0.3", sBreak, cancel);
    wizard->RequestClient()->RequestForSerialBreakString("Com1", baud, data, stop, parity, sBreak, cancel);
    wizard->RequestClient()->RequestForSerialBreakString("Com1", baud, data, stop, parity, sBreak, cancel);
    const std::string failed = "The printer did not answer after the last break string.";
    EXPECT_EQ(seen, (std::vector<std::string>{"Break string / Printer: 127.0.0.3 | ",
                                              "Break string / Printer: 127.0.0.3 | " + failed,
                                              "Break string - Printer Com1 / Printer: Com1 | ",
                                              "Break string - Printer Com1 / Printer: Com1 | " + failed}));
}
