/*
 * Tests that drive the installer wizard through its pages with Qt widgets and GoogleTest. They
 * check captions, current steps and the fixture's `buttons()` string. The isEnabled checks after
 * agreeing show that square brackets in that string go with enabled buttons and parentheses with
 * disabled ones. Help viewers are swapped in through `Platform::Ui::setHelpViewerFactory`, and
 * registry values and `WizardSettings` are written before `start()` so that they shape how the
 * wizard opens. Command-line packages are passed as the argument to `start`.
 */
#include "WizardFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <stdexcept>
#include <utility>

#include "KestrupExe/WizardSettings.h"
#include "KestrupExe/ctlConnectionType.h"
#include "KestrupExe/ctlLicense.h"
#include "Pickett/ctlInstFileFinder.h"
#include "automation/Error.h"
#include "registry/Registry.h"
#include "ui/ListView.h"

using namespace Kestrup;
namespace Registry = Platform::Registry;

namespace {

// Adds two shortcuts to the shared wizard fixture for the steps that unlock Next on the package
// and licence pages.
class frmWizardTest : public WizardFixture {
protected:
    // Putting a path into the picker is what turns Next on for the package page, as the two
    // `buttons()` checks around its use show.
    void selectDemoPackage() {
        find<Pickett::ctlInstFileFinder>("ctlInstFileFinder1")->setFilePath(package());
    }
    void agree() { find<QRadioButton>("optAgree")->click(); }
};

} // namespace

// Walks the whole route forward and back, including both branches that follow the connection type
// page.
TEST_F(frmWizardTest, PagesCaptionsAndButtonsAlongThePackageRoad) {
    start();
    EXPECT_EQ(wizard->CurrentStep(), StepIntroduction);
    EXPECT_EQ(caption(), "Introduction - Kestrup");
    EXPECT_EQ(buttons(), "[Help][Cancel](< &Back)[&Next >](&Exit)");
    // The window shows the program's icon, drawn at the sizes a desktop asks for.
    for (int size : {16, 48, 256})
        EXPECT_EQ(wizard->windowIcon().pixmap(size).width(), size);

    // From the introduction, Next leads to the package page with Next disabled until a package is
    // chosen.
    click(NavNext);
    EXPECT_EQ(caption(), "Select installation package - Kestrup");
    // The picker lists the program folder, and Next waits for a choice.
    auto* picker = find<Pickett::ctlInstFileFinder>("ctlInstFileFinder1");
    EXPECT_EQ(picker->CurrentDirectory(), home());
    EXPECT_EQ(picker->InstallationType(), 2);
    EXPECT_EQ(buttons(), "[Help][Cancel][< &Back](&Next >)(&Exit)");
    selectDemoPackage();
    EXPECT_EQ(buttons(), "[Help][Cancel][< &Back][&Next >](&Exit)");

    click(NavNext);
    EXPECT_EQ(caption(), "License Agreement - Kestrup");
    EXPECT_EQ(buttons(), "[Help][Cancel][< &Back](&Next >)(&Exit)");
    // Only checks that the licence text contains the phrase, so wording around it may change.
    EXPECT_NE(find<ctlLicense>("ctlLicense1")->LicenseText().find("Licence agreement"), std::string::npos);
    agree();
    EXPECT_TRUE(button(NavNext)->isEnabled());
    // Choosing the other option turns Next off again, so the agreement is tracked live and not
    // only on the first click.
    find<QRadioButton>("optDontAgree")->click();
    EXPECT_FALSE(button(NavNext)->isEnabled());
    agree();

    click(NavNext);
    EXPECT_EQ(caption(), "Readme - Kestrup");
    EXPECT_EQ(buttons(), "[Help][Cancel][< &Back][&Next >](&Exit)");
    click(NavNext);
    EXPECT_EQ(caption(), "Connection type - Kestrup");
    click(NavBack);
    EXPECT_EQ(wizard->CurrentStep(), StepReadme);
    click(NavBack);
    EXPECT_EQ(wizard->CurrentStep(), StepLicense);
    // The agreement holds for the licence it was given to.
    EXPECT_EQ(buttons(), "[Help][Cancel][< &Back][&Next >](&Exit)");
    // Two Next clicks lead from the licence, past the readme, to the connection type page.
    click(NavNext);
    click(NavNext);

    auto* connection = find<ctlConnectionType>("ctlConnectionType1");
    // Connection type 1 leads to the serial port page and type 2 to the printers page. On both,
    // the last button reads Install and starts disabled.
    connection->setConnectionType(1);
    click(NavNext);
    EXPECT_EQ(caption(), "Select serial port - Kestrup");
    EXPECT_EQ(buttons(), "[Help][Cancel][< &Back](&Install)(&Exit)");
    click(NavBack);
    EXPECT_EQ(buttons(), "[Help][Cancel][< &Back][&Next >](&Exit)");
    connection->setConnectionType(2);
    click(NavNext);
    EXPECT_EQ(caption(), "Select printers - Kestrup");
    EXPECT_EQ(buttons(), "[Help][Cancel][< &Back](&Install)(&Exit)");
    click(NavBack);
    EXPECT_EQ(wizard->CurrentStep(), StepConnectionType);
    // Three steps back from the connection type page pass the readme and licence to the package
    // page, which keeps its chosen package and an enabled Next.
    click(NavBack);
    click(NavBack);
    click(NavBack);
    EXPECT_EQ(wizard->CurrentStep(), StepPackage);
    EXPECT_EQ(buttons(), "[Help][Cancel][< &Back][&Next >](&Exit)");
    click(NavBack);
    EXPECT_EQ(wizard->CurrentStep(), StepIntroduction);
}

