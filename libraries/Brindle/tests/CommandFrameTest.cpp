/*
 * Checks CommandFrame::Build's frame byte for byte, where SplitPos cuts it, how the command's line
 * end is kept, and how Globals refuses or escapes values that go into printer command text.
 */
#include "Brindle/CommandFrame.h"

#include <gtest/gtest.h>

#include "Brindle/Globals.h"
#include "ErrorNumber.h"

using Brindle::CommandFrame;
using namespace std::string_literals;

TEST(CommandFrame, FramesTheCommandByteForByte) {
    std::string command = "PRINT VERSION$(0)";
    // Build takes the command by reference and appends "\r" to it when it has no line end, as the
    // next check shows.
    std::string frame = CommandFrame::Build(command, 7);
    EXPECT_EQ(command, "PRINT VERSION$(0)\r");
    // The s suffix makes the whole joined literal a std::string, keeping the NUL after QQISTDIO$="
    // where a char pointer would end.
    const std::string expected =
        "\r"
        "QQISV18%=SYSVAR(18):SYSVAR(18)=8\r"
        "PRINT CHR$(1)+\"CMD07\"+CHR$(2);\r"
        "QQISV19%=SYSVAR(19):SYSVAR(19)=2:QQISV15%=SYSVAR(15)\r"
        "PRINT VERSION$(0)\r"
        "QQISV15%=SYSVAR(15):SYSVAR(19)=0\r"
        "QQISV24%=SYSVAR(24)\r"
        "QQISV43%=SYSVAR(43)\r"
        "MAP1,0,49:MAP2,0,50:MAP3,0,51:MAP4,0,52\r"
        "MAP5,0,53\r"
        "QQISTDIO$=\"\0\":MAP1,0,0:MAP2,0,0:MAP3,0,0:MAP4,0,0\r"
        "MAP5,0,0\r"
        "PRINT CHR$(3)+\"CMD07\"+CHR$(QQISV18%+65)+STR$(QQISV19%)+STR$(QQISV43%)+QQISTDIO$+STR$(QQISV24%)"
        "+CHR$(30);:PRINT:PRINT CHR$(30)+VERSION$(0)+CHR$(30)+STR$(QQISV15%)+CHR$(30);:RUN\"whoami\"\r"
        "SYSVAR(19)=QQISV19%:SYSVAR(18)=QQISV18%:PRINTCHR$(4);\r"s;
    EXPECT_EQ(frame, expected);
    EXPECT_EQ(frame.size(), 556u) << "the NUL of QQISTDIO$ is part of the frame";

    // The first package ends just before the command, the second starts with it.
    int32_t split = CommandFrame::SplitPos(frame, command);
    EXPECT_EQ(frame.substr(0, split - 1),
              "\rQQISV18%=SYSVAR(18):SYSVAR(18)=8\rPRINT CHR$(1)+\"CMD07\"+CHR$(2);\r"
              "QQISV19%=SYSVAR(19):SYSVAR(19)=2:QQISV15%=SYSVAR(15)\r");
    EXPECT_EQ(frame.substr(split - 1, 18), "PRINT VERSION$(0)\r");
}

TEST(CommandFrame, AddsALineEndOnlyWhenTheCommandHasNone) {
    // Commands ending in "\r", "\n" or "\r\n" are left as they are, so each is followed directly
    // by the next frame line; 99 gives CMD99 as 7 gave CMD07.
    for (const char* text : {"RUN\"df c:\"\r", "PRINT 1\n", "A\r\n"}) {
        std::string command = text;
        std::string frame = CommandFrame::Build(command, 99);
        EXPECT_EQ(command, text);
        EXPECT_NE(frame.find(std::string(text) + "QQISV15%"), std::string::npos) << text;
        EXPECT_NE(frame.find("\"CMD99\""), std::string::npos);
    }
}

TEST(Globals, RefusesValuesThatWouldBreakOutOfRubricText) {
    // The description shows the value, control characters by their code, and says what is wrong.
    const std::pair<const char*, const char*> unsafe[] = {
        {"c:\"+KILL\"x", "\"c:\"+KILL\"x\" holds a quotation mark"},
        {"a\rb", "\"a<13>b\" holds a control character (code 13)"},
        {"a\nb", "\"a<10>b\" holds a control character (code 10)"},
        {"a\x01", "\"a<1>\" holds a control character (code 1)"},
        {"\x04", "\"<4>\" holds a control character (code 4)"},
        {"\x02x\"", "\"<2>x\"\" holds a control character (code 2)"},
        // The printer's Windows-1252, shown in the message the user reads.
        {"caf\xE9\t", "\"café<9>\" holds a control character (code 9)"}};
    // Each refused value is error 101, with the caller's source and a description that quotes the
    // value; a value with both faults is named by its control character.
    for (const auto& [value, detail] : unsafe)
        EXPECT_TRUE(
            isError(raisedError([&] { Brindle::Globals::CheckRubricValue(value, "Printer:X Method"); }), 101,
                    "Printer:X Method",
                    std::string("The operation failed because of invalid data. The value ") + detail +
                        ", which a printer command cannot carry."))
            << value;
    // Blanks, slashes, colons, "@" and a byte above 127 pass with no error.
    for (const char* value : {"c:/my file.txt", "card1:", "ADMIN", "p@ss w\xf6rd"})
        EXPECT_EQ(errorNumberOf([&] { Brindle::Globals::CheckRubricValue(value, "x"); }), 0) << value;
    // Each blank gets its own backslash, so the two blanks in "b  c" become two escaped blanks.
    EXPECT_EQ(Brindle::Globals::EscapeBlanks("c:/a b  c"), "c:/a\\ b\\ \\ c");
}
