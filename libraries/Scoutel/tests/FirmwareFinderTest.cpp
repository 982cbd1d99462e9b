/*
 * Drives FirmwareFinder over a temporary folder of crafted files and checks what a scan finds, the
 * order in which it reports, and how the free functions and the dialog seam behave. The fixture
 * writes twelve files and a subfolder named sub.bin, then connects handlers to FirmwareFound and
 * Progress that append to log_, so each test compares the log with the exact sequence of events.
 * The found handler also queues a task on the Qt application object. Its "pumped" entry shows that
 * the finder runs the message pump between an event and the next Progress. Progress handlers get
 * scanned, total and stop by reference, and setting stop ends the scan.
 */
#include "Scoutel/FirmwareFinder.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "ErrorNumber.h"
#include "KernelHeader.h"
#include "TempFolder.h"
#include "ui/FormHooks.h"

using namespace Scoutel;
using Automation::Ref;

namespace {

// A kernel image at byte 0: the 24 header bytes that kernHeader(24) yields, the NUL-ended
// identifier right after them at offset 24, then code bytes.
std::string kernImage(const std::string& identifier) {
    return kernHeader(24) + identifier + '\0' + "kernel code";
}

// An image behind a preamble that states its length, the header at byte 200.
std::string imageBehindPreamble(const std::string& identifier) {
    std::string image = kernImage(identifier);
    // The length is written as six zero-padded digits. For a 50-byte image, "1000050" is cut to
    // "000050", so tail is "cat > x -000050 " (16 bytes), and 183 '#' fill the rest of the first
    // 199 bytes.
    std::string tail = "cat > x -" + std::to_string(1000000 + image.size()).substr(1) + " ";
    return std::string(199 - tail.size(), '#') + tail + image;
}

std::string bootImage(const std::string& identifier) {
    // 48 bytes come before the identifier: 8 of 'h', "bootHdr" at index 8, and 33 dots.
    std::string image = std::string(8, 'h') + "bootHdr" + std::string(33, '.') + identifier + '\0';
    return image + std::string(20, 'b');
}

// A folder holding every kind of file a scan meets, and a log of the
// finder's events.
class FirmwareFinderTest : public testing::Test {
protected:
    void SetUp() override {
        // FW.BIN is the first file looked at, but its upper-case extension keeps it out of scans
        // for "bin".
        folder_.write("FW.BIN", kernImage("Rubric 8.20"));
        folder_.write("a_kern.bin", kernImage("Rubric  8.10  (compressed)"));
        folder_.write("b_preamble.bin", imageBehindPreamble("Rubric 10.10"));
        folder_.write("c_boot.bin", bootImage("Tessel 2.05"));
        // EXEC and RESU headers carry a readable identifier, yet no scan reports them and
        // IsKernelFile is false for both.
        folder_.write("d_exec.bin", kernHeader(24, "EXEC") + "Rubric 8.30" + '\0');
        folder_.write("e_resu.bin", kernHeader(24, "RESU") + "Rubric 8.30" + '\0');
        folder_.write("f_empty.bin", "");
        folder_.write("g_junk.bin", "no image here");
        folder_.write("h_rb10.bin", kernImage("RB 10.00 (COMPRESSED)"));
        // The identifier address 5000 lies past this file's end, so a scan must pass over the file
        // without stopping.
        folder_.write("i_badid.bin", kernHeader(5000) + "Rubric 8.40");
        folder_.write("kernel", kernImage("Rubric 7.60"));
        folder_.write("readme.txt", "text");
        // A directory with a .bin name gets no Progress, takes no place in the count of 12, and is
        // not entered.
        std::filesystem::create_directory(folder_ / "sub.bin");
        folder_.write("sub.bin/inner.bin", kernImage("Rubric 8.90"));

        finder_ = Automation::New<FirmwareFinder>();
        found_ = finder_->FirmwareFound.connect([this](Ref<Firmware> firmware) {
            log_.push_back("found " + firmware->FirmwareName() + "|" +
                           std::filesystem::path(firmware->Path()).filename().string());
            EXPECT_EQ(firmware->Key(), firmware->Path());
            // Runs at the pass of the message pump that follows the event.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [this] { log_.push_back("pumped"); }, Qt::QueuedConnection);
        });
        // stop is set only on the event whose scanned count equals stopAt_. With the default 0 no
        // event matches, because counts start at 1 for the first file.
        progress_ = finder_->Progress.connect([this](int32_t& scanned, int32_t& total, bool& stop) {
            log_.push_back("progress " + std::to_string(scanned) + "/" + std::to_string(total));
            stop = stopAt_ == scanned;
        });
    }

