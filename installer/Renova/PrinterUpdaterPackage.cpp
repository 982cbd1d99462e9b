// The steps of a package job that read the package and put its contents
// onto the printer.
#include <algorithm>

#include "Gaugely/Progress.h"
#include "Renova/PrinterUpdater.h"
#include "Scrivel/PackageDocument.h"
#include "automation/Runtime.h"
#include "errors/ErrorInfoHolder.h"
#include "files/FilePaths.h"

namespace Renova {

using Automation::Ref;

namespace {

// What the printer's shell would read as more than a path: a path with
// these reaches mkdir, cat and rm as a shell word.
bool unsafePrinterPath(const std::string& path) {
    // The shell's separators, redirections, substitution sign, backquote and double quote each
    // refuse the path, wherever they stand in it.
    if (path.find_first_of(";|&<>$`\"") != std::string::npos)
        return true;
    // Bytes below 0x20, such as tab, CR and LF, are refused; the cast keeps bytes of 0x80 and
    // above, which a signed char holds as negative, from counting as control characters.
    if (std::any_of(path.begin(), path.end(), [](char c) { return static_cast<uint8_t>(c) < 0x20; }))
        return true;
    size_t start = 0;
    // Each segment between separators is checked; `<=` lets the loop reach the last segment, even
    // the empty one after a trailing separator. For "a/../b" the segments are "a", ".." and "b",
    // and the second refuses the path.
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\:", start);
        // With no separator left the segment runs to the end, and start then becomes size + 1,
        // which ends the loop.
        if (end == std::string::npos)
            end = path.size();
        // Only the segment's own length is compared, so just a segment that is exactly ".."
        // refuses: "a..b" and "..." pass.
        if (path.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

// The missing file is raised before the read, and the paths are checked inside the same step, so a
// refused path fails this step as a missing file does, with package_ already set.
void PrinterUpdater::LoadRbiFile() {
    step("LoadRbiFile", nullptr, [&] {
        setAction(AI_Loading_Rbi);
        log("Load Rbi File");
        const std::string& path = job_->SourcePath();
        if (!Platform::Files::FileExists(path))
            Automation::raise(InvalidContent, LibrarySource, "Rbi file is missing: \"" + path + "\"");
        package_ = Scrivel::ReadPackageDocument(path, "PrinterUpdater:LoadRbiFile");
        CheckPackagePaths();
    });
}

// The raise in refuse ends the check at the first bad path; directories are checked before file
// destinations, and the file titles are not checked.
void PrinterUpdater::CheckPackagePaths() {
    auto refuse = [](const std::string& kind, const std::string& path) {
        Automation::raise(
            InvalidContent, LibrarySource,
            "The package's " + kind + " \"" + Automation::cp1252ToUtf8(path) +
                "\" holds \"..\", a control character or one of ; | & < > $ ` \" and is refused");
    };
    for (const auto& dir : *package_->PrinterDirectories())
        if (unsafePrinterPath(dir->Path()))
            refuse("directory", dir->Path());
    for (const auto& file : *package_->PrinterFiles())
        if (unsafePrinterPath(file->DestinationPath()))
            refuse("file destination", file->DestinationPath());
}

void PrinterUpdater::LoadUffFile() {
    step("LoadUffFile", nullptr, [&] {
        setAction(AI_Loading_Uff);
        log("Load Uff file");
        report(0);
        // A file the UFF file does not hold fails here, before any printer is reached.
        flashFile_ = Scrivel::ReadPackageFlashFile(*package_, LibrarySource);
        report(100);
    });
}

// With no directories the step returns before setting its action.
void PrinterUpdater::CreateDirectories() {
    if (package_->PrinterDirectories()->Count() <= 0)
        return;
    // One failing statement is logged and the step goes on with the next.
    auto resumeNext = [&](auto&& statement) {
        try {
            statement();
            return true;
        } catch (...) {
            // The failure is logged with the step's prefix, and false tells the caller the
            // statement failed without raising it further.
            Automation::Error error = currentError();
            logQuietly(errorLine("CreateDirectories error: ", error.Number(), error.Description()));
            return false;
        }
    };
    setAction(AI_CreatingDirectories);
    // The log and report calls are wrapped too, so a failure in either stops no directory from
    // being made.
    resumeNext([&] { log("Create directories"); });
    resumeNext([&] { report(0); });
    for (const auto& dir : *package_->PrinterDirectories()) {
        const std::string path = dir->Path();
        // "Created directory" is logged only when MakeDir did not throw; a failed directory leaves
        // its error line instead, and the loop goes on to the next.
        if (resumeNext([&] { printer_->MakeDir(path); }))
            resumeNext([&] { log("Created directory: " + Automation::cp1252ToUtf8(path)); });
    }
    resumeNext([&] { report(100); });
}

void PrinterUpdater::UploadFiles() {
    setAction(AI_CopyingFiles);
    // The progress and the temporary file are declared outside the try so the catch can close and
    // remove them.
    Ref<Gaugely::Progress> progress;
    Platform::Files::TemporaryFile temporary;
    try {
        log("File upload");
        // A progress without tasks has no percentage to report.
        if (package_->PrinterFiles()->Count() == 0) {
            report(100);
            return;
        }
        progress = NewProgress();
        auto resources = flashFile_->Resources();
        // A first pass adds one task per file, weighted by its resource's size, before the
        // progress starts; the second pass numbers them from 1, so three files run as tasks 1, 2
        // and 3.
        for (const auto& file : *package_->PrinterFiles())
            progress->TaskAdd("Uploading " + Automation::cp1252ToUtf8(file->FileTitle()),
                              resources->Item(file->FileTitle())->Size());
        progress->setStart(true);
        int32_t task = 1;
        for (const auto& file : *package_->PrinterFiles()) {
            CancelPoint();
            temporary = GetTempFileFromData(resources->Item(file->FileTitle())->DataString());
            progress->setTaskIndex(task);
            log("File upload: " + Automation::cp1252ToUtf8(file->DestinationPath()));
            printer_->FileUpload(temporary.Path(), file->DestinationPath(), progress);
            ++task;
            // Removing each file after its upload leaves only one temporary file at a time on the
            // way to success.
            temporary.Remove();
        }
        progress->setStart(false);
    } catch (...) {
        // The error is captured before the clean-up, so its number and description are those of
        // the upload's failure.
        Platform::ErrorInfoHolder captured;
        captured.Capture(std::current_exception());
        logQuietly("File upload\t" + captured.Description());
        // The temporary file goes however the upload failed.
        temporary.Remove();
        // Only an abort closes the progress and notifies the client; every error, an abort
        // included, is raised again.
        if (captured.Number() == Aborted) {
            if (progress)
                progress->setStart(false);
            NotifyError(printerName_, AI_CopyingFiles, Aborted);
        }
        captured.Raise();
    }
}

} // namespace Renova
