/*
 * Converts UTF-8 strings to and from QString, and Windows-1252 text to and from QString by way of
 * UTF-8, using the automation runtime's converters for the Windows-1252 side.
 */
#include "ui/Text.h"

#include "automation/Runtime.h"

namespace Platform::Ui {

QString toQString(std::string_view utf8) {
    // The length is passed explicitly, so a view that is not null-terminated or holds embedded
    // zero bytes converts in full.
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string fromQString(const QString& text) {
    return text.toStdString();
}

QString fromCp1252(std::string_view cp1252) {
    return toQString(Automation::cp1252ToUtf8(cp1252));
}

std::string toCp1252(const QString& text) {
    return Automation::utf8ToCp1252(text.toStdString());
}

} // namespace Platform::Ui
