/*
 * Runs a preview render on its printer. Fill puts the render's position, alignment, direction,
 * clip and inverse settings into text. TestPrint and Picture check the values, let the printer's
 * Rubric version decide whether and what to send, and send it inside handled. handled replaces an
 * error numbered above 50000 with the first error the printer reports.
 */
#include "Brindle/PreviewRender.h"

#include "Brindle/Printer.h"
#include "automation/Error.h"
#include "automation/Runtime.h"

namespace Brindle {

namespace {

constexpr RubricVersionNumber v614{614}, v700{700}, v752{752};

} // namespace

// Each placeholder is replaced everywhere before the next one is tried: the built-in ones first,
// then `more` in order. The search resumes behind the inserted value, so a value that holds its
// own placeholder is not replaced again. With X 10 and Y 20, "&X&,&Y&" becomes "10,20".
std::string PreviewRender::Fill(std::string text,
                                const std::vector<std::pair<std::string, std::string>>& more) const {
    std::vector<std::pair<std::string, std::string>> all{
        {"&X&", std::to_string(X)},     {"&Y&", std::to_string(Y)},
        {"&A&", std::to_string(Align)}, {"&D&", std::to_string(dir)},
        {"&C&", ClipOn ? "ON" : "OFF"}, {"&I&", Inverse ? "INVIMAGE" : "NORIMAGE"}};
    all.insert(all.end(), more.begin(), more.end());
    for (const auto& [placeholder, value] : all)
        for (size_t at = 0; (at = text.find(placeholder, at)) != std::string::npos; at += value.size())
            text.replace(at, placeholder.size(), value);
    return text;
}

template <class F> static void handled(Printer& printer, const std::string& source, F body) {
    try {
        body();
    } catch (const Automation::Error& error) {
        const auto& errors = printer.Errors();
        if (error.Number() > 50000 && errors->Count() >= 1) {
            const auto& first = errors->Item(1);
            Automation::raise(first->Number(), source,
                              "Rubric:" + Automation::cp1252ToUtf8(first->Description()));
        }
        Automation::reraise(error, source);
    }
}

void PreviewRender::TestPrint() {
    Printer& printer = *printer_;
    const std::string source = errorClass() + ":TestPrint Method";
    CheckValues(source);
    handled(printer, source, [&] {
        auto version = RubricVersionNumber::FromText(printer.RubricVersion());
        // Printers before 6.14 know none of these statements: nothing is sent.
        if (version < v614)
            return;
        printer.Command(Program(version >= v700) + "PF\r");
    });
}

QImage PreviewRender::Picture() {
    Printer& printer = *printer_;
    auto version = RubricVersionNumber::FromText(printer.RubricVersion());
    // Versions from 6.14 up to but not including 7.52 raise 202 before anything is sent; older and
    // newer ones go on.
    if (version >= v614 && version < v752)
        Automation::raise(202, errorClass() + ":GetImageBufferAs", "");
    const std::string source = errorClass() + ":TestPrint Method";
    CheckValues(source);
    QImage picture;
    handled(printer, source, [&] {
        printer.Command(Program(true));
        picture = printer.GetImageBuffer()->Picture();
    });
    return picture;
}

} // namespace Brindle
