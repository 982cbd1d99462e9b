/*
 * Reads and writes flash files. Each file has a 24-byte "@(#)RESU" header, a directory of 16-byte
 * entries, the padded resource name, then one chunk per resource, with all integers little-endian.
 * FlashRead has Reader parse and check the whole file into Entry values before adding anything to
 * the list that Resources() creates on first use. If adding fails, it takes back what it added.
 * FlashWrite builds body and directory in one pass over that list, then joins header, directory,
 * name and body and hands the whole file to ReplaceFileContents in one call.
 */
#include "Chunkery/FlashFile.h"

#include <chrono>
#include <random>
#include <vector>

#include "automation/Error.h"
#include "automation/Runtime.h"
#include "files/FileContents.h"
#include "files/ReplacementFile.h"

namespace Chunkery {

namespace {

// Header bytes: magic 8, then header length and directory length (2 each), then body size, a zero
// and the offset of the resource name (4 each), so 8 + 2 + 2 + 4 + 4 + 4 = 24.
constexpr int32_t kHeaderLength = 24;
constexpr int32_t kRomdExtensionLength = 16;
// Offset of the name from the start of a ROMD chunk: the 24 header bytes plus 12 zero bytes.
constexpr int32_t kRomdNameOffset = 36;
// A ROM-disk name holds at most 64 characters.
constexpr int32_t kNameWindow = 65;
constexpr const char* kReadSource = "FlashFile:FlashRead";

// Appends the low two bytes of value, least significant first.
void putInt16(std::string& out, int32_t value) {
    for (int i = 0; i < 2; ++i)
        out += static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
}
// Appends the low four bytes, least significant first, so -1 comes out as four 0xFF bytes.
void putInt32(std::string& out, int64_t value) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF);
}
// Appends 0 to 3 zeros so the length becomes a multiple of four: a length of 41 gets 3, a length
// of 44 gets none.
void padToFour(std::string& out) {
    out.append((4 - out.size() % 4) % 4, '\0');
}

