/*
 * Drives RAWTransfer's Download and Upload against a loopback TCP server that plays the printer,
 * then checks the resulting file, status, error number and source, and how many bytes reached the
 * printer. Each test builds a ScriptedPrinter and then binds a RAWTransfer to a fresh connection
 * to its port through the fixture's transferTo. After every chunk the printer receives, it passes
 * everything received so far to its script, which returns the reply. The fixture keeps that
 * connection so clients() can read its client count, and it gives each process a scratch directory
 * that is removed after each test. Aborts come from CancelOnceMoving progress objects, Abort, a Qt
 * single-shot timer or a run stop, and the tests bound how long the transfer takes to notice them.
 */
#include "Brindle/RAWTransfer.h"

#include <QElapsedTimer>
#include <QTimer>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <tuple>
#include <unistd.h>

#include "Brindle/RawDownloadScanner.h"
#include "CancelOnceMoving.h"
#include "ErrorNumber.h"
#include "Tethra/Global.h"
#include "Tethra/NetPort.h"
#include "messages/MessagePump.h"
#include "messages/RunStop.h"

using namespace Brindle;
using Automation::Ref;
namespace fs = std::filesystem;

namespace {

// Copied into std::string so the markers can be joined with + to build framed replies and
// payloads.
const std::string Begin(RawDownloadScanner::BeginMarker);
const std::string End(RawDownloadScanner::EndMarker);

// A printer's TCP side in a thread of its own: each time bytes arrive, the
// script sees all received so far and says what to send back, and whether to
// drop the link. Without a script it reads as fast as the bytes come, keeps
// none of them and answers nothing: only their count.
class ScriptedPrinter {
public:
    using Script = std::function<std::string(const std::string& received, bool& drop)>;

