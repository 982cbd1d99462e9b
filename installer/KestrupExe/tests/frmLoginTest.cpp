/*
 * Drives the login dialog modally, with UiRobot's onForm callback checking and filling the form
 * once it is shown. The user name set beforehand is in Windows-1252, and the form shows it as
 * text; what is typed comes back in Windows-1252. Cancel and the close box both count as a cancel:
 * the name set before stays, and the typed password is dropped.
 */
#include "KestrupExe/frmLogin.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include "UiRobot.h"
#include "ui/Forms.h"

using Kestrup::frmLogin;

TEST(frmLoginTest, ComesPreFilledAndReturnsWhatWasTyped) {
    UiRobot robot;
    robot.onForm = [](QDialog& form) {
        EXPECT_EQ(form.windowTitle(), "Login");
        // The printer's user name, in Windows-1252, shown as it is.
        EXPECT_EQ(form.findChild<QLineEdit*>("txtUserName")->text(), QString::fromUtf8("Jürgen"));
        auto* password = form.findChild<QLineEdit*>("txtPassword");
        EXPECT_EQ(password->text(), "");
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        form.findChild<QLineEdit*>("txtUserName")->setText(QString::fromUtf8("Zoë"));
        password->setText(QString::fromUtf8("geheim€"));
        UiRobot::click(form, "cmdOK");
    };
    frmLogin login;
    // \xFC is the Windows-1252 byte for ü, so the box shows "Jürgen".
    login.setUserName("J\xFCrgen");
    Platform::Ui::ShowModal(login);
    // Both go to the printer in Windows-1252.
    EXPECT_EQ(login.UserName(), "Zo\xEB");
    // € has no Latin-1 code, and Windows-1252 gives it 0x80, so this password shows the encoding
    // really is 1252.
    EXPECT_EQ(login.Password(), "geheim\x80");
    EXPECT_FALSE(login.CancelPressed());
}

TEST(frmLoginTest, CancelAndTheCloseBoxBothCancel) {
    UiRobot robot;
    // The same checks run for both ways of closing, with onForm replaced on each round.
    for (const char* how : {"cancel", "close"}) {
        robot.onForm = [how](QDialog& form) {
            form.findChild<QLineEdit*>("txtPassword")->setText("typed");
            if (std::string(how) == "cancel")
                UiRobot::click(form, "cmdCancel");
            else
                form.close();
        };
        frmLogin login;
        login.setUserName("user");
        Platform::Ui::ShowModal(login);
        EXPECT_TRUE(login.CancelPressed()) << how;
        EXPECT_EQ(login.UserName(), "user") << how;
        EXPECT_EQ(login.Password(), "") << how;
    }
}
