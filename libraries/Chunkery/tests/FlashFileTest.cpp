/*
 * Tests FlashFile and Resources against bytes built by hand with the LittleEndian helpers. They
 * cover exact layouts of written files, round trips through FlashRead, the rules of
 * Resources::Add, the error raised for each kind of damaged file, and that a failed write keeps
 * the old file. Each test works in its own TempFolder. containerOf and romdChunk feed the reader
 * layouts that FlashWrite would never produce.
 */
#include "Chunkery/FlashFile.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <vector>

#include "ErrorNumber.h"
#include "LittleEndian.h"
#include "TempFolder.h"

using namespace Chunkery;
using Automation::New;
using Automation::Ref;

namespace {

// The directory's identifiers are random: blank them out before comparing.
std::string withoutIdentifiers(std::string file, int32_t n) {
    // The two identifiers of entry i sit at 28 + 16i, right after the 4-byte count.
    for (int32_t i = 0; i < n; ++i)
        file.replace(28 + 16 * i, 8, 8, '?');
    return file;
}

struct Summary {
    enum_ResourceType type;
    std::string name;
    std::string data;
    std::string device;
    bool operator==(const Summary&) const = default;
};
// Reduces each resource to type, name, data and device in list order, so whole lists compare in
// one EXPECT_EQ.
std::vector<Summary> summary(const Ref<Resources>& list) {
    std::vector<Summary> items;
    for (const auto& r : *list)
        items.push_back({r->ResourceType(), r->NameInPrinter(), r->DataString(), r->Device()});
    return items;
}

// A UFF file of raw chunks: each pair is a chunk and the length its directory entry gives.
std::string containerOf(const std::vector<std::pair<std::string, int32_t>>& chunks, int32_t count = -1) {
    // count, when given, overrides the directory's resource count, for counts that disagree with
    // the entries, such as -5.
    auto n = static_cast<int32_t>(chunks.size());
    std::string head = "@(#)RESU" + int16Bytes(24) + int16Bytes(static_cast<int16_t>(20 * n + 12)) +
                       int32Bytes(0) + int32Bytes(0) + int32Bytes(20 * n + 36) +
                       int32Bytes(count == -1 ? n : count);
    // Chunks start after the header, the directory and four zero bytes, which stand for an empty
    // resource name padded as FlashWrite pads it.
    int32_t offset = 24 + 20 * n + 12 + 4;
    std::string body;
    for (const auto& [chunk, length] : chunks) {
        // Identifiers 1 and 2 are arbitrary, since the reader ignores them.
        head += int32Bytes(1) + int32Bytes(2) + int32Bytes(offset + static_cast<int32_t>(body.size())) +
                int32Bytes(length);
        body += chunk;
    }
    head += int32Bytes(-1) + int32Bytes(1) + std::string(4 * n, '\0') + std::string(4, '\0');
    return head + body;
}
// size, when given, overrides the size field, which otherwise is name + 1 + data, as FlashWrite
// computes it.
std::string romdChunk(const std::string& name, const std::string& data, int32_t size = -1) {
    return "@(#)ROMD" + int16Bytes(24) + int16Bytes(16) +
           int32Bytes(size < 0 ? static_cast<int32_t>(name.size() + 1 + data.size()) : size) + int32Bytes(0) +
           int32Bytes(36) + std::string(12, '\0') + name + '\0' + data;
}

// While it lives, no file of this process grows past `bytes`: a longer write
// fails as on a full disk (with EFBIG, not the signal).
class FileSizeLimit {
public:
    // The soft limit is capped at the hard one, which a process cannot raise; the destructor puts
    // back the limit and the SIGXFSZ handler saved here.
    explicit FileSizeLimit(rlim_t bytes) : handler_(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit{std::min(bytes, old_.rlim_max), old_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*handler_)(int);
};

// A 10-byte kernel: the 8-byte magic and two more, so it takes 2 bytes of padding.
const std::string kKernel = std::string("@(#)KERN") + "\x01\x02";

class FlashFileTest : public testing::Test {
protected:
    Ref<FlashFile> file_ = New<FlashFile>();
    TempFolder folder_;
};

} // namespace

TEST_F(FlashFileTest, LayoutOfTheEdgeCases) {
    std::string path = folder_ / "out.uff";
    // With no resources and no name, the file is 36 bytes of header and directory plus 4 zeros for
    // the empty name, 40 in all.
    file_->FlashWrite(path);
    std::string empty = "@(#)RESU" + int16Bytes(24) + int16Bytes(12) + int32Bytes(0) + int32Bytes(0) +
                        int32Bytes(36) + int32Bytes(0) + int32Bytes(-1) + int32Bytes(1) +
                        std::string(4, '\0');
    EXPECT_EQ(TempFolder::read(path), empty);
    EXPECT_EQ(empty.size(), 40u);

    file_->setResourceName("AB");
    file_->AddResource(kKernel, "", true);
    int written = 0;
    // Connected after the first write, so it counts only the next one.
    auto connection = file_->FileIsWritten.connect([&] { ++written; });
    file_->FlashWrite(path);
    // Body size 12 is the 10-byte kernel padded; the name offset 56 is 20 + 36; the chunk sits at
    // 60, after "AB" and 2 zeros, with its unpadded length 10.
    std::string kernel = "@(#)RESU" + int16Bytes(24) + int16Bytes(32) + int32Bytes(12) + int32Bytes(0) +
                         int32Bytes(56) + int32Bytes(1) + "????????" + int32Bytes(60) + int32Bytes(10) +
                         int32Bytes(-1) + int32Bytes(1) + int32Bytes(0) + "AB" + std::string(2, '\0') +
                         kKernel + std::string(2, '\0');
    EXPECT_EQ(withoutIdentifiers(TempFolder::read(path), 1), kernel);
    EXPECT_EQ(kernel.size(), 72u);
    EXPECT_EQ(file_->Size(), 12);
    EXPECT_EQ(written, 1);

    auto x = New<FlashFile>();
    auto resource = x->AddResource("abc", "X", true);
    // 5 = "X", its zero and 3 data bytes.
    EXPECT_EQ(resource->Size(), 5);
    x->setResourceName("ABCD"); // a name of four gets four zeros
    x->FlashWrite(path);
    std::string romd = TempFolder::read(path);
    ASSERT_EQ(romd.size(), 24u + 32 + 8 + 44);
    EXPECT_EQ(romd.substr(56, 8), std::string("ABCD") + std::string(4, '\0'));
    // The directory's length field holds 41, the unpadded 36 + 5 chunk, while the chunk itself is
    // padded to 44.
    EXPECT_EQ(romd.substr(40, 4), int32Bytes(41));
    EXPECT_EQ(romd.substr(64), romdChunk("X", "abc") + std::string(3, '\0'));
    EXPECT_EQ(x->Size(), 44);
}

TEST_F(FlashFileTest, WrittenResourcesReadBackInOrder) {
    // Bytes that text handling could alter: CR LF, a zero and 0xFF.
    std::string source = folder_.write("readme.txt", std::string("line\r\n\0\xFF", 8));
    file_->AddResource("data one", "a.b", true, "C:");
    file_->AddResource(source, "", false);
    file_->AddResource("", "empty", true);
    file_->AddResource("caf\xE9", "caf\xE9", true);
    // Added last, yet the kernel becomes item 1.
    file_->AddResource(kKernel + std::string(3, 'k'), "", true);
    // Written to the file, but skipped when read back.
    file_->AddResource("hidden", ".recrcX", true);
    EXPECT_EQ(file_->Resources()->Item(1)->ResourceType(), KERN);
    EXPECT_EQ(file_->Resources()->Item("kern")->DataString(), kKernel + "kkk");
    EXPECT_EQ(file_->Resources()->Item("README.TXT")->Path(), source);
    // 6 = the 5 bytes of "empty", its zero and no data; the lookup in capitals still finds it.
    EXPECT_EQ(file_->Resources()->Item("EMPTY")->Size(), 6);

    std::string path = folder_ / "pkg.uff";
    file_->FlashWrite(path);
    auto back = New<FlashFile>();
    std::vector<std::pair<enumAction, std::string>> actions;
    auto connection = back->ActionStatus.connect(
        [&](enumAction a, const std::string& text) { actions.emplace_back(a, text); });
    EXPECT_TRUE(back->FlashRead(path));
    // Every resource read back has device "c:", whatever it had when written, and the ".recrcX"
    // resource is absent.
    std::vector<Summary> expected{{KERN, "", kKernel + "kkk", "c:"},
                                  {ROMD, "a.b", "data one", "c:"},
                                  {ROMD, "README.TXT", std::string("line\r\n\0\xFF", 8), "c:"},
                                  {ROMD, "empty", "", "c:"},
                                  {ROMD, "caf\xE9", "caf\xE9", "c:"}};
    EXPECT_EQ(summary(back->Resources()), expected);
    // The Windows-1252 name appears as UTF-8 in the status text.
    std::vector<std::pair<enumAction, std::string>> expectedActions{{ReadFile, "Loading flashfile"},
                                                                    {ExtractFiles, "Loading kernel"},
                                                                    {ExtractFiles, "Loading a.b"},
                                                                    {ExtractFiles, "Loading README.TXT"},
                                                                    {ExtractFiles, "Loading empty"},
                                                                    {ExtractFiles, "Loading café"},
                                                                    {Finished, ""}};
    EXPECT_EQ(actions, expectedActions);

    // Written again from what was read, the file is the same byte for byte.
    back->Resources()->Add("hidden", ".recrcX", true);
    std::string again = folder_ / "again.uff";
    back->FlashWrite(again);
    // Six resources: the five read plus ".recrcX" added again at the end, where it stood in the
    // first write; identifiers differ between writes and are blanked.
    EXPECT_EQ(withoutIdentifiers(TempFolder::read(again), 6), withoutIdentifiers(TempFolder::read(path), 6));
}

TEST_F(FlashFileTest, ResourcesKeepOneKernelFirstAndTheirNames) {
    auto list = file_->Resources();
    // Resources() returns the same list each time.
    EXPECT_EQ(list, file_->Resources());
    std::string readme = folder_.write("readme.txt", "r");
    EXPECT_EQ(list->Add(readme, "", false)->NameInPrinter(), "README.TXT");
    // The disk's name is UTF-8; the printer's is Windows-1252, in capitals.
    std::string umlaut = folder_.write("Grüße café.txt", "g");
    EXPECT_EQ(list->Add(umlaut, "", false)->NameInPrinter(), "GR\xDC\xDF"
                                                             "E CAF\xC9.TXT");
    // Exactly ".resrc" keeps its case; any other spelling is upper-cased.
    EXPECT_EQ(list->Add(readme, ".resrc", false)->NameInPrinter(), ".resrc");
    EXPECT_EQ(New<Resources>()->Add(readme, ".RESRC", false)->NameInPrinter(), ".RESRC");
    EXPECT_EQ(New<Resources>()->Add(readme, ".Resrc", false)->NameInPrinter(), ".RESRC");
    EXPECT_EQ(list->Add(readme, "x.y", false, "CARD1:")->Device(), "card1:");
    // 7 bytes cannot hold the 8-byte kernel magic, so this is a ROM-disk resource.
    EXPECT_EQ(list->Add("1234567", "short", true)->ResourceType(), ROMD);
    auto kernel = list->Add(kKernel, "", true);
    EXPECT_EQ(kernel, list->Item(1));

    std::vector<Summary> before = summary(list);
    // Each failed Add below must leave the list as it was, which the comparison with before
    // checks.
    EXPECT_TRUE(isError(raisedError([&] { list->Add(kKernel, "", true); }), 30001, "Resources:Add",
                        "Can't add more than one kernel"));
    EXPECT_TRUE(isError(raisedError([&] { list->Add("data", "", true); }), 30001, "Resources:Add",
                        "Name in printer is missing"));
    // A missing path, a folder and a hidden file all fail the visibility check.
    for (const std::string& bad : {folder_ / "none", folder_.path().string(), folder_.write(".hidden", "h")})
        EXPECT_TRUE(isError(raisedError([&] { list->Add(bad, "", false); }), 30001, "Resources:Add:CheckPath",
                            "Path is not valid"));
    // Keys compare without regard to case: "Short" clashes with "short" and is refused with error
    // 457.
    EXPECT_EQ(errorNumberOf([&] { list->Add("other", "Short", true); }), 457);
    EXPECT_EQ(summary(list), before);

    // Removing the kernel by its key frees the kernel's place, so a new kernel is accepted and
    // again put first.
    list->Remove("KERN");
    list->Add(kKernel, "", true);
    EXPECT_EQ(list->Item(1)->ResourceType(), KERN);
    EXPECT_EQ(errorNumberOf([&] { list->Remove("none"); }), 5);
}

TEST_F(FlashFileTest, DamagedFilesRaiseAClearErrorAndAddNothing) {
    file_->AddResource("keep", "KEEP", true);
    struct Case {
        const char* what;
        std::string bytes;
        int32_t number;
        std::string fault;
    };
    // A container with one 40-byte ROMD chunk; the directory length of 38 does not matter, since a
    // ROMD chunk's own size field decides its data.
    std::string valid = containerOf({{romdChunk("A", "aa") + "\0\0\0", 38}});
    std::string hugeCount = valid;
    // The count at offset 24 becomes 268435456, so 28 + 16n lies far past the file.
    hugeCount.replace(24, 4, int32Bytes(0x10000000));
    std::string farChunk = valid;
    // The first entry's chunk offset, at 36, is moved to INT32_MAX.
    farChunk.replace(36, 4, int32Bytes(INT32_MAX));
    // Cases with an empty fault check only the error number, since that error comes from
    // Resources::Add rather than the reader. A chunk typed KERN without the magic becomes a
    // nameless ROM-disk resource, and the second of two kernels is refused, which also takes back
    // the first.
    const Case cases[] = {
        {"truncated", valid.substr(0, 20), 30001, "the file is shorter than a flash file header"},
        {"wrong magic", "@(#)RESX" + valid.substr(8), 30001, "it does not begin with \"@(#)RESU\""},
        {"huge count", hugeCount, 30001, "its directory of 268435456 resources does not fit in the file"},
        {"negative count", containerOf({}, -5), 30001,
         "its directory of -5 resources does not fit in the file"},
        {"chunk past the end", farChunk, 30001, "the chunk of resource 1 lies outside the file"},
        {"data past the end", containerOf({{romdChunk("A", "aa", 1000), 38}}), 30001,
         "the data of \"A\" have a size that does not fit in the file"},
        {"size below the name", containerOf({{romdChunk("ABC", "", 2), 40}}), 30001,
         "the data of \"ABC\" have a size that does not fit in the file"},
        {"name without zero", containerOf({{romdChunk("A", "").substr(0, 37), 37}}), 30001,
         "the name of resource 1 has no terminating zero"},
        {"name of 65", containerOf({{romdChunk(std::string(65, 'n'), ""), 102}}), 5, ""},
        {"kernel past the end", containerOf({{kKernel, 11}}), 30001,
         "the kernel chunk of resource 1 reaches past the end of the file"},
        {"kernel without its magic", containerOf({{"XXXXKERN" + std::string(20, 'k'), 28}}), 30001, ""},
        {"second chunk fails", containerOf({{romdChunk("B", "b") + "\0\0\0\0", 38}, {kKernel, 30}}), 30001,
         ""},
        {"two kernels", containerOf({{kKernel + "\0\0", 10}, {kKernel + "\0\0", 10}}), 30001, ""},
    };
    for (const auto& c : cases) {
        std::string path = folder_.write("bad.uff", c.bytes);
        auto error = raisedError([&] { file_->FlashRead(path); });
        EXPECT_EQ(error.Number(), c.number) << c.what;
        if (!c.fault.empty()) {
            EXPECT_EQ(error.Description(), "The flash file \"" + path + "\" is damaged: " + c.fault + ".")
                << c.what;
        }
        // Only "KEEP" remains: nothing from a damaged file is added.
        EXPECT_EQ(file_->Resources()->count(), 1) << c.what;
    }
    EXPECT_TRUE(isError(raisedError([&] { file_->FlashRead(folder_ / "none.uff"); }), 30001,
                        "FlashFile:FlashRead", "File not found"));
    EXPECT_TRUE(file_->FlashRead(folder_.write("empty.uff", containerOf({}))));
    EXPECT_TRUE(
        file_->FlashRead(folder_.write("skip.uff", containerOf({{romdChunk(".recrcA", "") + "\0\0\0", 44},
                                                                {romdChunk(".RECRC", "r") + "\0\0", 43}}))));
    // ".recrcA" is skipped, but ".RECRC" is not, the prefix test being case-sensitive, so it
    // becomes item 2 after "KEEP".
    EXPECT_EQ(file_->Resources()->Item(2)->NameInPrinter(), ".RECRC");
    EXPECT_EQ(file_->Resources()->count(), 2);
}

TEST_F(FlashFileTest, WritingReplacesTheFileWholeOrNotAtAll) {
    std::string path = folder_.write("pkg.uff", "old contents");
    // One resource more than MaxResources, which FlashWrite refuses with error 6 before touching
    // the file.
    for (int i = 0; i <= FlashFile::MaxResources; ++i)
        file_->AddResource("d", "F" + std::to_string(i), true);
    EXPECT_EQ(errorNumberOf([&] { file_->FlashWrite(path); }), 6);
    EXPECT_EQ(TempFolder::read(path), "old contents");
    file_->Resources()->Remove(1);
    file_->FlashWrite(path);
    const std::string written = TempFolder::read(path);
    // The directory-length field at offset 10 is checked against 20n + 12 for n = 1637 entries.
    EXPECT_EQ(written.substr(10, 2), int16Bytes(20 * 1637 + 12));
    // A path inside a missing folder fails with error 75.
    EXPECT_EQ(errorNumberOf([&] { file_->FlashWrite(folder_ / "no-folder/pkg.uff"); }), 75);
    // A write the disk refuses halfway leaves the last file whole.
    file_->Resources()->Remove(1);
    // The new file holds this resource's data, as long as the whole old file, besides the other
    // chunks, so it passes the limit set below.
    file_->AddResource(std::string(written.size(), 'x'), "LARGE", true);
    {
        FileSizeLimit limit(written.size() + 1000);
        EXPECT_EQ(errorNumberOf([&] { file_->FlashWrite(path); }), 75);
    }
    EXPECT_TRUE(TempFolder::read(path) == written);
    // The folder holds only pkg.uff: the failed write left no other file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 1);
}