    // File names of a returned collection in its own order, which the tests compare with scan
    // order.
    std::vector<std::string> names(const Ref<Firmwares>& firmwares) const {
        std::vector<std::string> result;
        for (const auto& firmware : *firmwares)
            result.push_back(std::filesystem::path(firmware->Path()).filename().string());
        return result;
    }

    TempFolder folder_;
    Ref<FirmwareFinder> finder_;
    Automation::EventConnection found_;
    Automation::EventConnection progress_;
    // Collects entries from every handler across all scans of a test, so tests clear it where they
    // need a fresh sequence.
    std::vector<std::string> log_;
    int32_t stopAt_ = 0;
};

using Log = std::vector<std::string>;

} // namespace

TEST_F(FirmwareFinderTest, ScanReportsEachImageBeforeItsProgressAndPassesOverFilesItCannotParse) {
    finder_->setFilter(FF_All);
    // Progress comes only for files with the extension, after any FirmwareFound for that file and
    // its pump pass. Files that fail to parse (d to g and i) get a Progress but no event, and none
    // of them stops the scan.
    auto firmwares = finder_->GetFirmwares(folder_.path().string(), "bin");
    ASSERT_TRUE(firmwares);
    // Twelve files in the folder: FW.BIN counts as the first file looked at.
    // Names are cleaned: "(compressed)" goes in any case, runs of blanks become one, a trailing one stays.
    EXPECT_EQ(log_, (Log{"found Rubric 8.10 |a_kern.bin", "pumped", "progress 2/12",
                         "found Rubric 10.10|b_preamble.bin", "pumped", "progress 3/12",
                         "found Tessel 2.05|c_boot.bin", "pumped", "progress 4/12", "progress 5/12",
                         "progress 6/12", "progress 7/12", "progress 8/12", "found RB 10.00 |h_rb10.bin",
                         "pumped", "progress 9/12", "progress 10/12"}));
    EXPECT_EQ(names(firmwares), (Log{"a_kern.bin", "b_preamble.bin", "c_boot.bin", "h_rb10.bin"}));
    // Item takes a 1-based index or a path.
    auto first = firmwares->Item(1);
    EXPECT_EQ(first->Path(), folder_ / "a_kern.bin");
    EXPECT_EQ(firmwares->Item(first->Path()), first);
    EXPECT_EQ(firmwares->Count(), 4);
}

TEST_F(FirmwareFinderTest, FilterAdmitsFamiliesByTheFirstPatternThatMatches) {
    // Each call rescans with a new filter, while log_ keeps growing across calls.
    auto scan = [&](int32_t filter, const std::string& extension = "bin") {
        finder_->setFilter(filter);
        return names(finder_->GetFirmwares(folder_.path().string(), extension));
    };
    EXPECT_EQ(scan(0), Log{});
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "progress 2/12"), 1); // every bin file still reported
    // "Rubric 10.10" is no "Rubric 8*", and the pattern that takes it is the fourth.
    EXPECT_EQ(scan(FF_Rubric_8), Log{"a_kern.bin"});
    // "RB 10.00" in h_rb10 is admitted by the same family as "Rubric 10.10".
    EXPECT_EQ(scan(FF_Rubric_10), (Log{"b_preamble.bin", "h_rb10.bin"}));
    EXPECT_EQ(scan(FF_Tessel_2), Log{"c_boot.bin"});
    EXPECT_EQ(scan(FF_All_Rubric), (Log{"a_kern.bin", "b_preamble.bin", "h_rb10.bin"}));
    // Rubric 7.60 sits in kernel, which has no extension, so no scan for "bin" can find it.
    EXPECT_EQ(scan(FF_Rubric_7), Log{});
    // Without an extension only files that have none are looked at.
    log_.clear();
    EXPECT_EQ(scan(FF_All, ""), Log{"kernel"});
    // Leaving out the extension behaves as passing an empty one: both scans log the same three
    // entries.
    EXPECT_EQ(names(finder_->GetFirmwares(folder_.path().string())), Log{"kernel"});
    EXPECT_EQ(log_, (Log{"found Rubric 7.60|kernel", "pumped", "progress 11/12", "found Rubric 7.60|kernel",
                         "pumped", "progress 11/12"}));
    // The extension's case counts.
    EXPECT_EQ(scan(FF_All, "BIN"), Log{"FW.BIN"});
}

