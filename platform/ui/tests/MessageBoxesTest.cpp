// The real message boxes and form loop, answered by clicks the way a user
// would give them, and the seam that lets tests take the user's place.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextLayout>
#include <QTimer>

#include "ErrorNumber.h"
#include "UiRobot.h"
#include "ui/Forms.h"
#include "ui/MessageBoxes.h"

namespace {

using namespace Platform;

// Presses a button of the message box once it is up, and notes what it showed.
struct BoxPresser {
    // The standard button that arm clicks.
    QMessageBox::StandardButton press;
    // What the box showed, taken just before the click.
    QString title, text;
    QList<QMessageBox::StandardButton> buttons;
    // Ends a press not made with the presser.
    QObject timers{nullptr};

    // AnswerWithMessageBox blocks in the box's own event loop, so the zero-delay timer fires
    // inside it with the box up. Because the timer is tied to timers, it never fires once the
    // presser is gone.
    void arm() {
        QTimer::singleShot(0, &timers, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            for (QAbstractButton* b : box->buttons())
                buttons.push_back(box->standardButton(b));
            // The click closes the box and decides the answer AnswerWithMessageBox returns.
            box->button(press)->click();
        });
    }
};

TEST(MessageBoxes, EachStyleShowsItsButtonsAndAnswersAsTheRunTime) {
    struct Case {
        int32_t style;
        QMessageBox::StandardButton press;
        int32_t answer;
        int buttons;
    } cases[] = {{MsgBoxStyle::OKOnly, QMessageBox::Ok, MsgBoxResult::OK, 1},
                 {MsgBoxStyle::OKCancel, QMessageBox::Ok, MsgBoxResult::OK, 2},
                 {MsgBoxStyle::OKCancel, QMessageBox::Cancel, MsgBoxResult::Cancel, 2},
                 {MsgBoxStyle::YesNo, QMessageBox::Yes, MsgBoxResult::Yes, 2},
                 {MsgBoxStyle::YesNo, QMessageBox::No, MsgBoxResult::No, 2}};
    for (const Case& c : cases) {
        // A fresh presser for each case, so captures from one box do not carry into the next.
        BoxPresser presser{c.press, {}, {}, {}};
        presser.arm();
        // UTF-8 in, a path in any script as it is (held to its opening quote); CR LF is one line break.
        EXPECT_EQ(Ui::AnswerWithMessageBox(
                      {"Café closed\r\n\"/tmp/Документы\"", "Requirements don't match", c.style}),
                  c.answer)
            << c.style;
        EXPECT_EQ(presser.title, QStringLiteral("Requirements don't match"));
        // CR LF has become a single newline, and a word joiner (U+2060) follows the slash after
        // the opening quote.
        EXPECT_EQ(presser.text, QString::fromUtf8("Café closed\n\"/\u2060tmp/Документы\""));
        // The table gives the number of buttons each style shows: one for OKOnly, two for the
        // others.
        EXPECT_EQ(presser.buttons.size(), c.buttons);
    }
}

