// The Printer against the simulated printer, over TCP on loopback and on a serial line.
#include <gtest/gtest.h>

#include "Brindle/FontRender.h"
#include "Brindle/ImageRender.h"
#include "Brindle/MediaInfo.h"
#include "Brindle/Printer.h"
#include "Brindle/RLLImage.h"
#include "ErrorNumber.h"
#include "SimulatedPrinterBench.h"
#include "Tickard/Timer.h"
#include "Tickard/TimerEvent.h"
#include "messages/MessagePump.h"

using namespace Brindle;
using Automation::New;
using Automation::Ref;

namespace {

// Parses a fault name for the simulator; a name the parser does not accept fails the test at the
// caller and gives the bench a default-constructed Fault in its place, so the bench can still be
// started.
PrinterSim::Fault fault(const char* name) {
    auto parsed = PrinterSim::Fault::parse(QString::fromLatin1(name));
    EXPECT_TRUE(parsed.has_value()) << name;
    return parsed.value_or(PrinterSim::Fault());
}

using Bench = SimulatedPrinterBench;

} // namespace

// Each case starts its own bench, so the hello and trailer of that version alone must fill the
// state before any Command; afterwards system variable 18 must be back at 0.
TEST(PrinterE2E, TheTrailerOfEveryVersionFillsThePrinterState) {
    struct Case {
        const char* version;
        const char* versionText;
        const char* normalised;
        const char* user; // 6.x has no shell to say who is logged in
    };
    // "8.10 Beta 3" and "V7.50a" show that RubricVersion keeps only the number ("8.10", "7.50")
    // while RubricVersionStr keeps the full text; "10.20" checks a two-digit major number.
    const Case cases[] = {
        {"8.10", "Rubric 8.10", "8.10", "admin"},     {"8.10 Beta 3", "Rubric 8.10 Beta 3", "8.10", "admin"},
        {"V7.50a", "Rubric V7.50a", "7.50", "admin"}, {"6.50", "Rubric 6.50", "6.50", ""},
        {"10.20", "Rubric 10.20", "10.20", "admin"},
    };
    for (const auto& c : cases) {
        Bench bench(c.version);
        EXPECT_TRUE(bench.printer->IsImmediateMode()) << c.version;
        EXPECT_EQ(bench.printer->RubricVersionStr(), c.versionText) << c.version;
        EXPECT_EQ(bench.printer->RubricVersion(), c.normalised) << c.version;
        EXPECT_EQ(bench.printer->LineBreakStr(), "\r\n") << c.version;
        EXPECT_EQ(bench.printer->UserName(), c.user) << c.version;
        // PRINT "A";1+1 prints the text and the sum with no gap between them, so the whole reply
        // is "A2\r\n".
        EXPECT_EQ(bench.printer->Command("PRINT \"A\";1+1"), "A2\r\n") << c.version;
        EXPECT_EQ(bench.sim.sysvar(18), 0) << "the frame puts the verbosity back";
    }
}

TEST(PrinterE2E, PrinterErrorsAreRaisedAsRubricErrors) {
    Bench bench("8.10");
    // Dividing by zero makes the simulated printer report an error; the raised number is 50000
    // plus the printer's own number, which is checked against the first entry of Errors, counted
    // from 1.
    auto error = raisedError([&] { bench.printer->Command("PRINT 1/0"); });
    EXPECT_GT(error.Number(), 50000);
    EXPECT_EQ(error.Source(), "ProtocolHandler:Command Method");
    // rfind from position 0 matches only at the start, so this checks that the description begins
    // with "RB Error:".
    EXPECT_EQ(error.Description().rfind("RB Error:", 0), 0u) << error.Description();
    ASSERT_GE(bench.printer->Errors()->Count(), 1);
    EXPECT_EQ(error.Number(), 50000 + bench.printer->Errors()->Item(1)->Number());
}