    // The address is zeroed, so sin_port is 0 and the kernel picks a free loopback port, which
    // getsockname reads back into port_. The thread starts last, after port_ is set; with a
    // backlog of 1, run accepts a single link only.
    explicit ScriptedPrinter(Script script) : script_(std::move(script)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(listener_, 1);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    // Shutting the listener down wakes an accept that is still waiting, so a test that never
    // connects does not hang. The join still waits until an accepted link ends, either because the
    // host closes it or because the script drops it.
    ~ScriptedPrinter() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    uint16_t port() const { return port_; }
    // Returns a copy taken under the lock, because run appends from its own thread. It stays empty
    // for a printer built without a script.
    std::string received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    // Kept atomic and counted even without a script, so a test can measure the bytes on the wire
    // without storing tens of megabytes.
    size_t count() const { return count_; }
    // The host has closed the link: received() is all it sent.
    bool closed() const { return closed_; }

private:
    void run() {
        int link = ::accept(listener_, nullptr, nullptr);
        if (link < 0)
            return;
        char chunk[65536];
        // Ends when recv returns 0, which happens when the host has closed the link, or on an
        // error.
        for (ssize_t n; (n = ::recv(link, chunk, sizeof chunk, 0)) > 0;) {
            count_ += static_cast<size_t>(n);
            if (!script_)
                continue;
            std::string all;
            {
                std::lock_guard lock(mutex_);
                received_.append(chunk, static_cast<size_t>(n));
                // The script gets a copy of everything received so far, not only the new chunk. It
                // is therefore called again on every later chunk and must not answer twice; the
                // scripts below guard this with a done flag.
                all = received_;
            }
            bool drop = false;
            std::string reply = script_(all, drop);
            // send may take only part of the reply, so the loop resumes at the offset reached.
            // MSG_NOSIGNAL turns a write to a link the host has already closed into an error
            // instead of SIGPIPE.
            for (size_t at = 0; at < reply.size();) {
                ssize_t put = ::send(link, reply.data() + at, reply.size() - at, MSG_NOSIGNAL);
                if (put <= 0)
                    break;
                at += static_cast<size_t>(put);
            }
            // The reply has been sent before the link is dropped, so a host can see a partial
            // answer followed by the close.
            if (drop)
                break;
        }
        // Set before the close, after the last byte has been counted, so a test that waits on
        // closed() reads final values from count() and received().
        closed_ = true;
        ::close(link);
    }

    Script script_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::string received_;
    std::atomic<size_t> count_ = 0;
    std::atomic<bool> closed_ = false;
};

// Uses a pattern rather than one repeated byte so that misplaced or dropped bytes show up. The
// i/251 term breaks the 256-byte period of i*7: byte 1 is 7, while byte 251 is (1757 + 1) & 0xFF =
// 222.
std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The exact text that catSends searches for; the download tests pass this same string as the
// command, so the match depends on it being byte-identical.
const std::string DownloadCommand =
    "\rPRINTCHR$(1)+CHR$(2)+\"<@BEGIN>\"+CHR$(3)+CHR$(4);:RUN\"cat -B c:f\":PRINT "
    "CHR$(1)+CHR$(2)+\"<@END>\"+CHR$(3)+CHR$(4);\r";
// The uploads are expected to send this after the file data; the expected byte stream is
// uploadCommand(size) + data + EndLine.
const std::string EndLine = "\rPRINTCHR$(1)+CHR$(2)+\"<@END>\"+CHR$(3)+CHR$(4)\r";

// The size is written into the command, so for 4096 bytes it carries "-4096". The tests build it
// once for the printer's expectation and once for the call, and the two must agree.
std::string uploadCommand(size_t size) {
    return "\rRUN\"cat -S2 -" + std::to_string(size) + " >c:f\r";
}

// Answers the download command once it is whole.
ScriptedPrinter::Script catSends(std::string reply) {
    // The done flag makes the reply go out once, even though later chunks call the script again.
    // The closing "\r\n>" is what DownloadsByteExact expects GarbageReceived to hold.
    return [reply = std::move(reply), done = false](const std::string& received, bool&) mutable {
        if (done || received.find(DownloadCommand) == std::string::npos)
            return std::string();
        done = true;
        return "\r\n" + reply + "\r\n>";
    };
}

class RAWTransferTest : public testing::Test {
protected:
    void SetUp() override {
        // Named by process id, so parallel test processes do not share files.
        dir_ = fs::temp_directory_path() / ("rawtransfer-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Each call replaces connection_, so clients() always reads the connection of the latest
    // transfer.
    Ref<RAWTransfer> transferTo(const ScriptedPrinter& printer) {
        connection_ = Tethra::Global::CreateNetConnectionObj("127.0.0.1", printer.port());
        auto transfer = Automation::New<RAWTransfer>();
        transfer->setConnection(connection_);
        return transfer;
    }
    int32_t clients() { return connection_->PortObject().as<Tethra::NetPort>()->NetComm()->ClientCount(); }

    fs::path dir_;
    Ref<Tethra::Connection> connection_;
};

} // namespace

TEST_F(RAWTransferTest, DownloadsByteExact) {
    // The payload itself contains both markers and the socket-error text. A scanner that stopped
    // at the first End, or that treated the error text as a failure, would not return it byte for
    // byte.
    const std::string tricky = "a" + End + Begin + std::string(RawDownloadScanner::SocketErrorText) + End;
    // Covers the empty file, one byte, sizes on each side of 2048, and 3 MiB.
    for (const std::string& data : {std::string(), std::string("x"), pattern(2047), pattern(2048),
                                    pattern(2049), tricky, pattern(3 << 20)}) {
        ScriptedPrinter printer(catSends(Begin + data + End));
        auto transfer = transferTo(printer);
        fs::path target = dir_ / "down.bin";
        // Pre-filled with 5 MiB, which is longer than every payload, so a download that overwrote
        // the file without truncating it would leave a tail and fail the comparison.
        std::ofstream(target, std::ios::binary) << std::string(5 << 20, 'O'); // longer: must not keep a tail
        transfer->Download("c:f", target.string(), static_cast<int32_t>(data.size()), DownloadCommand);
        EXPECT_EQ(readFile(target), data) << data.size();
        EXPECT_EQ(transfer->Status(), Tethra::FileTransfer_Success);
        EXPECT_EQ(transfer->GarbageReceived(), "\r\n>");
        // Each pass checks that the transfer stays on one client.
        EXPECT_EQ(clients(), 1);
        EXPECT_FALSE(connection_->PortOpen()); // closed before, closed again
    }
}

TEST_F(RAWTransferTest, UploadsByteExact) {
    // 3 << 20 is 3 MiB.
    for (size_t size : {0, 1, 2048, 2049, 3 << 20}) {
        std::string data = pattern(size);
        std::string expected = uploadCommand(size) + data + EndLine;
        ScriptedPrinter printer([&](const std::string& received, bool&) {
            // The printer answers only once it holds exactly the command, the data and EndLine. A
            // short or long upload therefore gets no end marker.
            return received.size() == expected.size() ? "\r\n" + End + "\r\n>" : std::string();
        });
        auto transfer = transferTo(printer);
        fs::path source = dir_ / "up.bin";
        std::ofstream(source, std::ios::binary) << data;
        transfer->Upload(source.string(), "c:f", static_cast<int32_t>(size), uploadCommand(size));
        // Compared as a bool so that a failure prints only the size, not megabytes of data.
        EXPECT_EQ(printer.received() == expected, true) << size;
        EXPECT_EQ(transfer->Status(), Tethra::FileTransfer_Success);
        EXPECT_EQ(clients(), 1);
    }
}

TEST_F(RAWTransferTest, AnUploadSourceShortOfItsSizeIsRefusedBeforeAByteGoesOut) {
    fs::path source = dir_ / "up.bin";
    std::ofstream(source, std::ios::binary) << pattern(4096);
    // A source 4096 bytes long that claims 4097 is expected to give 75, and a missing file is
    // expected to give 53. In both cases the printer must have received nothing at all, not even
    // the command.
    for (const auto& [path, size, number] :
         {std::tuple{source, 4097, 75}, std::tuple{dir_ / "none.bin", 1, 53}}) {
        ScriptedPrinter printer([](const std::string&, bool&) { return std::string(); });
        auto transfer = transferTo(printer);
        Automation::Error error =
            raisedError([&] { transfer->Upload(path.string(), "c:f", size, uploadCommand(size)); });
        EXPECT_EQ(error.Number(), number) << path;
        EXPECT_EQ(error.Source(), "RawTransfer:Upload method") << path;
        EXPECT_NE(error.Description().find(path.string()), std::string::npos) << error.Description();
        EXPECT_EQ(printer.received(), "") << path;
        EXPECT_EQ(clients(), 1) << path;
    }
}

// Download failures, each expected to leave an existing file at its old content.
TEST_F(RAWTransferTest, PrinterFailures) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string&, bool&)> script;
        bool upload;
        int32_t size;
        int32_t number;
        const char* source;
    };
    // "socket" puts the error text before Begin; "size" sends three bytes against a stated size of
    // 2 and then adds extra prompts; "dropped" sends Begin and 1000 of the 2000 bytes and then
    // closes the link.
    const Case cases[] = {
        {"socket", catSends("cat: Operation not supported on socket" + Begin), false, 2000, 129,
         "RawTransfer:INetCommClient_Receive method>RawTransfer:Download method"},
        {"size", catSends(Begin + "abc" + End + "\r\n>\r\n>\r\n>"), false, 2, 101,
         "RawTransfer:INetCommClient_Receive method>RawTransfer:Download method"},
        {"dropped",
         [](const std::string& received, bool& drop) {
             // The link is dropped in the same call that sends the partial data, so the host sees
             // the data and then the close.
             drop = received.find(DownloadCommand) != std::string::npos;
             return drop ? Begin + pattern(1000) : std::string();
         },
         false, 2000, 108, "RawTransfer:WaitUntilNotRunning method.>RawTransfer:Download method"},
    };
    for (const Case& c : cases) {
        ScriptedPrinter printer(c.script);
        auto transfer = transferTo(printer);
        fs::path file = dir_ / "f.bin";
        std::ofstream(file, std::ios::binary) << "old";
        Automation::Error error = raisedError([&] {
            if (c.upload)
                transfer->Upload(file.string(), "c:f", c.size, uploadCommand(3));
            else
                transfer->Download("c:f", file.string(), c.size, DownloadCommand);
        });
        EXPECT_EQ(error.Number(), c.number) << c.name;
        EXPECT_EQ(error.Source(), c.source) << c.name;
        EXPECT_EQ(readFile(file), "old") << c.name;
        EXPECT_EQ(clients(), 1) << c.name;
    }
}

