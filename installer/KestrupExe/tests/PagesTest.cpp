/*
 * Tests the installer's license, readme, connection-type and report pages by finding their child
 * widgets by object name and driving them directly. Files come from a TempFolder, and message
 * boxes are read back from the UiRobot's record. The document opener and launcher are process-wide
 * hooks. Each test that replaces one keeps the value returned by the setter and puts it back at
 * the end, so later tests start from the default.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <QCoreApplication>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextEdit>

#include "KestrupExe/ctlConnectionType.h"
#include "KestrupExe/ctlLicense.h"
#include "KestrupExe/ctlReadme.h"
#include "KestrupExe/ctlReport.h"
#include "TempFolder.h"
#include "UiRobot.h"
#include "messages/MessagePump.h"
#include "ui/Shell.h"

using namespace Kestrup;

namespace {

// Reads the character format of the first fragment of the first block, which is bold only when the
// file was loaded as rich text starting with a bold group. The page must have a QTextEdit with
// that object name.
bool firstCharacterBold(const QWidget& page, const char* box) {
    auto* edit = page.findChild<QTextEdit*>(box);
    return edit->document()->firstBlock().begin().fragment().charFormat().font().bold();
}

} // namespace

TEST(PagesTest, TextFilesShowFormattedOnlyWhenTheyAreRichText) {
    TempFolder folder;
    ctlLicense license;
    // The RTF has a bold group "Terms" and a \par, so the plain text comes back with a newline at
    // the paragraph break and the first character bold.
    EXPECT_TRUE(license.LoadFile(folder.write("a.rtf", "{\\rtf1 {\\b Terms}\\par of use}")));
    EXPECT_EQ(license.LicenseText(), "Terms\nof use");
    EXPECT_TRUE(firstCharacterBold(license, "txtLicense"));
    // Three near misses: an upper-case RTF1 tag, a leading space, and a truncated header. Each
    // must be shown byte for byte and not bold, so detection is case-sensitive and needs the
    // opening brace at the first byte.
    for (const char* plain : {"{\\RTF1 {\\b x}}", " {\\rtf1 {\\b x}}", "{\\rt"}) {
        EXPECT_TRUE(license.LoadFile(folder.write("p.txt", plain)));
        EXPECT_EQ(license.LicenseText(), plain);
        EXPECT_FALSE(firstCharacterBold(license, "txtLicense"));
    }
    // An empty file still loads successfully and replaces the plain text left by the loop.
    EXPECT_TRUE(license.LoadFile(folder.write("empty.txt", "")));
    EXPECT_EQ(license.LicenseText(), "");

    ctlReadme readme;
    // The package's file is Windows-1252; the page's text is what the user sees.
    EXPECT_TRUE(readme.LoadFile(folder.write("r.txt", "Read\xE9 me")));
    // The expected literal is UTF-8, while the lone byte 0xE9 is not valid UTF-8 on its own, so
    // this only passes when the file is decoded as Windows-1252.
    EXPECT_EQ(readme.ReadMeText(), "Readé me");
    // A missing file leaves the text as it was.
    EXPECT_FALSE(readme.LoadFile(folder / "none.txt"));
    // An empty path fails the same way a missing file does, and the check after it shows the
    // earlier readme text survived both.
    EXPECT_FALSE(readme.LoadFile(""));
    EXPECT_EQ(readme.ReadMeText(), "Readé me");
}

TEST(PagesTest, AgreementReportsEveryChoice) {
    ctlLicense license;
    // qOverload<bool> selects the signal, because the same name is also the no-argument getter
    // used on the next line.
    QSignalSpy agreed(&license, qOverload<bool>(&ctlLicense::Agreed));
    EXPECT_FALSE(license.Agreed());
    license.findChild<QRadioButton*>("optAgree")->click();
    license.findChild<QRadioButton*>("optDontAgree")->click();
    license.setAgreed(true);
    license.setAgreed(false);
    // Four emissions: the two clicks and the two setAgreed calls each emit once, so setting the
    // choice from code reports it just as a click does.
    ASSERT_EQ(agreed.count(), 4);
    EXPECT_EQ(agreed[0][0].toBool(), true);
    EXPECT_EQ(agreed[1][0].toBool(), false);
    EXPECT_EQ(agreed[2][0].toBool(), true);
    EXPECT_EQ(agreed[3][0].toBool(), false);
    EXPECT_FALSE(license.Agreed());
}

TEST(PagesTest, ConnectionTypeTakesOnlySerialOrNetwork) {
    ctlConnectionType page;
    // The page starts at 1. Setting 0 or 3 is ignored and leaves the earlier 2, so only 1 and 2
    // are accepted.
    EXPECT_EQ(page.ConnectionType(), 1);
    page.setConnectionType(2);
    EXPECT_EQ(page.ConnectionType(), 2);
    page.setConnectionType(0);
    page.setConnectionType(3);
    EXPECT_EQ(page.ConnectionType(), 2);
    page.setConnectionType(1);
    EXPECT_EQ(page.ConnectionType(), 1);
}

TEST(PagesTest, ViewLogOpensTheLogOnlyWhileItExists) {
    TempFolder folder;
    UiRobot robot;
    std::vector<std::string> opened;
    // The fake opener records each path and returns true, meaning the document opened.
    auto previous = Platform::Ui::setDocumentOpener([&](const std::string& path) {
        opened.push_back(path);
        return true;
    });
    ctlReport report;
    auto* button = report.findChild<QPushButton*>("cmdLogFile");
    EXPECT_EQ(button->text(), "View log...");
    report.setReportText("An error has occurred.");
    // The log path is set before the file exists, so Load finds nothing and leaves the button
    // disabled.
    report.setLogFilePath(folder / "KS_LOG.TXT");
    report.Load();
    EXPECT_FALSE(button->isEnabled());

    folder.write("KS_LOG.TXT", "log");
    // Load checks for the file again each time it runs, so the same page enables the button once
    // the log appears.
    report.Load();
    EXPECT_TRUE(button->isEnabled());
    button->click();
    EXPECT_EQ(opened, std::vector<std::string>{folder / "KS_LOG.TXT"});
    // The button is still enabled after the file is removed, yet the click reaches no opener, so
    // the click checks again that the log exists.
    std::filesystem::remove(folder / "KS_LOG.TXT");
    button->click();
    EXPECT_EQ(opened.size(), 1u);
    // A log that opened, or is gone, needs no word.
    EXPECT_TRUE(robot.boxes.empty()) << robot.boxTexts().front();
    Platform::Ui::setDocumentOpener(previous);
}

TEST(PagesTest, ViewLogWithoutAProgramForTextFilesTellsWhereTheLogIs) {
    TempFolder folder;
    UiRobot robot;
    const std::string log = folder.write("KS_LOG.TXT", "log");
    const std::vector<std::string> told{"Kestrup|No program is set up to open text files. The log file is " +
                                        log + ": open it with any text editor."};
    // Returns the page so it outlives the click. The opener's result can arrive after this
    // returns, and the last case destroys the page on purpose.
    auto clickViewLog = [&] {
        auto report = std::make_unique<ctlReport>();
        report->setLogFilePath(log);
        report->Load();
        report->findChild<QPushButton*>("cmdLogFile")->click();
        return report;
    };
    // An opener that returns false stands for a desktop with nothing to open text files, which
    // must produce the box naming the log's path.
    auto previous = Platform::Ui::setDocumentOpener([](const std::string&) { return false; });
    auto report = clickViewLog();
    EXPECT_EQ(robot.boxTexts(), told);
    // Clearing the opener makes the page start the launcher as a process, which the cases below
    // replace with scripts.
    Platform::Ui::setDocumentOpener({});

    // The desktop's opener (xdg-open) tells only by its exit status that it found no program.
    auto script = [&](const char* name, const std::string& body) {
        // Owner read, write and execute are set so the shell script can be started as the
        // launcher.
        const std::string file = folder.write(name, "#!/bin/sh\n" + body + "\n");
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
        return file;
    };
    auto openersEnded = [] {
        // Openers are found among the application object's children, so they outlive a destroyed
        // page, as the last case needs.
        for (QProcess* opener : qApp->findChildren<QProcess*>())
            if (opener->state() != QProcess::NotRunning)
                return false;
        return true;
    };
    struct Case {
        const char* name;
        std::string launcher;
        bool closedAtOnce;
        bool tellsWhereTheLogIs;
    };
    // Both the first and the last case use this script. Only whether the page still exists when it
    // ends makes the difference between a box and none.
    const std::string noProgram = script("xdg-open-4", "exit 4");
    for (const Case& row : {
             Case{"no program for text files", noProgram, false, true},
             Case{"the opener crashed", script("xdg-open-crash", "kill -KILL $$"), false, true},
             Case{"no opener installed", folder / "none", false, true},
             Case{"opened", script("xdg-open-0", "[ \"$1\" = '" + log + "' ]"), false, false},
             Case{"the page closed before the opener ended", noProgram, true, false},
         }) {
        SCOPED_TRACE(row.name);
        robot.boxes.clear();
        Platform::Ui::setDocumentLauncher(row.launcher);
        // Assigning here destroys the previous row's page before the new one is made.
        report = clickViewLog();
        // Openers that have ended are let go at the next open.
        EXPECT_EQ(qApp->findChildren<QProcess*>().size(), 1u);
        if (row.closedAtOnce)
            report.reset();
        // ASSERT ends the test instead of letting a hung script stall the remaining rows.
        ASSERT_TRUE(Platform::WaitUntil(openersEnded, 5000));
        Platform::DoEvents(); // what the ended opener posted
        // A box appears only when the opener failed, crashed or could not start and the page still
        // exists.
        EXPECT_EQ(robot.boxTexts(), row.tellsWhereTheLogIs ? told : std::vector<std::string>{});
    }
    Platform::Ui::setDocumentLauncher({});
    Platform::Ui::setDocumentOpener(previous);
}
