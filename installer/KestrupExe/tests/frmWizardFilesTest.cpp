// The wizard with the files and folders it is given: package documents that
// name their files as Windows writes them, and settings that name what is
// not there.
#include "WizardFixture.h"

#include <QRadioButton>

#include "KestrupExe/WizardSettings.h"
#include "KestrupExe/ctlLicense.h"
#include "KestrupExe/ctlReadme.h"
#include "Pickett/ctlInstFileFinder.h"
#include "Scrivel/KSDoc.h"
#include "registry/Registry.h"

using namespace Kestrup;
namespace Registry = Platform::Registry;

namespace {

// Adds helpers that write more package documents into the program folder and choose one by setting
// the finder's path directly.
class frmWizardFilesTest : public WizardFixture {
protected:
    // A package document in the program folder naming these files.
    std::string writePackage(const std::string& name, const std::string& license,
                             const std::string& readme = {}) {
        auto doc = Automation::New<Scrivel::KSDoc>();
        doc->setApplicationName(name);
        doc->setUffFilePath(DemoFiles::FlashFileName);
        doc->setLicenseFilePath(license);
        doc->setReadMeFilePath(readme);
        // Named after the application, and pointing at the demo flash file, so the document
        // differs from the demo package in its licence and readme. The path written is returned
        // for choose().
        return folder_.write("home/" + name + ".rbi", doc->WriteXML());
    }
    void choose(const std::string& document) {
        find<Pickett::ctlInstFileFinder>("ctlInstFileFinder1")->setFilePath(document);
    }
    std::string licenseText() const { return find<ctlLicense>("ctlLicense1")->LicenseText(); }
};

} // namespace

TEST_F(frmWizardFilesTest, AnAgreementHoldsOnlyForTheLicenceItWasGivenTo) {
    folder_.write("home/Other.txt", "Other terms");
    const std::string other = writePackage("Other", "Other.txt");
    start();
    // Next from the introduction reaches the package page, where choose() can set the path.
    click(NavNext);
    choose(package());
    click(NavNext);
    find<QRadioButton>("optAgree")->click();
    EXPECT_TRUE(button(NavNext)->isEnabled());

    // Back on the package page another package is chosen; the agreement given to the first licence
    // must not carry over, so Next goes off again.
    click(NavBack);
    choose(other);
    click(NavNext);
    EXPECT_EQ(licenseText(), "Other terms");
    EXPECT_FALSE(find<ctlLicense>("ctlLicense1")->Agreed());
    EXPECT_FALSE(button(NavNext)->isEnabled());
}

TEST_F(frmWizardFilesTest, LicenceAndReadmeAreFoundWithBackslashesAndInAnotherCase) {
    std::filesystem::create_directories(folder_ / "home/docs");
    folder_.write("home/docs/license.RTF", "{\\rtf1 Windows terms}");
    folder_.write("home/windows-readme.txt", "Windows readme");
    start();
    click(NavNext);
    // The document names its files with backslashes and in a different case from the files on
    // disk, and both must still be found.
    choose(writePackage("Windows", "Docs\\License.rtf", "WINDOWS-README.TXT"));
    click(NavNext);
    EXPECT_EQ(wizard->CurrentStep(), StepLicense);
    // The RTF is shown as its plain text, without its control words.
    EXPECT_EQ(licenseText(), "Windows terms");
    find<QRadioButton>("optAgree")->click();
    click(NavNext);
    EXPECT_EQ(find<ctlReadme>("ctlReadme1")->ReadMeText(), "Windows readme");
}

TEST_F(frmWizardFilesTest, LicenceAndReadmeNamedInWindows1252AreTheDisksUtf8Files) {
    std::filesystem::create_directories(folder_ / "home/Übung");
    folder_.write("home/Übung/Lizenz Grüße.rtf", "{\\rtf1 Bedingungen f\xFCr alle}");
    // The readme's bytes are Windows-1252 too, and are shown below as "Café €".
    folder_.write("home/Liesmich ä.txt", "Caf\xE9 \x80");
    start();
    click(NavNext);
    // The names are given as Windows-1252 bytes, and they are split into literals so that each hex
    // escape ends before the letter after it. The files on disk carry the same names in UTF-8.
    choose(writePackage("Umlaut",
                        "\xDC"
                        "bung\\Lizenz Gr\xFC\xDF"
                        "e.rtf",
                        "Liesmich \xE4.txt"));
    click(NavNext);
    EXPECT_EQ(licenseText(), "Bedingungen für alle");
    find<QRadioButton>("optAgree")->click();
    click(NavNext);
    EXPECT_EQ(find<ctlReadme>("ctlReadme1")->ReadMeText(), "Café €");
}

TEST_F(frmWizardFilesTest, ALicenceThatNamesAFolderShowsAnEmptyPageNotTheFailurePage) {
    std::filesystem::create_directories(folder_ / "home/Terms");
    start();
    click(NavNext);
    // The licence path names a folder that exists; the page shows empty text and does not go to
    // StepFailure.
    choose(writePackage("Folder", "Terms"));
    click(NavNext);
    EXPECT_EQ(wizard->CurrentStep(), StepLicense);
    EXPECT_EQ(licenseText(), "");
    EXPECT_FALSE(button(NavNext)->isEnabled());
}

TEST_F(frmWizardFilesTest, AMissingLastPathFolderGivesTheProgramFolder) {
    // LastPath names a folder that was never created.
    Registry::SetValue(Registry::HKEY_CURRENT_USER, "Software\\Korvessa\\Kestrup\\LastPath", "B1",
                       folder_ / "gone");
    start();
    click(NavNext);
    EXPECT_EQ(wizard->CurrentStep(), StepPackage);
    EXPECT_EQ(find<Pickett::ctlInstFileFinder>("ctlInstFileFinder1")->CurrentDirectory(), home());
}

TEST_F(frmWizardFilesTest, AHelpLocationWithoutAFileGivesTheProgramFoldersHelp) {
    std::filesystem::create_directories(folder_ / "HelpFolder");
    // Neither a missing file nor a folder at HelpLib counts as a help file, and both give
    // Kestrup.chm in the program folder.
    for (const char* location : {"none.chm", "HelpFolder"}) {
        SCOPED_TRACE(location);
        Registry::SetValue(Registry::HKEY_LOCAL_MACHINE, "Software\\Korvessa\\Framewell\\Locations",
                           "HelpLib", folder_ / location);
        start();
        click(NavHelp);
        EXPECT_EQ(help.file, home() + "/Kestrup.chm");
        // The old wizard is destroyed before the next round starts another.
        wizard.reset();
    }
}