// Each fault disturbs the link in one way. Both commands must still get exactly their own output,
// so the second one also shows that nothing of the first reply was left behind. Only with
// "xoff-in-reply" does the XOFF byte 0x13 come through in front of the text.
TEST(PrinterE2E, RepliesSurviveWhatTheLinkDoesToThem) {
    struct Case {
        const char* fault;
        const char* before; // what stands in front of the command's output
    };
    const Case cases[] = {{"split-reply@9", ""},     {"garbage-before-reply", ""}, {"stray-soh", ""},
                          {"xoff-in-reply", "\x13"}, {"duplicate-reply", ""},      {"stale-reply", ""},
                          {"delayed-reply@300", ""}};
    for (const auto& c : cases) {
        Bench bench("8.10", {fault(c.fault)});
        EXPECT_EQ(bench.printer->Command("PRINT \"ONE\""), std::string(c.before) + "ONE\r\n") << c.fault;
        EXPECT_EQ(bench.printer->Command("PRINT \"TWO\""), std::string(c.before) + "TWO\r\n") << c.fault;
    }
}

TEST(PrinterE2E, SilenceAndUnfinishedRepliesEndInTheirErrors) {
    {
        Bench bench("8.10", {fault("no-reply")});
        auto timer = New<Tickard::Timer>();
        // With no reply and no time-out given, the TCP wait ends with 119 after at least 2000 ms;
        // a time-out of 1000 passed as the third argument replaces that limit and ends the wait
        // sooner, with 120.
        EXPECT_EQ(errorNumberOf([&] { bench.printer->Command("PRINT 1"); }), 119);
        EXPECT_GE(timer->Elapsed(), 2000);
        timer->Reset();
        EXPECT_EQ(errorNumberOf([&] { bench.printer->Command("PRINT 1", nullptr, 1000); }), 120);
        EXPECT_LT(timer->Elapsed(), 2000);
        // A printer that answers nothing is not listening: no error.
        EXPECT_FALSE(bench.printer->IsImmediateMode());
    }
    {
        // One that began its answer to the hello and hung, or whose link
        // went down, is lost, not merely not listening.
        Bench bench("8.10", {fault("unfinished-reply")});
        // SilenceLimit holds the printer's silence limit at 1500 ms only while shortened lives, so
        // the hung hello ends with 120 instead of waiting on.
        Printer::SilenceLimit shortened(bench.printer, 1500);
        EXPECT_EQ(errorNumberOf([&] { bench.printer->IsImmediateMode(); }), 120);
    }
    {
        Bench bench("8.10", {fault("dropped-link")});
        // A link that drops during the hello ends IsImmediateMode with 108.
        EXPECT_EQ(errorNumberOf([&] { bench.printer->IsImmediateMode(); }), 108);
    }
    {
        Bench bench("8.10", {fault("unfinished-reply")});
        // The timer disables itself before calling AbortCommand, so it fires once. The abort gives
        // 113, and an elapsed time of at least 3000 ms shows that the begun reply was not cut at
        // the 2000 ms first-response limit.
        auto abortLater = New<Tickard::TimerEvent>();
        abortLater->setInterval(3000);
        auto c = abortLater->Timer.connect([&] {
            abortLater->setEnabled(false);
            bench.printer->AbortCommand();
        });
        abortLater->setEnabled(true);
        auto timer = New<Tickard::Timer>();
        EXPECT_EQ(errorNumberOf([&] { bench.printer->Command("PRINT \"LONG OUTPUT\""); }), 113);
        EXPECT_GE(timer->Elapsed(), 3000) << "a started reply is waited for past the first-response limit";
    }
    {
        Bench bench("8.10", {fault("dropped-link")});
        auto timer = New<Tickard::Timer>();
        // A dropped link ends the wait with 108 well before 2000 ms, without waiting for any
        // limit.
        EXPECT_EQ(errorNumberOf([&] { bench.printer->Command("PRINT \"LONG OUTPUT\""); }), 108);
        EXPECT_LT(timer->Elapsed(), 2000);
    }
}

TEST(PrinterE2E, ACommandFromTheReceiveEventIsRefused) {
    Bench bench("8.10");
    int32_t refused = 0;
    // The OnReceive handler runs while the outer Command is still waiting for its reply, so the
    // inner Command is refused with 121 and the outer one still returns "1\r\n".
    auto r = bench.connection->OnReceive.connect(
        [&] { refused = errorNumberOf([&] { bench.printer->Command("PRINT 2"); }); });
    EXPECT_EQ(bench.printer->Command("PRINT 1"), "1\r\n");
    EXPECT_EQ(refused, 121);
}

