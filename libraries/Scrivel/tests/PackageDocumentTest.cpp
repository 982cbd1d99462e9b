#include "Scrivel/PackageDocument.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "ErrorNumber.h"
#include "TempFolder.h"

using namespace Scrivel;

namespace {

// A package in the folder whose UFF file "Sub\Pack.uff" is written by the test.
class PackageFlashFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(folder.path() / "sub");
        package->setPath(folder / "pack.rbi");
        package->setUffFilePath("Sub\\Pack.uff");
        for (const char* title : {"HELLO.PRG", "logo.pcx"})
            package->PrinterFiles()->Add()->setFileTitle(title);
    }
    // The UFF file with the named resources.
    void writeUff(std::initializer_list<const char*> names) {
        auto flash = Automation::New<Chunkery::FlashFile>();
        for (const char* name : names)
            flash->AddResource("data of " + std::string(name), name, true);
        flash->FlashWrite(uff);
    }

    TempFolder folder;
    const std::string uff = folder / "sub/Pack.uff";
    Automation::Ref<KSDoc> package = Automation::New<KSDoc>();
};

} // namespace

TEST_F(PackageFlashFileTest, AUffFileThatHoldsEveryFileOfThePackageIsRead) {
    // Names in the UFF file compare without regard to case, as the upload looks them up.
    writeUff({"hello.prg", "LOGO.PCX", "extra.dat"});
    auto flash = ReadPackageFlashFile(*package);
    EXPECT_EQ(flash->Resources()->Item("HELLO.PRG")->DataString(), "data of hello.prg");
    EXPECT_EQ(flash->Resources()->count(), 3);
}

TEST_F(PackageFlashFileTest, APackageItsUffFileCannotServeIsNamedWithWhatIsWrong) {
    // Missing, or not named at all.
    EXPECT_TRUE(isError(raisedError([&] { ReadPackageFlashFile(*package, "Here"); }), 9999, "Here",
                        "Uff file is missing: \"" + folder.path().string() + "/Sub/Pack.uff\"."));
    package->setUffFilePath("");
    EXPECT_TRUE(isError(raisedError([&] { ReadPackageFlashFile(*package); }), 9999, "Scrivel",
                        "Uff file is missing: the package document names none."));
    package->setUffFilePath("sub/pack.uff");

    // A file of the package that the UFF file does not hold: named with the UFF file.
    writeUff({"HELLO.PRG"});
    EXPECT_TRUE(isError(raisedError([&] { ReadPackageFlashFile(*package); }), 9999, "Scrivel",
                        "The package document is damaged: its file \"logo.pcx\" is not in its UFF file \"" +
                            uff + "\"."));
    // "HELLO.PRG" held only as a prefix of another name does not count.
    writeUff({"HELLO.PRG.OLD", "logo.pcx"});
    EXPECT_TRUE(isError(raisedError([&] { ReadPackageFlashFile(*package); }), 9999, "Scrivel",
                        "The package document is damaged: its file \"HELLO.PRG\" is not in its UFF file \"" +
                            uff + "\"."));

    // A UFF file cut short raises its own error.
    writeUff({"HELLO.PRG", "logo.pcx"});
    std::filesystem::resize_file(uff, std::filesystem::file_size(uff) - 5);
    EXPECT_EQ(errorNumberOf([&] { ReadPackageFlashFile(*package); }), Chunkery::ChunkeryError);
}

TEST_F(PackageFlashFileTest, NamesTheDocumentWritesInWindows1252AreTheDisksUtf8Names) {
    // The folder of the package is named in two scripts; the document names
    // its files in Windows-1252: "Ärger\Paket é.uff", "Lizenz ü.rtf".
    const auto home = folder.path() / "Pakete ärger Документы";
    std::filesystem::create_directories(home / "Ärger");
    package->setPath(home / "Café.rbi");
    package->setUffFilePath("\xC4rger\\Paket \xE9.uff");
    auto flash = Automation::New<Chunkery::FlashFile>();
    flash->AddResource("hello", "HELLO.PRG", true);
    flash->FlashWrite(home / "Ärger/Paket é.uff");
    const std::string license = folder.write("Pakete ärger Документы/lizenz Ü.RTF", "terms");

    const PackageFile found = LocatePackageFile(*package, "Lizenz \xFC.rtf");
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.path, license);
    const PackageFile missing = LocatePackageFile(*package, "Liesmich \xE4.txt");
    EXPECT_FALSE(missing.found);
    EXPECT_EQ(missing.path, (home / "Liesmich ä.txt").string());

    // The file the UFF file lacks is named in UTF-8, as the path beside it.
    EXPECT_TRUE(isError(raisedError([&] { ReadPackageFlashFile(*package); }), 9999, "Scrivel",
                        "The package document is damaged: its file \"logo.pcx\" is not in its UFF file \"" +
                            (home / "Ärger/Paket é.uff").string() + "\"."));
    package->PrinterFiles()->Remove(2);
    package->PrinterFiles()->Add()->setFileTitle("Gr\xFC\xDF"
                                                 "e.prg");
    EXPECT_TRUE(isError(raisedError([&] { ReadPackageFlashFile(*package); }), 9999, "Scrivel",
                        "The package document is damaged: its file \"Grüße.prg\" is not in its UFF file \"" +
                            (home / "Ärger/Paket é.uff").string() + "\"."));
    package->PrinterFiles()->Remove(2);
    EXPECT_EQ(ReadPackageFlashFile(*package)->Resources()->Item("HELLO.PRG")->DataString(), "hello");
}
