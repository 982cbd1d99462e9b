// The package and firmware picker, headless, on folders of package documents
// and firmware images.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "ErrorNumber.h"
#include "KernelHeader.h"
#include "Pickett/ctlInstFileFinder.h"
#include "Pickett/frmSelectFirmware.h"
#include "Scoutel/Enums.h"
#include "Scoutel/FirmwareFinder.h"
#include "Scrivel/KSDoc.h"
#include "TempFolder.h"
#include "UiRobot.h"
#include "automation/Runtime.h"
#include "seams/Seams.h"
#include "ui/ListView.h"

namespace Pickett {
namespace {

using Platform::Ui::ListView;

// Fixture for the package picker: each test gets a fresh temporary folder whose Packages subfolder
// holds two package documents, a UiRobot whose recorded message boxes and folder requests the
// tests read and whose queued answers they fill, and a shown 600 by 300 control.
class PickerTest : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(packages);
        // The two dates sort one way as dates and the other way as text ("3/7/2004" after
        // "12/24/2023", since '3' > '1'); the header sorting test relies on that.
        writePackage(packages, "a.rbi", "Label Pro", "8.10", Automation::dateSerial(2004, 3, 7));
        writePackage(packages, "b.rbi", "Barcodes", "1.2", Automation::dateSerial(2023, 12, 24));
        control->resize(600, 300);
        control->show();
    }
    // Builds a KSDoc with the given title, version and build date, writes its XML to folder/name
    // and returns that path, which is also the key of the file's row in the list.
    static std::string writePackage(const std::string& folder, const std::string& name,
                                    const std::string& title, const std::string& version, double date) {
        auto doc = Automation::New<Scrivel::KSDoc>();
        doc->setApplicationName(title);
        doc->setVersion(version);
        doc->setBuildDate({date});
        const std::string path = folder + "/" + name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before any listing can read it.
        std::ofstream(path) << doc->WriteXML();
        return path;
    }
    // Each call looks the child up by object name, so these names must stay those the control
    // gives its widgets.
    ListView& list() { return *control->findChild<ListView*>("lstDistribution"); }
    QLabel& label() { return *control->findChild<QLabel*>("lblCurrDir"); }
    // Texts of every column of the keyed row, in column order; the count follows the mode, 3 for
    // packages and 2 for firmware.
    std::vector<std::string> row(const std::string& key) {
        std::vector<std::string> texts;
        for (int i = 0; i < list().columnCount(); ++i)
            texts.push_back(list().Text(list().Item(key), i));
        return texts;
    }
    std::vector<std::string> columns() {
        std::vector<std::string> captions;
        for (int i = 0; i < list().columnCount(); ++i)
            captions.push_back(list().ColumnCaption(i));
        return captions;
    }
    // Clicks the centre of the row's rectangle on the viewport, so selection takes the same path
    // as a user's click; the row must lie inside the visible area, which the fixture's size
    // allows.
    void clickRow(const std::string& key) {
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {},
                          list().visualItemRect(list().Item(key)).center());
    }

    // Members are built in declaration order, so folder exists before packages is derived from it,
    // and destroyed in reverse, so the control goes before the robot and the folder.
    TempFolder folder;
    std::string packages = folder / "Packages";
    UiRobot robot;
    std::unique_ptr<ctlInstFileFinder> control = std::make_unique<ctlInstFileFinder>();
};