// The reply goes out as soon as the command line has arrived, while the 32 MiB of data is still
// being sent.
TEST_F(RAWTransferTest, AnUploadEndsAtOnceWhenThePrinterRefusesIt) {
    // The printer answers the command line at once; the rest of a long file
    // is not sent, and the failure does not wait for the idle time-out.
    const std::pair<std::string, int32_t> refusals[] = {
        {"cat: Timer Expired\r\n", 120}, {"Error in file name\r\n", 128}, {std::string(600, '?'), 101}};
    // Longer than what the kernel's buffers could take before the printer reads.
    const std::string data = pattern(32 << 20);
    fs::path file = dir_ / "up.bin";
    std::ofstream(file, std::ios::binary) << data;
    for (const auto& [reply, number] : refusals) {
        const std::string command = uploadCommand(data.size());
        ScriptedPrinter printer([reply, command, done = false](const std::string& received, bool&) mutable {
            if (done || received.find(command) == std::string::npos)
                return std::string();
            done = true;
            return reply;
        });
        auto transfer = transferTo(printer);
        auto started = std::chrono::steady_clock::now();
        Automation::Error error = raisedError([&] {
            transfer->Upload(file.string(), "c:f", static_cast<int32_t>(data.size()),
                             uploadCommand(data.size()));
        });
        auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(error.Number(), number);
        EXPECT_EQ(error.Source(), "RawTransfer:INetCommClient_Receive method>RawTransfer:Upload method");
        // Generous beside the settling wait after a failure, well under the idle time-out.
        EXPECT_LT(took, std::chrono::milliseconds(RAWTransfer::DefaultIdleTimeoutMs / 2)) << number;
        // Less than 16 MiB may reach the printer, which shows that the sending stopped early and
        // did not merely finish quickly.
        EXPECT_LT(printer.received().size(), data.size() / 2) << number;
        EXPECT_EQ(clients(), 1);
    }
}

