/*
 * Checks that ReadRtf turns RTF into runs of text, each with its bold, italic and underline flags
 * and size in half-points, and that it copes with escapes, codes, optional destinations and broken
 * input. Checks too that LoadRtf replaces a QTextDocument's content with paragraphs and character
 * formats.
 */
#include "ui/RtfReader.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>

using Platform::Ui::ReadRtf;
using Platform::Ui::RtfRun;

namespace {

// "text" with [b], [i], [u] marks for runs that carry a look, and the size when not 12 points.
std::string summary(const std::vector<RtfRun>& runs) {
    std::string out;
    for (const auto& run : runs) {
        std::string marks =
            std::string(run.bold ? "b" : "") + (run.italic ? "i" : "") + (run.underline ? "u" : "");
        // 24 half-points is 12 points, so for example a bold run at \fs20 reads "[b20:Terms]",
        // while a plain run at 24 is its bare text.
        if (run.halfPoints != 24)
            marks += std::to_string(run.halfPoints);
        out += marks.empty() ? run.text : "[" + marks + ":" + run.text + "]";
    }
    return out;
}

} // namespace

TEST(RtfReaderTest, TextWithItsLookAndParagraphs) {
    EXPECT_EQ(
        summary(ReadRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}{\\colortbl;\\red0\\green0\\blue0;}"
                        "\\f0\\fs20 {\\b Terms}\\par\r\nPlain {\\i slanted} and \\ul under\\ulnone  end.}")),
        "[b20:Terms][20:\nPlain ][i20:slanted][20: and ][u20:under][20: end.]");
    // \b0 turns bold off again and \plain resets the look, so "b" alone is marked bold.
    EXPECT_EQ(summary(ReadRtf("{\\rtf1 a\\b b\\b0 c\\plain d}")), "a[b:b]cd");
}

TEST(RtfReaderTest, EscapesAndCharactersByCode) {
    EXPECT_EQ(summary(ReadRtf("{\\rtf1 \\{x\\}\\\\ caf\\'e9 \\u8364?\\u233 e\\tab t\\line l}")),
              "{x}\\ caf\xE9 ?\xE9\tt\nl");
    // Destinations marked as optional are passed over whole.
    EXPECT_EQ(summary(ReadRtf("{\\rtf1 {\\*\\generator Writer 1.0;}shown}")), "shown");
}

TEST(RtfReaderTest, BrokenInputReadsWhatItCan) {
    for (std::string_view broken :
         {"", "{", "}}}", "\\", "{\\rtf1 \\'", "{\\rtf1 \\'4", "{\\rtf1 \\fs99999999999 x",
          "{\\rtf1 \\u-4000000000000 x", "{\\rtf1 \\uc999999 \\u300 x}"})
        EXPECT_NO_THROW(ReadRtf(broken)) << broken;
    // Unmatched closing braces are passed over and text is still read, with the spaces around it
    // kept.
    EXPECT_EQ(summary(ReadRtf("}} a {{ b")), " a  b");
}

TEST(RtfReaderTest, DocumentGetsParagraphsAndFormats) {
    QTextDocument document;
    document.setPlainText("old");
    // A licence's RTF is Windows-1252, whether written raw or by code.
    Platform::Ui::LoadRtf(document, "{\\rtf1 {\\b Bold}\\par caf\xE9 \\'80}");
    EXPECT_EQ(document.toPlainText(), QString::fromUtf8("Bold\ncafé €"));
    EXPECT_EQ(document.blockCount(), 2);
    // The first block's first fragment carries the bold of the {\b Bold} group.
    EXPECT_TRUE(document.firstBlock().begin().fragment().charFormat().font().bold());
}
