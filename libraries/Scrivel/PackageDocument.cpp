/*
 * Reads a package document file into a KSDoc, finds the files the document names beside itself,
 * and checks its UFF flash file. ReadPackageDocument must come first, because LocatePackageFile
 * and ReadPackageFlashFile both take the folder from the Path it sets. Each error
 * ReadPackageDocument raises leaves with the file's path appended by named.
 */
#include "Scrivel/PackageDocument.h"

#include <filesystem>

#include "automation/Error.h"
#include "automation/Runtime.h"
#include "files/FileContents.h"
#include "files/FilePaths.h"

namespace Scrivel {

namespace {

constexpr const char* kLibrary = "Scrivel";
constexpr int32_t ScrivelError = 9999;

// Joins a description and the path into one message, adding a full stop where the description
// lacks one: "Invalid date format" and "a.rbi" give "Invalid date format. Package document:
// \"a.rbi\"."; an empty description gets no stop.
std::string named(std::string description, const std::string& path) {
    if (!description.empty() && description.back() != '.')
        description += '.';
    return description + " Package document: \"" + path + "\".";
}

} // namespace

Automation::Ref<KSDoc> ReadPackageDocument(const std::string& path, const std::string& source) {
    const std::string text = Platform::Files::ReadFileContents(path, source);
    auto doc = Automation::New<KSDoc>();
    bool read = false;
    try {
        read = doc->ReadXML(text);
    } catch (const Automation::Error& failure) {
        // The text stays as the document raised it; the file is named after it.
        Automation::raise(failure.Number(), failure.Source(), named(failure.Description(), path));
    }
    // Listed or installed, it would show an empty name and do nothing.
    if (!read)
        Automation::raise(ScrivelError, kLibrary,
                          named("The package document is damaged: it holds no Kestrup package", path));
    // Path is set only after the text has read as a package, so a failed read hands back no
    // document at all.
    doc->setPath(path);
    return doc;
}

PackageFile LocatePackageFile(const KSDoc& package, const std::string& name) {
    // The folder is the document's own, so a name such as "Sub\Pack.uff" resolves beside it. The
    // name is converted from the document's Windows-1252 to the disk's UTF-8 before the search.
    const std::string folder = std::filesystem::path(package.Path()).parent_path().string();
    const std::string onDisk = Automation::cp1252ToUtf8(name);
    if (std::optional<std::string> path = Platform::Files::FindRelativeFile(folder, onDisk))
        return {*path, true};
    return {Platform::Files::JoinRelativePath(folder, onDisk), false};
}

Automation::Ref<Chunkery::FlashFile> ReadPackageFlashFile(KSDoc& package, const std::string& source) {
    const std::string& name = package.UffFilePath();
    if (name.empty())
        Automation::raise(ScrivelError, source, "Uff file is missing: the package document names none.");
    const PackageFile uff = LocatePackageFile(package, name);
    if (!uff.found)
        Automation::raise(ScrivelError, source, "Uff file is missing: \"" + uff.path + "\".");
    auto flashFile = Automation::New<Chunkery::FlashFile>();
    flashFile->FlashRead(uff.path);
    // Each named file is looked up by its title. The first one the UFF file lacks raises, with its
    // title converted to UTF-8 for the message.
    for (const auto& file : *package.PrinterFiles())
        if (!flashFile->Resources()->Exists(file->FileTitle()))
            Automation::raise(ScrivelError, source,
                              "The package document is damaged: its file \"" +
                                  Automation::cp1252ToUtf8(file->FileTitle()) +
                                  "\" is not in its UFF file \"" + uff.path + "\".");
    return flashFile;
}

} // namespace Scrivel