TEST(PrinterE2E, MessageIdsWrapFrom99To1) {
    Bench bench("8.10");
    for (int i = 1; i <= 100; ++i)
        ASSERT_EQ(bench.printer->Command("PRINT " + std::to_string(i)), std::to_string(i) + "\r\n") << i;
    QList<QByteArray> heads;
    for (const QByteArray& line : bench.sim.receivedLines())
        if (line.startsWith("PRINT CHR$(1)+\"CMD"))
            heads.append(line.mid(18, 2));
    ASSERT_EQ(heads.size(), 100);
    EXPECT_EQ(heads[0], "01");
    EXPECT_EQ(heads[98], "99");
    EXPECT_EQ(heads[99], "01");
    // GetMCSName must come back non-empty and without its trailing line break.
    std::string name = bench.printer->GetMCSName();
    EXPECT_FALSE(name.empty());
    EXPECT_NE(name.back(), '\n');
}

TEST(PrinterE2E, DebugAndApplicationFramesReachTheirStreams) {
    Bench bench("8.10");
    int debugEvents = 0, applicationEvents = 0, terminalEvents = 0;
    auto d = bench.printer->OnDebugInput.connect([&] { ++debugEvents; });
    auto a = bench.printer->OnApplicationProtocolInput.connect([&] { ++applicationEvents; });
    auto t = bench.printer->OnTerminalInput.connect([&] { ++terminalEvents; });

    // The debugger announces a running program: the printer is in run mode.
    bench.sim.sendDebugFrame("execution=ON");
    // WaitUntil pumps events for up to 3000 ms until the debug handler has run; the text
    // "execution=ON" switches RubricMode to run.
    ASSERT_TRUE(Platform::WaitUntil([&] { return debugEvents > 0; }, 3000));
    EXPECT_EQ(bench.printer->DebugReceived(), "execution=ON");
    EXPECT_EQ(bench.printer->RubricMode(), enumRubricMode::RBMode_run);

    // Application frames are terminal output unless they are kept apart.
    const std::string frame = "\x01"
                              "AP10100000020\x02"
                              "abc\x03\x04";
    // Without separation, the whole application frame, framing bytes included, arrives as terminal
    // input; frame holds those exact bytes for the payload "abc".
    bench.sim.sendApplicationFrame("abc");
    ASSERT_TRUE(Platform::WaitUntil([&] { return terminalEvents > 0; }, 3000));
    EXPECT_EQ(bench.printer->TerminalReceived(), frame);
    // Once separation is enabled, the same frame goes only to APReceived, and the terminal text
    // stays empty.
    bench.printer->setAPSeparationEnable(true);
    bench.sim.sendApplicationFrame("abc");
    ASSERT_TRUE(Platform::WaitUntil([&] { return applicationEvents > 0; }, 3000));
    EXPECT_EQ(bench.printer->APReceived(), frame);
    EXPECT_EQ(bench.printer->TerminalReceived(), "");
}

TEST(PrinterE2E, OnASerialLineCommandsErrorsAndTimeOutsAsOnTcp) {
    for (const char* version : {"8.10", "6.50"}) {
        SCOPED_TRACE(version);
        Bench bench(version, {}, Bench::Link::Serial);
        EXPECT_TRUE(bench.printer->IsImmediateMode());
        // The plain version string is compared directly, because these two versions have no prefix
        // or suffix to strip.
        EXPECT_EQ(bench.printer->RubricVersion(), version);
        // The serial channel is uart1:.
        EXPECT_EQ(bench.printer->StdioStr(), "uart1:");
        EXPECT_EQ(bench.printer->Command("PRINT \"A\";1+1"), "A2\r\n");
        auto error = raisedError([&] { bench.printer->Command("PRINT 1/0"); });
        ASSERT_GE(bench.printer->Errors()->Count(), 1);
        EXPECT_EQ(error.Number(), 50000 + bench.printer->Errors()->Item(1)->Number());
    }
    {
        // Two faults at once on the serial line: a split reply and bytes in front of it.
        Bench bench("8.10", {fault("split-reply@9"), fault("garbage-before-reply")}, Bench::Link::Serial);
        EXPECT_EQ(bench.printer->Command("PRINT \"ONE\""), "ONE\r\n");
        EXPECT_EQ(bench.printer->Command("PRINT \"TWO\""), "TWO\r\n");
    }
    {
        // A silent serial printer is given up after the serial first-response limit.
        Bench bench("8.10", {fault("no-reply")}, Bench::Link::Serial);
        auto timer = New<Tickard::Timer>();
        EXPECT_EQ(errorNumberOf([&] { bench.printer->Command("PRINT 1"); }), 119);
        // The serial first-response limit lies between 1000 and 2000 ms, below the 2000 ms used on
        // TCP.
        EXPECT_GE(timer->Elapsed(), 1000);
        EXPECT_LT(timer->Elapsed(), 2000);
    }
    {
        Bench bench("8.10", {fault("unfinished-reply")}, Bench::Link::Serial);
        auto abortLater = New<Tickard::TimerEvent>();
        // The abort comes after 1500 ms; the hung reply must wait for it and end with 113.
        abortLater->setInterval(1500);
        auto c = abortLater->Timer.connect([&] {
            abortLater->setEnabled(false);
            bench.printer->AbortCommand();
        });
        abortLater->setEnabled(true);
        EXPECT_EQ(errorNumberOf([&] { bench.printer->Command("PRINT \"LONG OUTPUT\""); }), 113);
    }
    {
        // A hello that began and hung times out on a serial line too.
        Bench bench("8.10", {fault("unfinished-reply")}, Bench::Link::Serial);
        Printer::SilenceLimit shortened(bench.printer, 1500);
        EXPECT_EQ(errorNumberOf([&] { bench.printer->IsImmediateMode(); }), 120);
    }
}