TEST_F(RAWTransferTest, AnAbortDuringAnUploadEndsItAtOnceWhenThePrinterNeverAnswers) {
    // The printer reads the whole file and never prints its end: the abort
    // is heard while the upload waits, long before the idle time-out.
    const std::string data = pattern(256 << 10);
    fs::path file = dir_ / "up.bin";
    std::ofstream(file, std::ios::binary) << data;
    ScriptedPrinter printer([](const std::string&, bool&) { return std::string(); });
    auto transfer = transferTo(printer);
    // With 4000 ms, the check below allows 2000 ms from the cancel to the error.
    transfer->setIdleTimeoutMs(4000);
    auto receiver = Automation::New<CancelOnceMoving>();
    transfer->setProgressObject(CancelOnceMoving::progressFor(data.size(), receiver));
    auto upload = [&] {
        return raisedError([&] {
            transfer->Upload(file.string(), "c:f", static_cast<int32_t>(data.size()),
                             uploadCommand(data.size()));
        });
    };
    Automation::Error error = upload();
    // Asserted first: if the progress object never cancelled, the elapsed time checked below would
    // mean nothing.
    ASSERT_TRUE(receiver->cancelled.isValid());
    EXPECT_EQ(error.Number(), 113);
    EXPECT_EQ(error.Source(), "RawTransfer:WaitUntilNotRunning method.>RawTransfer:Upload method");
    EXPECT_EQ(transfer->Status(), Tethra::FileTransfer_FileAbort);
    EXPECT_LT(receiver->cancelled.elapsed(), transfer->IdleTimeoutMs() / 2);
    EXPECT_EQ(clients(), 1);

    // The run's stop is heard the same way by a transfer given no Progress.
    transfer->setProgressObject(nullptr);
    QElapsedTimer stopped;
    // Acts as the timer's context, so the timer is dropped when this scope ends. A Qt single shot
    // fires only if events are processed while Upload waits, and the ASSERT below proves that it
    // did.
    QObject timers;
    QTimer::singleShot(200, &timers, [&] {
        stopped.start();
        Platform::RunStop::Request();
    });
    // Runs the same 256 KiB upload again on the same transfer, now with no progress object.
    EXPECT_EQ(upload().Number(), 113);
    ASSERT_TRUE(stopped.isValid());
    EXPECT_LT(stopped.elapsed(), transfer->IdleTimeoutMs() / 2);
}