TEST_F(frmWizardTest, HelpShowsTheContextOfThePageAlsoByF1) {
    start();
    // One help showing on the introduction, then F1 on the package page. `help.shown` records one
    // context per showing, in that order.
    click(NavHelp);
    click(NavNext);
    selectDemoPackage();
    // F1 reaches the wizard only when its window is active, so the test waits for that before
    // sending the key.
    wizard->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wizard.get()));
    QTest::keyClick(wizard.get(), Qt::Key_F1);
    EXPECT_EQ(help.shown, (std::vector<int32_t>{30000, 30001}));
    // Without a help location the file is looked for in the program folder.
    EXPECT_EQ(help.file, home() + "/Kestrup.chm");
    // Closing the wizard must also close the help viewer it opened.
    wizard->close();
    EXPECT_TRUE(help.closed);
}

// Runs twice. With `expected` true, `Close` raises an automation error that the wizard keeps quiet
// about. With it false, `Close` throws a `std::runtime_error`, whose text must appear on standard
// error. In both runs `close()` must still succeed.
TEST_F(frmWizardTest, AHelpViewerThatCannotCloseLetsTheWindowCloseAndOnlyTheUnexpectedIsReported) {
    // The viewer's own error is of no use to a user who is leaving; anything
    // else is a fault, told on standard error.
    class StuckHelp : public Platform::Ui::HelpViewer {
    public:
        explicit StuckHelp(bool expected) : expected_(expected) {}
        void setHelpFile(const std::string&) override {}
        void setContext(int32_t) override {}
        void Show(QWidget*) override {}
        void Close() override {
            if (expected_)
                Automation::raise(5, "HelpViewer:Close", "Invalid procedure call or argument");
            throw std::runtime_error("the viewer's window is gone");
        }

    private:
        bool expected_;
    };
    for (bool expected : {true, false}) {
        SCOPED_TRACE(expected);
        const auto previous =
            Platform::Ui::setHelpViewerFactory([expected] { return std::make_unique<StuckHelp>(expected); });
        start();
        click(NavHelp);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(wizard->close());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find("the viewer's window is gone") != std::string::npos, !expected) << said;
        // Restores the previous factory and drops the wizard, so the next pass and later tests
        // build a fresh wizard with the fixture's viewer.
        Platform::Ui::setHelpViewerFactory(previous);
        wizard.reset();
    }
}

// A `HelpLib` value under the machine-wide locations key names the help file, in place of the one
// in the program folder.
TEST_F(frmWizardTest, HelpFileComesFromTheMachineWideLocationWhenItExists) {
    std::string file = folder_.write("Help.chm", "help");
    Registry::SetValue(Registry::HKEY_LOCAL_MACHINE, "Software\\Korvessa\\Framewell\\Locations", "HelpLib",
                       file);
    start();
    click(NavHelp);
    EXPECT_EQ(help.file, file);
}

// With the setting on, the wizard opens on the package page with the box checked. Clicking the box
// writes an empty value when unchecked and `"ShowIntro"` when checked again.
TEST_F(frmWizardTest, IntroductionSettingStartsOnThePackagePageAndTheBoxWritesIt) {
    WizardSettings::setIntroductionScreen(true);
    start();
    EXPECT_EQ(wizard->CurrentStep(), StepPackage);
    // The one listing already shows the packages, before the picker was ever on screen.
    EXPECT_EQ(find<Platform::Ui::ListView>("lstDistribution")->ItemCount(), 1);
    auto* box = find<QCheckBox>("chkShowIntro");
    EXPECT_TRUE(box->isChecked());
    click(NavBack);
    EXPECT_EQ(caption(), "Introduction - Kestrup");
    box->click();
    EXPECT_EQ(WizardSettings::IntroductionScreen(), "");
    box->click();
    EXPECT_EQ(WizardSettings::IntroductionScreen(), "ShowIntro");
}