TEST(MessageBoxes, ABoxIsWiderThanItsTitleAndAQuotedPathIsNotBrokenAfterItsOpeningQuote) {
    // A title bar shows the title in bold beside the window's icon and buttons.
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    QString shown;
    QFont labelFont;
    // For each title, the box must be at least as wide as the title in bold plus 100 pixels for
    // the icon and buttons. A short title and a long one are both tried.
    for (const char* title : {"Modelpick", "Requirements don't match"}) {
        int width = 0;
        QObject timers;
        QTimer::singleShot(0, &timers, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            width = box->width();
            // The label is found by Qt's object name for it, and its font is kept for the layout
            // check below.
            labelFont = box->findChild<QLabel*>("qt_msgbox_label")->font();
            box->button(QMessageBox::Ok)->click();
        });
        Ui::AnswerWithMessageBox({"Community not valid", title, MsgBoxStyle::OKOnly});
        EXPECT_GE(width, QFontMetrics(titleFont).horizontalAdvance(QString(title)) + 100) << title;
    }

    QObject timers;
    // Only the shown text is taken here; the box's own wrapping is not used, so every width can be
    // tried below.
    QTimer::singleShot(0, &timers, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shown = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    Ui::AnswerWithMessageBox(
        {"The package \"Demo\" cannot be installed. Put the UFF file beside the package "
         "document \"/home/someone/label printers/kestrup/Demo.rbi\", or choose another.",
         "Kestrup", MsgBoxStyle::OKOnly});
    // Laid out at every width a box may give it, no line ends just after the quote.
    const QChar joiner(0x2060);
    // Lays the text out at every width from 60 to 600 pixels in the label's font, so that any
    // width the box might give the label is covered.
    for (int lineWidth = 60; lineWidth <= 600; ++lineWidth) {
        QTextLayout layout(shown, labelFont);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(lineWidth);
            QString text = shown.mid(line.textStart(), line.textLength()).trimmed();
            // A joiner left after the slash would stop endsWith from seeing a line that breaks
            // after the quote and slash, so joiners are removed first.
            text.remove(joiner);
            EXPECT_FALSE(text.endsWith(QStringLiteral("\"/"))) << lineWidth << ": " << text.toStdString();
        }
        layout.endLayout();
    }
}

TEST(MessageBoxes, AnUnknownButtonSetIsRefusedBeforeAnythingIsShown) {
    // Style 3 is no known button set. The call fails with error number 5, and no box is left up.
    EXPECT_EQ(errorNumberOf([] { Ui::AnswerWithMessageBox({"text", "title", 3}); }), 5);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(MessageBoxes, InstalledTheyAnswerShowModalBox) {
    // Keeps the hook in force before, so it can be put back once the test ends.
    auto previous = setModalBoxHook({});
    Ui::InstallMessageBoxes();
    BoxPresser presser{QMessageBox::No, {}, {}, {}};
    presser.arm();
    EXPECT_EQ(ShowModalBox("Do you want to continue the update?", "Kestrup", MsgBoxStyle::YesNo),
              MsgBoxResult::No);
    setModalBoxHook(previous);
}

TEST(Forms, AFormRunsItsOwnLoopUntilARobotTakesThePlace) {
    QDialog form;
    auto* ok = new QPushButton("OK", &form);
    ok->setObjectName("cmdOK");
    QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
    // The click is queued so that it runs inside ShowModal's loop, where accept ends the loop with
    // Accepted.
    QTimer::singleShot(0, ok, &QPushButton::click);
    EXPECT_EQ(Ui::ShowModal(form), QDialog::Accepted);

    UiRobot robot;
    bool shown = false;
    // With a robot present, ShowModal shows the form and passes it to onForm. The robot clicks the
    // button named cmdOK, which accepts the form, and the form is hidden again afterwards.
    robot.onForm = [&](QDialog& shownForm) {
        shown = shownForm.isVisible();
        UiRobot::click(shownForm, "cmdOK");
    };
    // The result is reset to Rejected, so an Accepted here can only come from the robot's click.
    form.setResult(QDialog::Rejected);
    EXPECT_EQ(Ui::ShowModal(form), QDialog::Accepted);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(form.isVisible());

    // ChooseFolder takes the robot's answers in order and gives an empty string once they run out.
    // Every request is recorded with its title and starting folder.
    robot.folderAnswers.push_back("/tmp/chosen");
    EXPECT_EQ(Ui::ChooseFolder({"Pick one", "/tmp", nullptr}), "/tmp/chosen");
    EXPECT_EQ(Ui::ChooseFolder({"Again", "/tmp/chosen", nullptr}), "");
    ASSERT_EQ(robot.folderRequests.size(), 2u);
    EXPECT_EQ(robot.folderRequests[1].title, "Again");
    EXPECT_EQ(robot.folderRequests[1].startFolder, "/tmp/chosen");
}

} // namespace