TEST_F(RAWTransferTest, AnAbortIsHeardBetweenBlocksWhileThePrinterReadsAsFastAsTheyGo) {
    // A printer that never lets the send window fill: the wait does not
    // come round before the last block, so the sending itself must stop.
    const std::string data = pattern(48 << 20);
    fs::path file = dir_ / "up.bin";
    std::ofstream(file, std::ios::binary) << data;
    // Without a script, the printer reads as fast as the data comes and never replies, so no send
    // window ever fills.
    ScriptedPrinter printer(nullptr);
    auto transfer = transferTo(printer);
    auto receiver = Automation::New<CancelOnceMoving>();
    auto progress = CancelOnceMoving::progressFor(data.size(), receiver, 1);
    int32_t sentAtCancel = -1;
    // Records how much had been sent when the cancel was taken, then accepts the cancel.
    receiver->when = [&] {
        sentAtCancel = progress->SubValue();
        return true;
    };
    transfer->setProgressObject(progress);
    const std::string command = uploadCommand(data.size());
    Automation::Error error = raisedError(
        [&] { transfer->Upload(file.string(), "c:f", static_cast<int32_t>(data.size()), command); });
    ASSERT_TRUE(receiver->cancelled.isValid());
    // A cancel taken only after the last block would prove nothing about stopping between blocks.
    ASSERT_LT(sentAtCancel, static_cast<int32_t>(data.size())) << "the abort came after the last block";
    EXPECT_EQ(error.Number(), 113);
    // Waits for the close so that count() is final before it is compared.
    ASSERT_TRUE(Platform::WaitUntil([&] { return printer.closed(); }, 5000));
    // Not a block went after the one the abort was heard behind.
    EXPECT_LE(printer.count(), command.size() + static_cast<size_t>(sentAtCancel));
    // The progress must not advance after the cancel.
    EXPECT_EQ(progress->SubValue(), sentAtCancel);
}

TEST_F(RAWTransferTest, AnAbortKnownBeforeTheCatStartsSendsNothing) {
    ScriptedPrinter printer([](const std::string&, bool&) { return std::string(); });
    auto transfer = transferTo(printer);
    // The user pressed Abort while the printer was asked about the file.
    auto receiver = Automation::New<CancelOnceMoving>();
    // The progress object is already cancelled before Upload is called. The check below expects an
    // empty stream from the printer, which means not even the command line is sent.
    auto progress = CancelOnceMoving::progressFor(4096, receiver);
    progress->setSubValue(2);
    progress->setStart(false);
    ASSERT_TRUE(progress->Cancel());
    transfer->setProgressObject(progress);
    fs::path file = dir_ / "up.bin";
    std::ofstream(file, std::ios::binary) << pattern(4096);
    Automation::Error error =
        raisedError([&] { transfer->Upload(file.string(), "c:f", 4096, uploadCommand(4096)); });
    EXPECT_EQ(error.Number(), 113);
    EXPECT_EQ(transfer->Status(), Tethra::FileTransfer_FileAbort);
    // The link the upload opened is closed again: what it sent has arrived.
    ASSERT_TRUE(Platform::WaitUntil([&] { return printer.closed(); }, 5000));
    EXPECT_EQ(printer.received(), "");
}

TEST_F(RAWTransferTest, CancelAndSilence) {
    // The printer never answers: a cancel ends the wait with 113, and without
    // one the idle time-out ends it with 120.
    for (bool cancel : {true, false}) {
        ScriptedPrinter printer([](const std::string&, bool&) { return std::string(); });
        auto transfer = transferTo(printer);
        // The abort fires at 100 ms, well inside the 300 ms idle time-out, so the two outcomes
        // cannot be confused.
        transfer->setIdleTimeoutMs(300);
        QObject timers;
        if (cancel)
            QTimer::singleShot(100, &timers, [transfer] { transfer->Abort(); });
        fs::path file = dir_ / "f.bin";
        Automation::Error error =
            raisedError([&] { transfer->Download("c:f", file.string(), 10, DownloadCommand); });
        EXPECT_EQ(error.Number(), cancel ? 113 : 120);
        // The download must not create the target when it fails before any data arrives.
        EXPECT_FALSE(fs::exists(file));
    }
}

TEST_F(RAWTransferTest, FrontChecks) {
    auto transfer = Automation::New<RAWTransfer>();
    // A transfer with no connection is expected to fail with 116.
    EXPECT_EQ(errorNumberOf([&] { transfer->Download("c:f", "x", 1, ""); }), 116);
    transfer->setConnection(Automation::New<Tethra::Connection>());
    // The file "x" does not exist, yet the expected error is 118 rather than the missing-file 53.
    // The connection check must therefore come before the source is opened.
    EXPECT_EQ(errorNumberOf([&] { transfer->Upload("x", "c:f", 1, ""); }), 118);
}
