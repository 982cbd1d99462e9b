/*
 * Fills a text box from a file. Content that starts with an RTF header is read as RTF, and
 * anything else as CP-1252 plain text. Returns false, leaving the box untouched, when the file
 * does not exist.
 */
#include "KestrupExe/TextFilePage.h"

#include <QTextEdit>

#include "files/FileContents.h"
#include "files/FilePaths.h"
#include "ui/RtfReader.h"
#include "ui/Text.h"

namespace Kestrup {

bool LoadTextFile(QTextEdit& box, const std::string& path) {
    if (!Platform::Files::FileExists(path))
        return false;
    std::string contents = Platform::Files::ReadFileContents(path, "Kestrup");
    if (contents.compare(0, 5, "{\\rtf") == 0)
        Platform::Ui::LoadRtf(*box.document(), contents);
    else
        box.setPlainText(Platform::Ui::fromCp1252(contents));
    return true;
}

} // namespace Kestrup
