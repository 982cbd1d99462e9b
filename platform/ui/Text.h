#pragma once
// The widgets show Unicode. What the computer holds (file and folder names,
// what the user sees, the log) is UTF-8; what a printer sends or is sent, and
// what a package document writes, is Windows-1252. Texts cross over only here.
#include <string>
#include <string_view>

#include <QString>

namespace Platform::Ui {

QString toQString(std::string_view utf8);
std::string fromQString(const QString& text);

// A printer's or a package document's text, to be shown.
QString fromCp1252(std::string_view cp1252);
// A text typed for a printer; characters that Windows-1252 cannot hold become "?".
std::string toCp1252(const QString& text);

} // namespace Platform::Ui