TEST(PrinterE2E, FontsImagesBarcodesAndModelOfEachVersion) {
    struct Case {
        const char* version;
        const char* barcodes;
    };
    // Version 6.50 lists no barcodes, so GetBarcodes returns an empty string there; fonts and
    // images are listed alike on every version.
    const Case cases[] = {
        {"8.10", "CODE128\r\nCODE39\r\nEAN13\r\nEAN8\r\nUPCA\r\nQRCODE\r\nDATAMATRIX\r\n"},
        {"10.20", "CODE128\r\nCODE39\r\nEAN13\r\nEAN8\r\nUPCA\r\nQRCODE\r\nDATAMATRIX\r\n"},
        {"6.50", ""},
    };
    for (const auto& c : cases) {
        Bench bench(c.version);
        EXPECT_EQ(bench.printer->GetFonts(),
                  "Swiss 721 BT\r\nSwiss 721 Bold BT\r\nMonospace 821 BT\r\nSwiss 721 BT\r\n")
            << c.version;
        EXPECT_EQ(bench.printer->GetImages(), "Kestrel logo.1\r\n") << c.version;
        EXPECT_EQ(bench.printer->GetBarcodes(), c.barcodes) << c.version;
        EXPECT_FALSE(bench.printer->GetModel().empty()) << c.version;
    }
}

TEST(PrinterE2E, PropertyListDescribesThePrinter) {
    Bench bench("8.10 Beta 3");
    auto properties = bench.printer->Properties();
    // Properties must return the same object on a second call; its four entries are then looked up
    // by name through a Variant.
    EXPECT_EQ(properties, bench.printer->Properties()) << "made once";
    ASSERT_EQ(properties->Count(), 4);
    auto value = [&](const char* name) {
        return properties->Item(Automation::Variant(name))->Value().toString();
    };
    EXPECT_EQ(value("Name"), bench.profile.model.toStdString());
    EXPECT_EQ(value("SoftwareVer"), "Rubric 8.10 Beta 3");
    // The first letter of the board text is upper-cased.
    std::string board = bench.profile.hardwareVersion.toStdString();
    // toupper goes through unsigned char, so a byte above 127 is never passed as a negative value.
    board[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(board[0])));
    EXPECT_EQ(value("HardwareVer"), board);
    // McsID only needs to contain "Linux" somewhere in its text.
    EXPECT_NE(value("McsID").find("Linux"), std::string::npos) << value("McsID");
}

TEST(PrinterE2E, MediaInformationFromTheSetupAndTheHead) {
    for (const char* version : {"8.10", "7.40"}) {
        SCOPED_TRACE(version);
        Bench bench(version);
        auto media = bench.printer->GetMediaInfo();
        ASSERT_TRUE(media);
        EXPECT_EQ(media->Width, bench.profile.headDots);
        // The media length of 1200 and the upper-cased type text come from the simulator's setup,
        // alike for 8.10 and 7.40.
        EXPECT_EQ(media->Length, 1200);
        EXPECT_EQ(media->XStart, 0);
        EXPECT_EQ(media->NumberOfPrintheadDots, bench.profile.headDots);
        EXPECT_EQ(media->PrintheadResolution, bench.profile.headDotsPerMm);
        EXPECT_EQ(media->LabelType, "LABEL (W GAPS)");
    }
}