TEST_F(FirmwareFinderTest, StopMissingFolderAndARecountedTotal) {
    finder_->setFilter(FF_All);
    // The handler stops the scan at the second file, a_kern.bin. The firmware found just before
    // the stop stays in the result, and no later file is reported.
    stopAt_ = 2;
    auto firmwares = finder_->GetFirmwares(folder_.path().string(), "bin");
    EXPECT_EQ(names(firmwares), Log{"a_kern.bin"});
    EXPECT_EQ(log_, (Log{"found Rubric 8.10 |a_kern.bin", "pumped", "progress 2/12"}));

    log_.clear();
    // A missing folder, a file, or an empty path yields nothing and raises no event.
    EXPECT_TRUE(finder_->GetFirmwares(folder_ / "none", "bin").isNothing());
    EXPECT_TRUE(finder_->GetFirmwares(folder_ / "readme.txt", "bin").isNothing());
    EXPECT_TRUE(finder_->GetFirmwares("", "bin").isNothing());
    EXPECT_TRUE(log_.empty());

    // The total is read again for each event.
    stopAt_ = 0;
    // This handler is connected after the fixture's, so each event is logged before a file is
    // added. The first event logs 2/12, then log_ holds one entry and added1.txt is written, which
    // makes the next total 13 although .txt files are never looked at.
    auto adding = finder_->Progress.connect([&](int32_t&, int32_t&, bool&) {
        folder_.write("added" + std::to_string(log_.size()) + ".txt", "");
    });
    // With no family admitted there is no FirmwareFound, so the log holds only Progress entries.
    finder_->setFilter(0);
    finder_->GetFirmwares(folder_.path().string(), "bin");
    EXPECT_EQ(log_[0], "progress 2/12");
    EXPECT_EQ(log_[1], "progress 3/13");
}

TEST_F(FirmwareFinderTest, PathsThatDifferByCaseAreTwoFirmwares) {
    TempFolder folder;
    folder.write("a.bin", kernImage("Rubric 8.10"));
    folder.write("A.bin", kernImage("Rubric 8.20"));
    finder_->setFilter(FF_All);
    auto firmwares = finder_->GetFirmwares(folder.path().string(), "bin");
    ASSERT_EQ(firmwares->Count(), 2);
    EXPECT_EQ(firmwares->Item(folder / "a.bin")->FirmwareName(), "Rubric 8.10");
    EXPECT_EQ(firmwares->Item(folder / "A.bin")->FirmwareName(), "Rubric 8.20");
    // Lookup by path matches case exactly, so "a.BIN" finds neither entry.
    EXPECT_EQ(errorNumberOf([&] { firmwares->Item(folder / "a.BIN"); }), 5);
    firmwares->Remove(folder / "a.bin");
    EXPECT_EQ(firmwares->Count(), 1);
    // After Remove only one entry is left, so index 2 is out of range.
    EXPECT_EQ(errorNumberOf([&] { firmwares->Item(2); }), 9);
}

TEST_F(FirmwareFinderTest, KernelFileIsReadOnlyFromItsFirstByte) {
    // Both calls look at byte 0 only, so an image behind a preamble is no kernel file. A missing
    // file gives false and "" rather than an error.
    EXPECT_TRUE(finder_->IsKernelFile(folder_ / "a_kern.bin"));
    EXPECT_EQ(finder_->GetKernelName(folder_ / "a_kern.bin"), "Rubric  8.10  (compressed)");
    EXPECT_FALSE(finder_->IsKernelFile(folder_ / "b_preamble.bin"));
    EXPECT_EQ(finder_->GetKernelName(folder_ / "b_preamble.bin"), "");
    for (const char* other : {"d_exec.bin", "e_resu.bin", "c_boot.bin", "f_empty.bin", "none.bin"}) {
        EXPECT_FALSE(finder_->IsKernelFile(folder_ / other)) << other;
        EXPECT_EQ(finder_->GetKernelName(folder_ / other), "") << other;
    }

    // The 101 name bytes read as zeros past the end of the file.
    EXPECT_EQ(finder_->GetKernelName(folder_.write("tail.bin", kernHeader(24) + "Rubric 8.50")),
              "Rubric 8.50");
    EXPECT_EQ(finder_->GetKernelName(folder_.write("long.bin", kernHeader(24) + std::string(150, 'n'))),
              std::string(101, 'n'));
    // An identifier address far past the end reads as zeros and gives "" with no error.
    EXPECT_EQ(finder_->GetKernelName(folder_.write("far.bin", kernHeader(0x7FFE0000))), "");
    // A header cut short reads as zeros too: its identifier is the file's start.
    EXPECT_TRUE(finder_->IsKernelFile(folder_.write("cut.bin", "@(#)KERN\x01")));
    EXPECT_EQ(finder_->GetKernelName(folder_ / "cut.bin"), "@(#)KERN\x01");

    // kernHeader(-1) puts the identifier before the file's start, which raises 63 instead of the
    // "" that an address past the end gives.
    auto before = raisedError([&] { finder_->GetKernelName(folder_.write("before.bin", kernHeader(-1))); });
    EXPECT_EQ(before.Number(), 63);
    EXPECT_EQ(before.Source(), "Scoutel");
    // The offset is formed in 64 bits: INT32_MIN - INT32_MAX does not wrap to a position in the file.
    EXPECT_EQ(errorNumberOf([&] {
                  // Here the difference is INT32_MIN − INT32_MAX = −4294967295, which is negative
                  // and raises 63. In 32 bits it would wrap to 1, a place inside the file.
                  finder_->GetKernelName(folder_.write("wrap.bin", "@(#)KERN" + std::string(8, '\0') +
                                                                       int32Bytes(INT32_MAX) +
                                                                       int32Bytes(INT32_MIN)));
              }),
              63);
    // The reverse order gives +4294967295, past the end, so the name reads as zeros and comes out
    // "".
    EXPECT_EQ(
        finder_->GetKernelName(folder_.write("wrap2.bin", "@(#)KERN" + std::string(8, '\0') +
                                                              int32Bytes(INT32_MIN) + int32Bytes(INT32_MAX))),
        "");
    // A directory raises 75 instead of reading as no kernel.
    EXPECT_EQ(errorNumberOf([&] { finder_->IsKernelFile(folder_ / "sub.bin"); }), 75);
}

