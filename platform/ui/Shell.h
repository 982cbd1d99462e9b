#pragma once
// Opening a document with the program the desktop associates with it, as
// the shell's "open" verb does; tests replace the opener, or the program
// that the desktop's opener runs.
#include <functional>
#include <string>

class QObject;

namespace Platform::Ui {

// Returns whether the document was handed to a program.
using DocumentOpener = std::function<bool(const std::string& path)>;

// Installs an opener and returns the one it replaces; an empty one restores the desktop's.
DocumentOpener setDocumentOpener(DocumentOpener opener);

// Sets the program that the desktop's opener runs with the document
// ("xdg-open") and returns the one it replaces; an empty one restores it.
std::string setDocumentLauncher(std::string program);

// Hands the document to a program. Where none takes it, onFailure is called:
// at once, or later from the event loop when the desktop's opener ends with a
// failure (it found no program for the document), but never once `owner`
// (when given) is gone.
void OpenDocument(const std::string& path, QObject* owner, std::function<void()> onFailure);

} // namespace Platform::Ui