// Load lists only the first time: two calls raise Selection once, with false, because nothing is
// chosen yet.
TEST_F(PickerTest, ListsThePackagesOfTheFolderAndHandsBackTheOneClicked) {
    // Shown in a running host, the control starts in package mode.
    EXPECT_EQ(control->InstallationType(), IT_Package);
    EXPECT_EQ(columns(), (std::vector<std::string>{"Name", "Version", "Date"}));
    QSignalSpy selection(control.get(), &ctlInstFileFinder::Selection);
    control->setCurrentDirectory(packages);
    EXPECT_EQ(list().ItemCount(), 0);
    control->Load();
    control->Load();
    ASSERT_EQ(selection.count(), 1);
    EXPECT_FALSE(selection.at(0).at(0).toBool());
    EXPECT_EQ(row(packages + "/a.rbi"), (std::vector<std::string>{"Label Pro", "8.10", "3/7/2004"}));
    EXPECT_EQ(row(packages + "/b.rbi"), (std::vector<std::string>{"Barcodes", "1.2", "12/24/2023"}));
    EXPECT_EQ(control->FilePath(), "");
    EXPECT_TRUE(control->SelectedPackage().isNothing());

    // A click raises Selection with true, and FilePath and SelectedPackage follow the clicked row.
    clickRow(packages + "/b.rbi");
    ASSERT_EQ(selection.count(), 2);
    EXPECT_TRUE(selection.at(1).at(0).toBool());
    EXPECT_EQ(control->FilePath(), packages + "/b.rbi");
    EXPECT_EQ(control->SelectedPackage()->ApplicationName(), "Barcodes");
    // The keyboard chooses as the mouse does.
    QTest::keyClick(&list(), Qt::Key_Down);
    ASSERT_EQ(selection.count(), 3);
    EXPECT_TRUE(selection.at(2).at(0).toBool());
    EXPECT_EQ(control->FilePath(), packages + "/a.rbi");
    EXPECT_TRUE(robot.boxes.empty());
}

// A missing file lists and signals nothing; an existing one is reached through ".." and an
// upper-case extension.
TEST_F(PickerTest, WritingFilePathListsTheFilesFolderAndSelectsItsRow) {
    const std::string other = folder / "Other";
    std::filesystem::create_directory(other);
    const std::string file = writePackage(other, "c.RBI", "Fonts", "2", Automation::dateSerial(2020, 1, 2));
    QSignalSpy selection(control.get(), &ctlInstFileFinder::Selection);

    control->setFilePath(folder / "Other/none.rbi");
    EXPECT_EQ(selection.count(), 0);
    EXPECT_EQ(list().ItemCount(), 0);

    control->setFilePath(folder / "Packages/../Other/c.RBI");
    // The directory comes back normalised: the ".." step is resolved.
    EXPECT_EQ(control->CurrentDirectory(), other);
    // Two signals in order: false for the new listing, then true for selecting the file's row.
    ASSERT_EQ(selection.count(), 2);
    EXPECT_FALSE(selection.at(0).at(0).toBool());
    EXPECT_TRUE(selection.at(1).at(0).toBool());
    EXPECT_EQ(control->FilePath(), file);
    EXPECT_EQ(control->SelectedPackage()->Version(), "2");
}