// The picker opens in the folder stored as `B1` under the user's `LastPath` key.
TEST_F(frmWizardTest, PickerStartsInTheLastPackageFolder) {
    std::filesystem::create_directories(folder_ / "packages");
    Registry::SetValue(Registry::HKEY_CURRENT_USER, "Software\\Korvessa\\Kestrup\\LastPath", "B1",
                       folder_ / "packages");
    start();
    click(NavNext);
    EXPECT_EQ(find<Pickett::ctlInstFileFinder>("ctlInstFileFinder1")->CurrentDirectory(),
              folder_ / "packages");
}

// A quoted package path on the command line fills the picker, and the first Next from the
// introduction jumps straight to the licence. After going back to the introduction, Next stops at
// the package page again, so the skip happens only once.
TEST_F(frmWizardTest, CommandLinePackageSkipsThePickerOnce) {
    start("\"" + package() + "\"");
    EXPECT_EQ(find<Pickett::ctlInstFileFinder>("ctlInstFileFinder1")->FilePath(), package());
    click(NavNext);
    EXPECT_EQ(wizard->CurrentStep(), StepLicense);
    click(NavBack);
    // The package page shows the package chosen.
    EXPECT_EQ(find<Pickett::ctlInstFileFinder>("ctlInstFileFinder1")->FilePath(), package());
    EXPECT_EQ(buttons(), "[Help][Cancel][< &Back][&Next >](&Exit)");
    click(NavBack);
    click(NavNext);
    EXPECT_EQ(wizard->CurrentStep(), StepPackage);
}

// The folder name mixes Latin, German and Cyrillic letters. The path must come through unchanged
// in the picker and, decoded as UTF-8, in the directory label's tooltip.
TEST_F(frmWizardTest, ACommandLinePackageInAFolderNamedInAnyScriptIsShownAsItIs) {
    const std::string named = folder_ / "Neue Pakete – Ärger ß Документы";
    std::filesystem::create_directories(named);
    DemoFiles::WriteDemoFiles(named);
    const std::string document = named + "/" + DemoFiles::PackageDocument;
    start("\"" + document + "\"");
    auto* picker = find<Pickett::ctlInstFileFinder>("ctlInstFileFinder1");
    EXPECT_EQ(picker->FilePath(), document);
    EXPECT_EQ(picker->findChild<QLabel*>("lblCurrDir")->toolTip(), QString::fromUtf8(named));
    click(NavNext);
    EXPECT_EQ(wizard->CurrentStep(), StepLicense);
}

// When the introduction is skipped, the wizard still opens on the package page. The skip past the
// picker then happens on the first Next from the introduction.
TEST_F(frmWizardTest, CommandLinePackageWithTheIntroductionSkippedStillSkipsThePicker) {
    WizardSettings::setIntroductionScreen(true);
    start("Demo.rbi");
    EXPECT_EQ(wizard->CurrentStep(), StepPackage);
    click(NavBack);
    click(NavNext);
    EXPECT_EQ(wizard->CurrentStep(), StepLicense);
}

// Help on the package page fails once, and the error is turned into the failure page. That page
// keeps the caption of the page where it happened, enables only Help and Exit, and shows the error
// text. It keeps the log button off, because the only log present comes from an earlier run.
TEST_F(frmWizardTest, AnErrorInAClickShowsTheFailurePageSayingWhatFailed) {
    // No installation ran: the log of an earlier run says nothing of this error.
    folder_.write("home/KS_LOG.TXT", "an earlier run's log");
    class FailingOnce : public FakeHelp {
    public:
        using FakeHelp::FakeHelp;
        void Show(QWidget* owner) override {
            if (std::exchange(first_, false))
                Automation::raise(53, "Help", "File not found: \"Kestrup.chm\"");
            FakeHelp::Show(owner);
        }

    private:
        bool first_ = true;
    };
    // The first `Show` raises file-not-found. Later ones pass through to the fake, so the second
    // Help click records the failure page's context.
    Platform::Ui::setHelpViewerFactory([this] { return std::make_unique<FailingOnce>(help); });
    start();
    click(NavNext);
    click(NavHelp);
    EXPECT_EQ(wizard->CurrentStep(), StepFailure);
    EXPECT_EQ(caption(), "Select installation package - Kestrup");
    EXPECT_EQ(buttons(), "[Help][Cancel](< &Back)(&Next >)[&Exit]");
    auto* report = find<QWidget>("ctlReportErr");
    EXPECT_EQ(report->findChild<QLabel*>("lblReportText")->text(),
              "An error has occurred: File not found: \"Kestrup.chm\"");
    EXPECT_FALSE(report->findChild<QPushButton*>("cmdLogFile")->isEnabled());
    click(NavHelp);
    EXPECT_EQ(help.shown, std::vector<int32_t>{30008});
    click(NavExit);
    EXPECT_FALSE(wizard->isVisible());
}