namespace {

// Compares the picture dot for dot with the simulator's image buffer as it
// is now; the count of black dots, so that an empty buffer does not pass for
// a match.
int blackDotsMatching(const QImage& picture, const PrinterSim::Bitmap& drawn) {
    // On a size mismatch, 0 black dots are returned, so the caller's greater-than check fails as
    // well.
    if (picture.size() != QSize(drawn.width(), drawn.height())) {
        ADD_FAILURE() << "the picture is " << picture.width() << " x " << picture.height() << ", the buffer "
                      << drawn.width() << " x " << drawn.height();
        return 0;
    }
    int black = 0;
    int differing = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const bool dot = picture.pixelIndex(x, y) == 1;
            black += dot;
            // Index 1 is a black dot in the picture. The comparison runs both ways, so a dot drawn
            // in the buffer but missing from the picture counts as a difference too.
            differing += dot != drawn.black(x, y);
        }
    EXPECT_EQ(differing, 0);
    return black;
}

} // namespace

TEST(PrinterE2E, PreviewsShowTheImageBufferAsThePrinterDrewIt) {
    Bench bench("8.10");
    auto image = bench.printer->GetImageRender();
    image->ImageName = "Kestrel logo.1";
    image->X = 200;
    image->Y = 900;
    image->Align = 5;
    image->dir = 2;
    image->Inverse = true;
    QImage picture = image->Picture();
    // Each preview is compared with the simulator's buffer as the preview leaves it; more than
    // 1000 black dots keeps an empty picture from passing.
    EXPECT_GT(blackDotsMatching(picture, bench.sim.imageBuffer()), 1000);
    // The image preview saves the buffer to tmp:TMP_IMAGE.RLL; GetImages afterwards lists only the
    // logo, so the saved file has been removed.
    EXPECT_TRUE(bench.received("IMAGE BUFFER SAVE\"tmp:TMP_IMAGE.RLL\""));
    EXPECT_EQ(bench.printer->GetImages(), "Kestrel logo.1\r\n") << "the saved buffer is removed again";

    auto font = bench.printer->GetFontRender();
    font->X = 30;
    font->Y = 1100;
    font->Align = 7;
    font->Slant = 20;
    font->Width = 150;
    font->Text = "Kestrup: 0123456789 {|}";
    picture = font->Picture();
    EXPECT_GT(blackDotsMatching(picture, bench.sim.imageBuffer()), 1000);

    // The label is drawn by direct commands, without a preview; GetImageBuffer must then show
    // exactly what the simulator drew.
    bench.printer->Command("CLL:CLIPON:PP800,10:AN1:DIR4:NORIMAGE:FONT\"Monospace 821 BT\",30\r"
                           "PRTXT\"Along the label\":DIR3:PP700,300:PRIMAGE\"Kestrel logo.1\"\r");
    picture = bench.printer->GetImageBuffer()->Picture();
    EXPECT_GT(blackDotsMatching(picture, bench.sim.imageBuffer()), 1000);

    // A test print feeds one label of the media length and empties the buffer.
    font->TestPrint();
    // LastFeedLength equal to the media length of 1200 shows that one label was fed; the buffer
    // then holds no black dots, and its picture must match that empty buffer.
    EXPECT_EQ(bench.printer->GetMediaInfo()->LastFeedLength, 1200);
    picture = bench.printer->GetImageBuffer()->Picture();
    EXPECT_EQ(blackDotsMatching(picture, bench.sim.imageBuffer()), 0);
}

TEST(PrinterE2E, NoImageBufferBefore7_52) {
    Bench bench("V7.50a");
    // Before 7.52, both calls fail with 202, and no line beginning with IMAGE or CLL has reached
    // the printer, so the refusal comes before anything is sent.
    EXPECT_EQ(errorNumberOf([&] { bench.printer->GetImageBuffer(); }), 202);
    EXPECT_EQ(errorNumberOf([&] { bench.printer->GetImageRender()->Picture(); }), 202);
    for (const QByteArray& line : bench.sim.receivedLines())
        EXPECT_FALSE(line.startsWith("IMAGE") || line.startsWith("CLL")) << line.toStdString();
}
