#include "ui/Text.h"

#include <gtest/gtest.h>

using namespace Platform::Ui;

TEST(TextTest, PathsCrossAsTheyAreAndPrintersTextsInWindows1252) {
    // What the folder chooser gives back reaches the file system unchanged.
    const std::string path = "/tmp/Pakete ärger Документы/資料";
    EXPECT_EQ(fromQString(QString::fromUtf8(path)), path);
    EXPECT_EQ(toQString(path), QString::fromUtf8(path));

    EXPECT_EQ(fromCp1252("Caf\xE9 \x80"), QString::fromUtf8("Café €"));
    EXPECT_EQ(toCp1252(QString::fromUtf8("Grüße € Да")), "Gr\xFC\xDF"
                                                         "e \x80 ??");
}
