// The installation log's records and the error carrier of the engine's handlers.
#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>
#include <QString>
#include <filesystem>
#include <string>
#include <vector>

#include "ErrorNumber.h"
#include "Renova/ErrObj.h"
#include "Renova/LogWriter.h"
#include "TempFolder.h"

namespace Renova {
namespace {

// The CR LF lines of a log text, each cut at its tabs.
std::vector<std::vector<std::string>> split(const std::string& text) {
    // A line always begins with one field, so a line that starts with a tab gives "" first;
    // "a\tb\r\nc" gives [["a","b"],["c"]].
    std::vector<std::vector<std::string>> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        std::vector<std::string> fields(1);
        for (size_t i = at; i < end; ++i) {
            if (text[i] == '\t')
                fields.emplace_back();
            else
                fields.back() += text[i];
        }
        lines.push_back(fields);
        // The +2 skips the CR LF; after the last line at reaches or passes the end, so a trailing
        // CR LF adds no empty line.
        at = end + 2;
    }
    return lines;
}

// The date and time depend on the clock and the locale, so the tests only ask that each holds a
// digit.
bool hasDigit(const std::string& text) {
    return text.find_first_of("0123456789") != std::string::npos;
}

// The header writes its line of asterisks, then its text as a record; a record without date or
// time is a tab and the text.
TEST(LogWriter, RecordsCarryTheTabBeforeTheTextAndAHeaderItsLineOfAsterisks) {
    TempFolder folder;
    auto log = Automation::New<LogWriter>();
    log->setLogFilePath(folder / "KS_LOG.TXT");
    log->WriteHeader("127.0.0.5");
    log->WriteLine("Load Rbi File");
    log->setAutoTime(true);
    log->WriteLine("timed");
    log->setAutoDate(true);
    log->WriteLine("dated");

    std::string text = TempFolder::read(folder / "KS_LOG.TXT");
    const std::string plain = "************\r\n\t127.0.0.5\r\n\tLoad Rbi File\r\n";
    ASSERT_EQ(text.substr(0, plain.size()), plain);
    // Only the time: a tab, the time, a tab, the text; with the date in front of that.
    auto fields = split(text.substr(plain.size()));
    // The time alone leaves an empty first field before its tab; the date fills that field, so
    // both records have three fields.
    ASSERT_EQ(fields.size(), 2u);
    ASSERT_EQ(fields[0].size(), 3u);
    EXPECT_EQ(fields[0][0], "");
    EXPECT_TRUE(hasDigit(fields[0][1]));
    EXPECT_EQ(fields[0][2], "timed");
    ASSERT_EQ(fields[1].size(), 3u);
    EXPECT_TRUE(hasDigit(fields[1][0]));
    EXPECT_TRUE(hasDigit(fields[1][1]));
    EXPECT_EQ(fields[1][2], "dated");
}

TEST(LogWriter, DateTimeAndTextAreUtf8InAnyLocale) {
    TempFolder folder;
    auto log = Automation::New<LogWriter>();
    // The Cyrillic file name puts a non-ASCII path to the test as well as the text.
    const std::string path = folder / "Protokoll Документы.TXT";
    log->setLogFilePath(path);
    log->setAutoDate(true);
    log->setAutoTime(true);
    // A locale whose date and time both hold letters that Windows-1252 has
    // not: "7.03.25 г." and "14:05:09 ч.". Qt carries the locale's data, so
    // no locale need be installed on the machine.
    const QLocale bulgarian(QLocale::Bulgarian, QLocale::Bulgaria);
    QLocale::setDefault(bulgarian);
    // The day is read before and after the write, so a record written across midnight matches
    // either date.
    const QDate day = QDate::currentDate();
    log->WriteLine("Pakete ärger Документы");
    const QDate after = QDate::currentDate();
    // The default is restored before any ASSERT can end the test, so no later test runs with this
    // locale.
    QLocale::setDefault(QLocale::system());

    const auto fields = split(TempFolder::read(path));
    ASSERT_EQ(fields.size(), 1u);
    ASSERT_EQ(fields[0].size(), 3u);
    // The locale's short date, of the day before or after midnight.
    const QString date = QString::fromStdString(fields[0][0]);
    EXPECT_TRUE(date.endsWith(QString::fromUtf8(" г."))) << fields[0][0];
    EXPECT_TRUE(date == bulgarian.toString(day, QLocale::ShortFormat) ||
                date == bulgarian.toString(after, QLocale::ShortFormat))
        << fields[0][0];
    const QString time = QString::fromStdString(fields[0][1]);
    EXPECT_TRUE(hasDigit(fields[0][1]));
    EXPECT_TRUE(time.endsWith(QString::fromUtf8(" ч."))) << fields[0][1];
    EXPECT_EQ(fields[0][2], "Pakete ärger Документы");
}

TEST(LogWriter, OverwriteReplacesTheFileForOneRecordAndReadingItClearsIt) {
    TempFolder folder;
    std::string path = folder.write("KS_LOG.TXT", "\told run\r\n");
    auto log = Automation::New<LogWriter>();
    log->setLogFilePath(path);
    log->setOverwrite(true);
    // The first record after setOverwrite(true) replaces the old run's text; the second is
    // appended, so an overwrite holds for one record.
    log->WriteLine("first");
    log->WriteLine("second");
    EXPECT_EQ(TempFolder::read(path), "\tfirst\r\n\tsecond\r\n");

    log->setOverwrite(true);
    // Reading Overwrite gives the pending flag and clears it, so "third" is appended.
    EXPECT_TRUE(log->Overwrite());
    EXPECT_FALSE(log->Overwrite());
    log->WriteLine("third");
    EXPECT_EQ(TempFolder::read(path), "\tfirst\r\n\tsecond\r\n\tthird\r\n");

    std::filesystem::remove(path);
    log->setOverwrite(true);
    // With the file gone and the overwrite set, the new file holds only the new record.
    log->WriteLine("new");
    EXPECT_EQ(TempFolder::read(path), "\tnew\r\n");
}

TEST(LogWriter, AnUnusablePathFailsWithAFileErrorAndSpoilsNothingNotEvenTheOverwrite) {
    TempFolder folder;
    auto log = Automation::New<LogWriter>();
    // Without any path, writing fails with the same number 75 as a path in a missing folder.
    EXPECT_EQ(errorNumberOf([&] { log->WriteLine("x"); }), 75);
    log->setLogFilePath(folder / "no-such-folder/KS_LOG.TXT");
    log->setOverwrite(true);
    auto error = raisedError([&] { log->WriteLine("x"); });
    EXPECT_EQ(error.Number(), 75);
    // The description names the path that failed.
    EXPECT_NE(error.Description().find("no-such-folder"), std::string::npos);
    // The overwrite waits for a record that opens the file.
    log->setLogFilePath(folder.write("KS_LOG.TXT", "\told run\r\n"));
    log->WriteLine("y");
    log->WriteLine("z");
    // "y" replaced the old run and "z" was appended, so the failed record left the overwrite
    // pending.
    EXPECT_EQ(TempFolder::read(folder / "KS_LOG.TXT"), "\ty\r\n\tz\r\n");
}

TEST(ErrObj, PutsTheHandlersSourceInFrontAndRaisesTheSameError) {
    Automation::Error inner(113, "Connection:Send method", "Transfer aborted");
    auto carrier = Automation::New<ErrObj>();
    carrier->LoadErrObj(inner, "PrinterUpdater:Reboot");
    // The handler's source and the error's source are joined by a colon, and the help context
    // reads as the text "0".
    EXPECT_EQ(carrier->Source(), "PrinterUpdater:Reboot:Connection:Send method");
    EXPECT_EQ(carrier->HelpContext(), "0");
    EXPECT_TRUE(isError(raisedError([&] { carrier->Raise(); }), 113,
                        "PrinterUpdater:Reboot:Connection:Send method", "Transfer aborted"));

    // Loading again replaces the earlier source rather than prefixing it; without a handler's
    // source the colon still leads.
    carrier->LoadErrObj(inner);
    EXPECT_EQ(carrier->Source(), ":Connection:Send method");
}

} // namespace
} // namespace Renova