// Each identifier is the product of two draws from 1 to 32767; readers ignore it.
int32_t randomIdentifier() {
    // The generator is seeded again from the clock on each call.
    std::minstd_rand generator(
        static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<int32_t> draw(1, 32767);
    int32_t a = draw(generator);
    // The product is at most 32767 * 32767 = 1073676289, below INT32_MAX, so it cannot overflow.
    return a * draw(generator);
}

[[noreturn]] void raiseTooLarge() {
    Automation::raise(Automation::RuntimeError::Overflow, "FlashFile:FlashWrite",
                      "Overflow: the resources are too large for a flash file.");
}

// A resource as the file holds it, checked before anything is added.
struct Entry {
    enum_ResourceType type;
    std::string name;
    std::string data;
};

// Parses a whole flash file held in memory and raises ChunkeryError, naming the path, at the first
// bound that fails, so it never returns a partial list.
class Reader {
public:
    Reader(std::string bytes, std::string path) : bytes_(std::move(bytes)), path_(std::move(path)) {}

    std::vector<Entry> entries() {
        // 28 bytes: the header plus the resource count at offset 24.
        require(0, kHeaderLength + 4, "the file is shorter than a flash file header");
        if (bytes_.compare(0, 8, "@(#)RESU") != 0)
            fail("it does not begin with \"@(#)RESU\"");
        int64_t n = int32At(24);
        // Entries take 16 bytes each from offset 28; the sum is computed in 64 bits, so a count
        // like 0x10000000 is rejected rather than wrapped.
        if (n < 0 || 28 + 16 * n > size())
            fail("its directory of " + std::to_string(n) + " resources does not fit in the file");
        std::vector<Entry> found;
        for (int64_t i = 0; i < n; ++i) {
            std::string which = "resource " + std::to_string(i + 1);
            // Entry i holds two ignored identifiers, then the chunk offset and the length. The
            // length is used only for kernels, because a ROMD chunk's own size field decides its
            // data.
            int64_t offset = int32At(36 + 16 * i);
            int64_t length = int32At(40 + 16 * i);
            // A kernel chunk may be shorter than a chunk header: only its type is read.
            require(offset, 8, "the chunk of " + which + " lies outside the file");
            // Bytes 4 to 7 of "@(#)ROMD" or "@(#)KERN"; a chunk of any other type is skipped
            // without error.
            std::string type = bytes_.substr(static_cast<size_t>(offset) + 4, 4);
            if (type == "ROMD")
                found.push_back(romDisk(offset, which));
            else if (type == "KERN") {
                require(offset, length, "the kernel chunk of " + which + " reaches past the end of the file");
                // The kernel's data is the whole chunk, magic included; Add later checks that
                // magic to decide the type.
                found.push_back(
                    {KERN, {}, bytes_.substr(static_cast<size_t>(offset), static_cast<size_t>(length))});
            }
        }
        return found;
    }

private:
    int64_t size() const { return static_cast<int64_t>(bytes_.size()); }
    // Little-endian read; every caller has checked the bounds first.
    int32_t int32At(int64_t at) const {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t{static_cast<uint8_t>(bytes_[static_cast<size_t>(at) + i])} << (8 * i);
        return static_cast<int32_t>(value);
    }
    [[noreturn]] void fail(const std::string& what) const {
        Automation::raise(ChunkeryError, kReadSource,
                          "The flash file \"" + path_ + "\" is damaged: " + what + ".");
    }
    // Fails for a negative start or length, or a range ending past the file; a range ending
    // exactly at the end passes, so length 0 at size() is accepted.
    void require(int64_t at, int64_t length, const std::string& what) const {
        if (at < 0 || length < 0 || at + length > size())
            fail(what);
    }

    Entry romDisk(int64_t chunk, const std::string& which) const {
        require(chunk, kHeaderLength, "the chunk header of " + which + " reaches past the end of the file");
        // The name offset is stored relative to the chunk, 36 as FlashWrite writes it.
        int64_t nameAt = chunk + int32At(chunk + 20);
        require(nameAt, 0, "the name of " + which + " lies outside the file");
        size_t zero = bytes_.find('\0', static_cast<size_t>(nameAt));
        // A 64-character name has its zero 64 bytes after nameAt; a zero 65 or more bytes on, or
        // none at all, means the name is too long.
        if (zero == std::string::npos || static_cast<int64_t>(zero) - nameAt >= kNameWindow) {
            // With no zero and fewer than 65 bytes left, the name runs off the file and counts as
            // damage; otherwise it is a name over 64, raised as an invalid call (error 5).
            if (zero == std::string::npos && size() - nameAt < kNameWindow)
                fail("the name of " + which + " has no terminating zero");
            Automation::raise(Automation::RuntimeError::InvalidProcedureCall, kReadSource,
                              "Invalid procedure call or argument: the name of " + which + " in \"" + path_ +
                                  "\" is longer than 64 characters.");
        }
        std::string name = bytes_.substr(static_cast<size_t>(nameAt), zero - static_cast<size_t>(nameAt));
        // The size field counts name, zero and data: size 4 with name "A" leaves 2 data bytes,
        // while size 2 with name "ABC" gives -2, which require rejects.
        int64_t dataLength = int64_t{int32At(chunk + 12)} - static_cast<int64_t>(name.size()) - 1;
        require(static_cast<int64_t>(zero) + 1, dataLength,
                "the data of \"" + name + "\" have a size that does not fit in the file");
        return {ROMD, name, bytes_.substr(zero + 1, static_cast<size_t>(dataLength))};
    }

    std::string bytes_;
    std::string path_;
};

} // namespace

// Created on the first call; later calls return the same list.
Automation::Ref<Resources> FlashFile::Resources() {
    if (!resources_)
        resources_ = Automation::New<Chunkery::Resources>();
    return resources_;
}

bool FlashFile::FlashRead(const std::string& sPath) {
    // Keeps this object referenced until the call returns.
    auto keep = self<FlashFile>();
    ActionStatus.raise(ReadFile, "Loading flashfile");
    if (!Platform::Files::IsVisibleFile(sPath))
        Automation::raise(ChunkeryError, kReadSource, "File not found");
    // The whole file is parsed before anything is added, so a damaged file leaves the list as it
    // was.
    std::vector<Entry> entries =
        Reader(Platform::Files::ReadFileContents(sPath, kReadSource), sPath).entries();

    auto list = Resources();
    std::vector<Automation::Ref<Resource>> added;
    try {
        for (const auto& entry : entries) {
            // The prefix test is case-sensitive, so ".RECRC" is still added.
            if (entry.type == ROMD && entry.name.starts_with(".recrc"))
                continue;
            ActionStatus.raise(ExtractFiles, entry.type == KERN
                                                 ? "Loading kernel"
                                                 : "Loading " + Automation::cp1252ToUtf8(entry.name));
            // Added as data, so the chunk bytes become the resource's data and every resource read
            // gets device "c:". A kernel's empty name passes because Add only demands names of
            // ROM-disk resources.
            added.push_back(list->Add(entry.data, entry.name, true, "c:"));
        }
    } catch (...) {
        // Removes each added resource by identity, so resources that were already in the list
        // stay; the original exception is then rethrown.
        for (const auto& resource : added) {
            for (int32_t i = 1; i <= list->count(); ++i)
                if (list->Item(i) == resource) {
                    list->Remove(i);
                    break;
                }
        }
        throw;
    }
    ActionStatus.raise(Finished, "");
    return true;
}