TEST_F(FirmwareFinderTest, LongPaths) {
    std::filesystem::path deep = folder_.path();
    // Segments of 60 characters are added until the path is at least 300 characters long.
    while (deep.string().size() < 300)
        deep /= std::string(60, 'd');
    std::filesystem::create_directories(deep);
    std::string file = (deep / "k.bin").string();
    std::ofstream(file, std::ios::binary) << kernImage("Rubric 8.10");
    EXPECT_TRUE(finder_->IsKernelFile(file));
    EXPECT_EQ(finder_->GetKernelName(file), "Rubric 8.10");
    finder_->setFilter(FF_All);
    EXPECT_EQ(names(finder_->GetFirmwares(deep.string(), "bin")), Log{"k.bin"});
    // A missing 300-character name gives false and nothing, not an error.
    std::string missing = folder_ / std::string(300, 'm');
    EXPECT_FALSE(finder_->IsKernelFile(missing));
    EXPECT_TRUE(finder_->GetFirmwares(missing, "bin").isNothing());
}

TEST(CleanKernelName, DropsTheBracketedWordWhereverItStandsAndNothingElse) {
    // Removal ignores case, as "(Compressed)" and "(COMPRESSED)" show, and works at any position.
    EXPECT_EQ(CleanKernelName("Kernel(compressed)X"), "KernelX");
    EXPECT_EQ(CleanKernelName("(Compressed)Rubric 8.10"), "Rubric 8.10");
    EXPECT_EQ(CleanKernelName("A(compressed)(COMPRESSED)B"), "AB");
    // What the removal leaves behind of blanks shrinks to one, a trailing one stays.
    EXPECT_EQ(CleanKernelName("Rubric  8.10  (compressed)"), "Rubric 8.10 ");
    EXPECT_EQ(CleanKernelName("Rubric (compressed) 8.10"), "Rubric 8.10");
    // Only the exact bracketed word is dropped, so "(compress)" stays.
    EXPECT_EQ(CleanKernelName("Rubric 8.10 (compress)"), "Rubric 8.10 (compress)");
}

namespace {

// A figure of /proc/self/status, in KiB.
int64_t statusKb(const std::string& field) {
    // Lines read like "VmRSS:   1234 kB". stoll skips the blanks after the colon and stops at "
    // kB".
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":"))
            return std::stoll(line.substr(field.size() + 1));
    // A missing field fails the test but returns 0, so the caller goes on.
    ADD_FAILURE() << field << " not in /proc/self/status";
    return 0;
}

