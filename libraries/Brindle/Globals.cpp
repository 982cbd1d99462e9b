/*
 * Checks values and passwords before they go into a printer command, and offers small string
 * helpers for escaping blanks, splitting text and cutting line ends. A failed check raises error
 * 101 with a message that names the offending byte. A value is shown in that message with its
 * control characters written as codes; a password never is.
 */
#include "Brindle/Globals.h"

#include <algorithm>

#include "automation/Runtime.h"
#include "errors/ErrorTextProvider.h"

namespace Brindle {

namespace {

// A byte that would end a quoted string or split or fake the command frame.
bool unsafeByte(char c) {
    // The cast keeps bytes of 128 and up, which are negative where char is signed, from counting
    // as control characters.
    return c == '"' || static_cast<uint8_t>(c) < 32;
}

// The value as a message shows it: control characters by their code.
std::string shown(std::string_view value) {
    std::string text;
    for (char c : value) {
        if (static_cast<uint8_t>(c) < 32)
            text += "<" + std::to_string(static_cast<int>(c)) + ">";
        else
            text += c;
    }
    return text;
}

} // namespace

void Globals::CheckRubricValue(std::string_view value, const std::string& source) {
    auto unsafe = std::find_if(value.begin(), value.end(), unsafeByte);
    if (unsafe == value.end())
        return;
    // Only the first unsafe byte is named. The message still shows the whole value, with a tab
    // written as <9>, converted from cp1252 to UTF-8.
    const std::string what =
        *unsafe == '"' ? std::string("a quotation mark")
                       : "a control character (code " + std::to_string(static_cast<int>(*unsafe)) + ")";
    Platform::ErrorTextProvider::RaiseLibraryError(101, source,
                                                   "The value \"" + Automation::cp1252ToUtf8(shown(value)) +
                                                       "\" holds " + what +
                                                       ", which a printer command cannot carry.");
}

void Globals::CheckRubricPassword(std::string_view password, const std::string& source) {
    // Named, never shown.
    if (std::any_of(password.begin(), password.end(), unsafeByte))
        Platform::ErrorTextProvider::RaiseLibraryError(
            101, source,
            "The password holds a quotation mark or a control character, which a printer command cannot "
            "carry.");
    // Unlike a value, a password may not hold a blank either.
    if (password.find(' ') != std::string_view::npos)
        Platform::ErrorTextProvider::RaiseLibraryError(
            101, source, "The password holds a blank, which would end it on the printer's command line.");
}

void Globals::raiseNoConnection(const std::string& source) {
    Platform::ErrorTextProvider::RaiseLibraryError(116, source);
}

std::string Globals::EscapeBlanks(std::string_view path) {
    std::string escaped;
    for (char c : path) {
        if (c == ' ')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::vector<std::string> Globals::Split(std::string_view Text, std::string_view Delimiter, bool Collapse,
                                        bool TrimElements, int32_t Limit) {
    std::string text(Text);
    // Each run of delimiters shrinks to one and one delimiter is cut from each end, so ",,a,,b,"
    // split at "," gives "a" and "b".
    if (!Delimiter.empty() && Collapse) {
        const std::string doubled = std::string(Delimiter) + std::string(Delimiter);
        for (size_t at; (at = text.find(doubled)) != std::string::npos;)
            text.erase(at, Delimiter.size());
        if (text.starts_with(Delimiter))
            text.erase(0, Delimiter.size());
        if (text.ends_with(Delimiter) && !text.empty())
            text.erase(text.size() - Delimiter.size());
    }
    std::vector<std::string> pieces;
    // Empty text gives no pieces at all, not one empty piece.
    if (text.empty() || Limit == 0)
        return pieces;
    size_t start = 0;
    // A positive Limit allows Limit - 1 cuts and the rest becomes the last piece, so "a,b,c" with
    // Limit 2 gives "a" and "b,c". A negative Limit sets no cap, and an empty delimiter leaves the
    // text whole.
    while (!Delimiter.empty() && (Limit < 0 || static_cast<int32_t>(pieces.size()) < Limit - 1)) {
        size_t at = text.find(Delimiter, start);
        if (at == std::string::npos)
            break;
        pieces.push_back(text.substr(start, at - start));
        start = at + Delimiter.size();
    }
    pieces.push_back(text.substr(start));
    if (TrimElements)
        for (auto& piece : pieces)
            piece = Automation::trim(piece);
    return pieces;
}

std::string Globals::WithoutTrailingLineBreaks(std::string text) {
    // Any mix of CR and LF at the end goes, so "ok\r\n\n" gives "ok".
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}

} // namespace Brindle