void FlashFile::FlashWrite(const std::string& sPath) {
    auto keep = self<FlashFile>();
    auto list = Resources();
    int32_t n = list->count();
    // Raised before anything is built, so the target file is not touched.
    if (n > MaxResources)
        Automation::raise(Automation::RuntimeError::Overflow, "FlashFile:FlashWrite",
                          "Overflow: a flash file holds at most " + std::to_string(MaxResources) +
                              " resources");

    std::string body;
    std::string directory;
    putInt32(directory, n);
    // Where the body starts: the header, the 20n + 12 directory bytes, then the name padded with 1
    // to 4 zeros. With n = 1 and name "AB" this is 24 + 32 + 2 + 2 = 60.
    int64_t firstChunk = kHeaderLength + (20 * int64_t{n} + 12) + static_cast<int64_t>(resourceName_.size()) +
                         4 - static_cast<int64_t>(resourceName_.size() % 4);
    for (const auto& resource : *list) {
        int64_t offset = firstChunk + static_cast<int64_t>(body.size());
        size_t start = body.size();
        // A kernel goes in as its raw bytes, magic included, with no chunk header of its own.
        if (resource->ResourceType() == KERN) {
            body.append(resource->Data().begin(), resource->Data().end());
        } else {
            // The size follows the bytes written, whatever the resource was given.
            int64_t size =
                static_cast<int64_t>(resource->NameInPrinter().size() + 1 + resource->Data().size());
            // Checked before setSize, so a resource too large for the 32-bit fields keeps its old
            // size.
            if (offset + kRomdNameOffset + size > INT32_MAX)
                raiseTooLarge();
            resource->setSize(static_cast<int32_t>(size));
            body += "@(#)ROMD";
            putInt16(body, kHeaderLength);
            putInt16(body, kRomdExtensionLength);
            putInt32(body, size);
            putInt32(body, 0);
            putInt32(body, kRomdNameOffset);
            body.append(12, '\0');
            body += resource->NameInPrinter();
            body += '\0';
            body.append(resource->Data().begin(), resource->Data().end());
        }
        // The directory records the unpadded length: "abc" named "X" gives 36 + 5 = 41, padded in
        // the body to 44.
        int64_t length = static_cast<int64_t>(body.size() - start);
        padToFour(body);
        // After padding, the end of the body must still fit a signed 32-bit offset.
        if (firstChunk + static_cast<int64_t>(body.size()) > INT32_MAX)
            raiseTooLarge();
        putInt32(directory, randomIdentifier());
        putInt32(directory, randomIdentifier());
        putInt32(directory, offset);
        putInt32(directory, length);
    }
    // Directory tail: -1, 1 and four zero bytes per resource, making 4 + 16n + 8 + 4n = 20n + 12
    // bytes.
    putInt32(directory, -1);
    putInt32(directory, 1);
    directory.append(4 * static_cast<size_t>(n), '\0');

    std::string file = "@(#)RESU";
    putInt16(file, kHeaderLength);
    putInt16(file, 20 * n + 12);
    putInt32(file, static_cast<int64_t>(body.size()));
    putInt32(file, 0);
    // Offset of the resource name: the 24 header bytes plus the directory.
    putInt32(file, 20 * n + 36);
    file += directory;
    file += resourceName_;
    // Unlike padToFour, this always adds 1 to 4 zeros, so the name stays zero-terminated even when
    // its length is a multiple of four.
    file.append(4 - resourceName_.size() % 4, '\0');
    file += body;
    // The finished file is handed over whole in a single call.
    Platform::Files::ReplaceFileContents(sPath, file, "FlashFile:FlashWrite");
    // Size() reports the padded body length, not the length of the whole file.
    size_ = static_cast<int32_t>(body.size());
    FileIsWritten.raise();
}

} // namespace Chunkery