// 400 pixels are 6000 twips; 325 twips go to no column and the rest splits evenly: 2000 − 108.3 ≈
// 1891.7 twips each, within 15.
TEST_F(PickerTest, ColumnsShareTheListsWidthAndEveryHeaderClickFlipsTheOrder) {
    control->setCurrentDirectory(packages);
    control->Load();
    // Grows the control by the gap between 400 and the list's width, so the list comes out exactly
    // 400 pixels wide.
    control->resize(control->width() + 400 - list().width(), 300);
    ASSERT_EQ(list().width(), 400); // 6000 twips
    for (int column = 0; column < 3; ++column)
        EXPECT_NEAR(list().ColumnWidthTwips(column), 0.3333 * 6000 - 325.0 / 3, 15) << column;

    auto clickHeader = [&](int column) {
        auto* header = list().header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    auto names = [&] {
        std::vector<std::string> texts;
        for (auto* item : list().Items())
            texts.push_back(list().Text(item));
        return texts;
    };
    // The first click on Name sorts descending ("Label Pro" before "Barcodes") and the second
    // ascending.
    clickHeader(0);
    EXPECT_EQ(names(), (std::vector<std::string>{"Label Pro", "Barcodes"}));
    clickHeader(0);
    EXPECT_EQ(names(), (std::vector<std::string>{"Barcodes", "Label Pro"}));
    // After two clicks on column 0 the order is ascending, and a click on column 2 gives
    // descending again, so the flip carries across columns rather than restarting per column.
    clickHeader(2);
    EXPECT_EQ(list().SortKey(), 2);
    // Descending, as text: "3/7/2004" before "12/24/2023".
    EXPECT_EQ(names(), (std::vector<std::string>{"Label Pro", "Barcodes"}));
}

// The label shows the full path when it fits; at any width the tooltip holds the full path.
TEST_F(PickerTest, TheCaptionShortensToTheFoldersNameWhenTheLabelIsTooNarrow) {
    const std::string deep = folder / "a folder whose name is rather long for the caption/Packages";
    std::filesystem::create_directories(deep);
    control->resize(900, 300);
    control->setCurrentDirectory(deep);
    EXPECT_EQ(label().text().toStdString(), "Current Directory: " + deep);
    EXPECT_EQ(label().toolTip().toStdString(), deep);
    // As narrow as the control goes.
    control->resize(1, 300);
    // Too narrow, only the last folder name stays after "/.../"; widening again restores the whole
    // path.
    EXPECT_EQ(label().text(), QString("Current Directory: /.../Packages"));
    EXPECT_EQ(label().toolTip().toStdString(), deep);
    control->resize(900, 300);
    EXPECT_EQ(label().text().toStdString(), "Current Directory: " + deep);
    // Trailing separators and dots do not reach the caption.
    control->setCurrentDirectory(packages + "/./");
    EXPECT_EQ(label().text().toStdString(), "Current Directory: " + packages);
    // A folder that does not exist raises error number 76, the same number Load gives below for a
    // folder that has gone.
    EXPECT_EQ(errorNumberOf([&] { control->setCurrentDirectory(folder / "gone"); }), 76);
}

// With no queued answer the robot's folder request comes back cancelled, and the click relists the
// current folder.
TEST_F(PickerTest, BrowseOffersTheFolderChooserAndListsAgainAfterACancel) {
    control->setCurrentDirectory(packages);
    control->Load();
    auto& browse = *control->findChild<QPushButton*>("cmdDistrBrowse");

    // Cancelled: the folder is listed again as it is now.
    writePackage(packages, "c.rbi", "Late", "1", 0);
    browse.click();
    ASSERT_EQ(robot.folderRequests.size(), 1u);
    EXPECT_EQ(robot.folderRequests[0].title,
              "Select the directory containing the installation package to be uploaded.");
    EXPECT_EQ(robot.folderRequests[0].startFolder, packages);
    EXPECT_EQ(robot.folderRequests[0].owner, control.get());
    EXPECT_EQ(list().ItemCount(), 3);
    // A build date of 0 shows as "12/30/1899".
    EXPECT_EQ(row(packages + "/c.rbi"), (std::vector<std::string>{"Late", "1", "12/30/1899"}));

    // Chosen: that folder becomes the current one; its start loses one trailing separator.
    const std::string empty = folder / "Empty";
    std::filesystem::create_directory(empty);
    // An answer with a trailing separator is kept as given for CurrentDirectory; only the next
    // request's start folder drops it.
    robot.folderAnswers.push_back(empty + "/");
    QSignalSpy selection(control.get(), &ctlInstFileFinder::Selection);
    browse.click();
    EXPECT_EQ(control->CurrentDirectory(), empty + "/");
    EXPECT_EQ(list().ItemCount(), 0);
    EXPECT_EQ(selection.count(), 1);
    browse.click();
    // Index 2 is the third request; index 1 was the one that chose Empty.
    EXPECT_EQ(robot.folderRequests[2].startFolder, empty);
    EXPECT_TRUE(robot.boxes.empty());
}

// The document's bytes \xE9, \x80 and \xE4 must come out as "é", "€" and "ä", so the listing
// decodes them as Windows-1252.
TEST_F(PickerTest, BrowseReachesAFolderNamedInAnyScriptAndListsTheDocumentsWindows1252Texts) {
    // The file's name is UTF-8 on the disk; the document writes its texts in Windows-1252.
    const std::string chosen = folder / "Pakete ärger Документы";
    std::filesystem::create_directory(chosen);
    const std::string cafe =
        writePackage(chosen, "Café.rbi", "Caf\xE9 \x80", "1.0 \xE4", Automation::dateSerial(2024, 5, 1));
    // Wide enough for the whole path.
    control->resize(1600, 300);
    control->setCurrentDirectory(packages);
    control->Load();
    robot.folderAnswers.push_back(chosen);
    control->findChild<QPushButton*>("cmdDistrBrowse")->click();
    // The message after << is built only when the check fails, so front() is reached only when a
    // box exists.
    EXPECT_TRUE(robot.boxes.empty()) << robot.boxTexts().front();
    EXPECT_EQ(control->CurrentDirectory(), chosen);
    EXPECT_EQ(label().text(), QString::fromUtf8("Current Directory: " + chosen));
    EXPECT_EQ(label().toolTip(), QString::fromUtf8(chosen));
    ASSERT_EQ(list().ItemCount(), 1);
    EXPECT_EQ(row(cafe), (std::vector<std::string>{"Café €", "1.0 ä", "5/1/2024"}));
    // Checks the widget's own QString too, not only the std::string view of it.
    EXPECT_EQ(list().Items().front()->text(0), QString::fromUtf8("Café €"));
    clickRow(cafe);
    EXPECT_EQ(control->FilePath(), cafe);
    // Narrow, the label keeps the folder's own name whole.
    control->resize(1, 300);
    EXPECT_EQ(label().text(), QString::fromUtf8("Current Directory: /.../Pakete ärger Документы"));
}

// A failed Load does not use up the one Load: after the folder is moved back, Load still lists
// both packages.
TEST_F(PickerTest, AFailedListingIsShownNamingTheFileOrRaisedToTheProgramThatAsked) {
    // Load on a folder that does not exist fails and is not counted.
    control->setCurrentDirectory(packages);
    std::filesystem::rename(packages, folder / "Moved");
    EXPECT_EQ(errorNumberOf([&] { control->Load(); }), 76);
    std::filesystem::rename(folder / "Moved", packages);
    control->Load();
    EXPECT_EQ(list().ItemCount(), 2);

    // A folder that vanished is named as such.
    std::filesystem::remove_all(packages);
    // The cancelled Browse relists a folder that has been removed, which shows one box instead of
    // raising.
    control->findChild<QPushButton*>("cmdDistrBrowse")->click();
    ASSERT_EQ(robot.boxes.size(), 1u);
    EXPECT_EQ(robot.boxes[0].text, "Path not found: \"" + packages + "\"");
    // So does the check box, whose listing fails the same way.
    auto* box = control->findChild<QCheckBox*>("chkFirmwareOnly");
    // Each click switches mode and relists; both failures show a box and neither throws out of the
    // click, giving 3 boxes in all.
    EXPECT_NO_THROW(box->click());
    EXPECT_NO_THROW(box->click());
    ASSERT_EQ(robot.boxes.size(), 3u);
    EXPECT_EQ(robot.boxTexts()[1], "Pickett|Path not found: \"" + packages + "\"");
    EXPECT_EQ(robot.boxTexts()[2], "Pickett|Path not found: \"" + packages + "\"");
}

// Truncating to 400 bytes leaves XML whose last element never closes; notes.rbi is plain text.
TEST_F(PickerTest, DamagedDocumentsAreNamedInOneBoxPerListingAndTheOthersListed) {
    control->setCurrentDirectory(packages);
    control->Load();
    ASSERT_EQ(list().ItemCount(), 2);
    // Listed, a text file would be a row without a name, dated 12/30/1899, that no installation can use.
    const std::string notes = packages + "/notes.rbi";
    std::ofstream(notes) << "Labels to order: 500";
    const std::string whole = writePackage(packages, "c.rbi", "Cut", "1", Automation::dateSerial(2020, 1, 2));
    std::filesystem::resize_file(whole, 400);
    // The cancelled Browse relists; both damaged files share one box, c.rbi before notes.rbi, and
    // the good rows stay.
    control->findChild<QPushButton*>("cmdDistrBrowse")->click();
    EXPECT_EQ(
        robot.boxTexts(),
        (std::vector<std::string>{
            "Pickett|These package documents cannot be read and are not listed:\n\n"
            "The package document is damaged: it ends before its last element closes. Package document: \"" +
            whole +
            "\".\n\n"
            "The package document is damaged: it holds no Kestrup package. Package document: \"" +
            notes + "\".\n\nReplace or remove the damaged file, or Browse to another folder."}));
    EXPECT_EQ(list().ItemCount(), 2);
    clickRow(packages + "/b.rbi");
    EXPECT_EQ(control->SelectedPackage()->ApplicationName(), "Barcodes");
}

// A kernel image whose identifier follows its header.
std::string kernImage(const std::string& identifier) {
    // kernHeader(24) builds the header placed before the identifier; the NUL ends the identifier,
    // which is where the name read stops.
    return kernHeader(24) + identifier + '\0' + "kernel code";
}

// Adds four firmware images next to the two packages and sets the filter before any Load; with
// FF_All_Rubric the Tessel image is not listed.
class FirmwarePickerTest : public PickerTest {
protected:
    void SetUp() override {
        PickerTest::SetUp();
        demo = folder.write("Packages/demo.bin", kernImage("Rubric 8  Demo  Kernel  (COMPRESSED) "));
        rb10 = folder.write("Packages/rb10.bin", kernImage("RB 10.00"));
        folder.write("Packages/tessel.bin", kernImage("Tessel 2.05"));
        // The image writes its name in Windows-1252.
        folder.write("Packages/upper.BIN", kernImage("Rubric 8.20 Gr\xFC\xDF"
                                                     "e"));
        control->setCurrentDirectory(packages);
        control->setFilter(Scoutel::FF_All_Rubric);
    }
    QCheckBox& box() { return *control->findChild<QCheckBox*>("chkFirmwareOnly"); }

    // Paths of two images, kept as row keys for clicking and checking.
    std::string demo, rb10;
};

TEST_F(FirmwarePickerTest, TheCheckBoxSwitchesBetweenFirmwareFilesAndPackages) {
    control->Load();
    QSignalSpy selection(control.get(), &ctlInstFileFinder::Selection);
    // Switching to firmware raises Selection once with false, as the new listing selects nothing.
    QTest::mouseClick(&box(), Qt::LeftButton, {}, QPoint(5, box().height() / 2));
    EXPECT_TRUE(box().isChecked());
    EXPECT_EQ(control->InstallationType(), IT_Firmware_only);
    EXPECT_EQ(columns(), (std::vector<std::string>{"Name", "FileName"}));
    ASSERT_EQ(selection.count(), 1);
    EXPECT_FALSE(selection.at(0).at(0).toBool());
    // Only the families of the filter, only "bin" files in any case; the name is cleaned.
    EXPECT_EQ(list().ItemCount(), 3);
    // "Rubric 8  Demo  Kernel  (COMPRESSED) " loses "(COMPRESSED)" whatever its case, then each
    // run of blanks becomes one: "Rubric 8 Demo Kernel ", trailing blank kept.
    EXPECT_EQ(row(demo), (std::vector<std::string>{"Rubric 8 Demo Kernel ", "demo.bin"}));
    EXPECT_EQ(row(rb10), (std::vector<std::string>{"RB 10.00", "rb10.bin"}));
    // The upper-case ".BIN" extension is still listed.
    EXPECT_EQ(row(packages + "/upper.BIN"), (std::vector<std::string>{"Rubric 8.20 Grüße", "upper.BIN"}));
    EXPECT_EQ(Scoutel::CleanKernelName("Demo  Kernel  (COMPRESSED) "), "Demo Kernel ");

    clickRow(rb10);
    EXPECT_EQ(control->FilePath(), rb10);
    EXPECT_EQ(control->SelectedFirmware()->FirmwareName(), "RB 10.00");
    // With a firmware selected there is no package, and switching back clears the firmware too.
    EXPECT_TRUE(control->SelectedPackage().isNothing());

    box().click();
    EXPECT_EQ(control->InstallationType(), IT_Package);
    EXPECT_EQ(columns(), (std::vector<std::string>{"Name", "Version", "Date"}));
    EXPECT_EQ(list().ItemCount(), 2);
    EXPECT_EQ(list().Text(list().Item(packages + "/a.rbi")), "Label Pro");
    EXPECT_TRUE(control->SelectedFirmware().isNothing());
    EXPECT_TRUE(robot.boxes.empty());
}

// setFilePath before any Load lists the images and selects the file, and counts as the one Load,
// so the later Load leaves the selection as it is.
TEST_F(FirmwarePickerTest, WritingFilePathInFirmwareModeListsAndSelectsTheImage) {
    control->setInstallationType(IT_Firmware_only);
    control->setFilePath(rb10);
    EXPECT_EQ(columns(), (std::vector<std::string>{"Name", "FileName"}));
    EXPECT_EQ(list().ItemCount(), 3);
    EXPECT_EQ(control->FilePath(), rb10);
    EXPECT_EQ(control->SelectedFirmware()->FirmwareName(), "RB 10.00");
    // It was the one Load.
    control->Load();
    EXPECT_EQ(control->FilePath(), rb10);
}

// A mode change only relists once Load has run; after it, each change relists in the new mode.
TEST_F(FirmwarePickerTest, ProgramsSetTheModeAndFirmwareModeOnlyHidesTheBox) {
    // Before Load a change of mode lists nothing.
    control->setInstallationType(IT_Firmware_only);
    EXPECT_TRUE(box().isChecked());
    EXPECT_EQ(list().ItemCount(), 0);
    control->Load();
    EXPECT_EQ(list().ItemCount(), 3);
    // After Load, packages stay listed when a program asks for them.
    control->setInstallationType(IT_Package);
    EXPECT_FALSE(box().isChecked());
    EXPECT_EQ(list().ItemCount(), 2);
    EXPECT_TRUE(list().FindItem(packages + "/b.rbi"));

    // Firmware-only hides the box and forces firmware mode; turning it off shows the box again but
    // keeps the mode.
    control->setFirmwareModeOnly(true);
    EXPECT_FALSE(box().isVisible());
    EXPECT_EQ(control->InstallationType(), IT_Firmware_only);
    EXPECT_TRUE(list().FindItem(demo));
    control->setFirmwareModeOnly(false);
    EXPECT_TRUE(box().isVisible());
    EXPECT_EQ(control->InstallationType(), IT_Firmware_only);

    // The folder request's title follows the current mode.
    control->findChild<QPushButton*>("cmdDistrBrowse")->click();
    ASSERT_EQ(robot.folderRequests.size(), 1u);
    EXPECT_EQ(robot.folderRequests[0].title, "Select the directory containing the firmware to be uploaded.");
    EXPECT_EQ(list().ItemCount(), 3);
}

// This control is never shown, and its Load lists nothing yet still counts, so the Load after
// package mode is set lists nothing either.
TEST(Picker, LoadWithoutAModeListsNothingAndCountsAsTheOneLoad) {
    TempFolder folder;
    folder.write("a.rbi", "<Kestrup></Kestrup>");
    ctlInstFileFinder control;
    control.setCurrentDirectory(folder.path().string());
    control.Load();
    auto& list = *control.findChild<ListView*>("lstDistribution");
    EXPECT_EQ(list.ItemCount(), 0);
    control.setInstallationType(IT_Package);
    control.Load();
    EXPECT_EQ(list.ItemCount(), 0);
}

// robot.onForm runs on each shown form; OK with nothing chosen gives Nothing.
TEST_F(FirmwarePickerTest, SelectFirmwareKeepsWhatOKConfirmed) {
    std::string caption;
    robot.onForm = [&](QDialog& form) {
        caption = form.windowTitle().toStdString();
        UiRobot::click(form, "mcdOK");
    };
    EXPECT_TRUE(ShowFirmwareDialog(packages).isNothing());
    EXPECT_EQ(caption, "Select Firmware");

    robot.onForm = [&](QDialog& form) {
        auto& picker = *form.findChild<ctlInstFileFinder*>("ctlInstFileFinder1");
        // Inside the dialog the picker hides the firmware-only box.
        EXPECT_FALSE(picker.findChild<QCheckBox*>("chkFirmwareOnly")->isVisible());
        auto& files = *picker.findChild<ListView*>("lstDistribution");
        QTest::mouseClick(files.viewport(), Qt::LeftButton, {},
                          files.visualItemRect(files.Item(demo)).center());
        UiRobot::click(form, "mcdOK");
    };
    auto chosen = ShowFirmwareDialog(packages);
    ASSERT_FALSE(chosen.isNothing());
    EXPECT_EQ(chosen->Path(), demo);

    robot.onForm = [&](QDialog& form) {
        auto& files = *form.findChild<ListView*>("lstDistribution");
        // Selecting a row and pressing Cancel still gives Nothing; a missing start folder makes
        // the error escape with number 76.
        files.Item(demo)->setSelected(true);
        UiRobot::click(form, "cmdCancel");
    };
    EXPECT_TRUE(ShowFirmwareDialog(packages).isNothing());
    EXPECT_EQ(errorNumberOf([&] { ShowFirmwareDialog(folder / "gone"); }), 76);
}

// The seam override points KESTRUP_HOME at a temporary folder; with no directory set, the control
// reports that folder.
TEST(Picker, ReadWhileEmptyTheCurrentDirectoryIsTheProgramFolder) {
    TempFolder home;
    Platform::Seams::TestOverride seams{{"KESTRUP_HOME", home.path()}};
    ctlInstFileFinder control;
    EXPECT_EQ(control.CurrentDirectory(), home.path().string());
}

} // namespace
} // namespace Pickett