// Starts the process's peak resident size afresh from its present size.
void resetPeakMemory() {
    // Writing 5 to clear_refs resets VmHWM to the present resident size, so a later peak shows
    // only what came after.
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace

TEST_F(FirmwareFinderTest, LargeFilesAreLookedAtInBoundedMemoryWithTheWindowAlive) {
    // Sparse files: one that a whole read would take into memory, one beyond
    // what a buffer holds; both ahead of the kernel in the scan's order.
    TempFolder folder;
    // 300 MiB of which only "ISO" is written, with resize_file extending the rest.
    std::filesystem::resize_file(folder.write("a-disc-image.bin", "ISO"), uint64_t{300} << 20);
    std::filesystem::resize_file(folder.write("b-huge.bin", ""), uint64_t{4} << 30);
    folder.write("kernel.bin", kernImage("Rubric 8.10"));

    // The sanitizer's allocator keeps what is freed, so the peak is what counts.
    const int64_t limitKb = 64 * 1024;
    resetPeakMemory();
    // The baseline is taken right after the reset. The limit of 64 * 1024 KiB is 64 MiB, far below
    // the size of either file.
    const int64_t before = statusKb("VmRSS");
    bool pumped = false;
    // Queued before the scan, this task can only run if the finder pumps messages while the scan
    // is under way.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { pumped = true; }, Qt::QueuedConnection);
    std::vector<bool> pumpedBy;
    std::vector<int64_t> growthAt;
    // Connected after the fixture's handler, it records for each Progress whether the queued task
    // had run and how far the peak had risen.
    auto watch = finder_->Progress.connect([&](int32_t&, int32_t&, bool&) {
        pumpedBy.push_back(pumped);
        growthAt.push_back(statusKb("VmHWM") - before);
    });
    finder_->setFilter(FF_All);
    auto firmwares = finder_->GetFirmwares(folder.path().string(), "bin");

    EXPECT_LT(statusKb("VmHWM") - before, limitKb);
    ASSERT_EQ(names(firmwares), Log{"kernel.bin"});
    EXPECT_EQ(firmwares->Item(1)->FirmwareName(), "Rubric 8.10");
    // Neither large file raises an event or an error. Each gets its Progress (1/3, 2/3), and the
    // scan still reaches the kernel.
    EXPECT_EQ(log_, (Log{"progress 1/3", "progress 2/3", "found Rubric 8.10|kernel.bin", "pumped",
                         "progress 3/3"}));
    // The window was served before the large file's Progress, not only after a kernel.
    EXPECT_EQ(pumpedBy, (std::vector<bool>{true, true, true}));
    for (int64_t growth : growthAt)
        EXPECT_LT(growth, limitKb);
}

// This program does not link the dialogs: the dialog is whatever the forms
// seam holds.
TEST_F(FirmwareFinderTest, FirmwareDialogIsTheOneBehindTheFormsSeam) {
    // With no hook installed, ChooseFirmware raises 5 and ShowFirmwareDialog returns nothing.
    EXPECT_FALSE(Platform::Ui::formHooks().chooseFirmware);
    EXPECT_EQ(errorNumberOf([] { Platform::Ui::ChooseFirmware({}); }), 5);
    EXPECT_FALSE(finder_->ShowFirmwareDialog(folder_.path().string(), 0));

    std::vector<std::string> asked;
    std::optional<Platform::Ui::FirmwareChoice> answer =
        Platform::Ui::FirmwareChoice{folder_ / "FW.BIN", "Rubric 8.20"};
    Platform::Ui::FormHooks hooks;
    // Records each request and answers from answer: a choice, nothing for a cancel, or an error
    // raised when the chosen path is empty.
    hooks.chooseFirmware = [&](const Platform::Ui::FirmwareRequest& request) {
        asked.push_back(request.startFolder + "|" + std::to_string(request.owner));
        if (answer && answer->path.empty())
            Automation::raise(Automation::RuntimeError::FileNotFound, "test");
        return answer;
    };
    // setFormHooks returns the hooks it replaces, and they are put back before the final check.
    const auto previous = Platform::Ui::setFormHooks(hooks);
    auto chosen = finder_->ShowFirmwareDialog(folder_.path().string(), 0x1234);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->Path(), folder_ / "FW.BIN");
    EXPECT_EQ(chosen->FirmwareName(), "Rubric 8.20");
    // A chosen firmware carries the dialog's path and name but an empty Key, unlike scanned ones
    // whose Key is their path.
    EXPECT_EQ(chosen->Key(), "");
    answer.reset(); // cancelled
    EXPECT_FALSE(finder_->ShowFirmwareDialog("/elsewhere", 0));
    answer = Platform::Ui::FirmwareChoice{}; // a step of the dialog fails
    // The error raised inside the hook does not escape: ShowFirmwareDialog returns nothing.
    EXPECT_FALSE(finder_->ShowFirmwareDialog("/elsewhere", 7));
    Platform::Ui::setFormHooks(previous);
    // The owner 0x1234 reaches the hook as 4660 in decimal.
    EXPECT_EQ(asked, (Log{folder_.path().string() + "|4660", "/elsewhere|0", "/elsewhere|7"}));
}
