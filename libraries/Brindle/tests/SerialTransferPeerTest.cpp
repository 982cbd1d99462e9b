// ZModem and Kermit transfers through a serial Connection against lrzsz and
// G-Kermit on the far end of a pseudo-terminal line.
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

#include "Brindle/KermitTransfer.h"
#include "Brindle/ZModemTransfer.h"
#include "ControlHarness.h"
#include "ErrorNumber.h"
#include "Gaugely/Progress.h"
#include "PtyPeer.h"
#include "Tethra/Global.h"
#include "Tethra/SerPort.h"
#include "messages/Clock.h"
#include "messages/MessagePump.h"
#include "messages/RunStop.h"

using namespace Brindle;
using namespace Platform::Serial::Testing;
using Automation::Ref;

namespace {

using Names = std::vector<std::string>;

class SerialTransferPeer : public testing::Test {
protected:
    SerialTransferPeer() {
        std::filesystem::create_directory(work_.file("pc"));
        std::filesystem::create_directory(work_.file("printer"));
    }
    void line(int32_t dataBits = 8) {
        connection_ = Tethra::Global::CreateSerialConnectionObj(1, 115200, Tethra::Parity_None, dataBits, 1,
                                                                Tethra::HandShake_None);
    }
    void peer(const Names& argv) {
        peer_ = std::make_unique<PeerProcess>(argv, theirs_.slave(), work_.file("printer"),
                                              work_.file("peer.log"));
    }
    Ref<Tethra::SerCommWrapper> wrapper() {
        return connection_->PortObject().as<Tethra::SerPort>()->SerComm();
    }
    std::string pc(const std::string& name) const { return work_.file("pc/" + name); }
    std::string printer(const std::string& name) const { return work_.file("printer/" + name); }

    TempFolder work_;
    Pty ours_;
    Pty theirs_;
    Relay relay_{ours_.master(), theirs_.master(), {}, {}};
    ComDir com_{ours_.slaveName()};
    Ref<Tethra::Connection> connection_;
    std::unique_ptr<PeerProcess> peer_;
};

template <class T> Ref<SerialTransfer> make(const Ref<Tethra::Connection>& connection) {
    Ref<SerialTransfer> transfer = Automation::New<T>();
    transfer->setConnection(connection);
    return transfer;
}

} // namespace

TEST_F(SerialTransferPeer, ZModemBothWaysByteExact) {
    line();
    for (const std::string& data : {std::string(), std::string("x"), randomBytes(2048, 1),
                                    randomBytes(2049, 2), randomBytes(1 << 20, 3)}) {
        writeFile(pc("up.bin"), data);
        peer({"rz", "-q", "-y"});
        auto up = make<ZModemTransfer>(connection_);
        up->Upload(pc("up.bin"), "up.bin", static_cast<int32_t>(data.size()), "");
        EXPECT_EQ(up->Status(), Tethra::FileTransfer_Success);
        EXPECT_EQ(peer_->wait(10000), 0) << readFile(work_.file("peer.log"));
        EXPECT_TRUE(readFile(printer("up.bin")) == data) << data.size();

        writeFile(pc("down.bin"), "an older and longer file");
        peer({"sz", "-q", "up.bin"});
        auto down = make<ZModemTransfer>(connection_);
        down->Download("up.bin", pc("down.bin"), static_cast<int32_t>(data.size()), "");
        EXPECT_EQ(down->Status(), Tethra::FileTransfer_Success);
        EXPECT_EQ(peer_->wait(10000), 0);
        EXPECT_TRUE(readFile(pc("down.bin")) == data) << data.size();
        EXPECT_FALSE(wrapper()->PortOpen()); // closed before, closed again
        EXPECT_EQ(wrapper()->ClientCount(), 1);
    }
}

TEST_F(SerialTransferPeer, KermitBothWaysByteExact) {
    line();
    for (const std::string& data : {std::string("x"), randomBytes(2049, 4), randomBytes(200000, 5)}) {
        writeFile(pc("up.bin"), data);
        peer({"gkermit", "-i", "-P", "-w", "-r"});
        auto up = make<KermitTransfer>(connection_);
        up->Upload(pc("up.bin"), "up.bin", static_cast<int32_t>(data.size()), "");
        EXPECT_EQ(peer_->wait(10000), 0) << readFile(work_.file("peer.log"));
        EXPECT_TRUE(readFile(printer("up.bin")) == data) << data.size();

        peer({"gkermit", "-i", "-P", "-s", "up.bin"});
        auto down = make<KermitTransfer>(connection_);
        down->Download("up.bin", pc("down.bin"), static_cast<int32_t>(data.size()), "");
        EXPECT_EQ(peer_->wait(10000), 0);
        EXPECT_TRUE(readFile(pc("down.bin")) == data) << data.size();
    }
}

TEST_F(SerialTransferPeer, KermitRunsAtSevenDataBits) {
    line(7);
    const std::string data = randomBytes(5000, 6);
    writeFile(pc("up.bin"), data);
    peer({"gkermit", "-i", "-P", "-w", "-r"});
    make<KermitTransfer>(connection_)->Upload(pc("up.bin"), "up.bin", static_cast<int32_t>(data.size()), "");
    EXPECT_EQ(peer_->wait(10000), 0) << readFile(work_.file("peer.log"));
    EXPECT_TRUE(readFile(printer("up.bin")) == data);

    peer({"gkermit", "-i", "-P", "-s", "up.bin"});
    make<KermitTransfer>(connection_)
        ->Download("up.bin", pc("down.bin"), static_cast<int32_t>(data.size()), "");
    EXPECT_EQ(peer_->wait(10000), 0);
    EXPECT_TRUE(readFile(pc("down.bin")) == data);
}

TEST_F(SerialTransferPeer, RefusalsAndFailures) {
    line(7);
    // ZModem needs 8 data bits; the port is put back as it was.
    auto zmodem = make<ZModemTransfer>(connection_);
    writeFile(pc("a.bin"), "abc");
    EXPECT_TRUE(isError(raisedError([&] { zmodem->Upload(pc("a.bin"), "a.bin", 3, ""); }), 125,
                        "ZModemTransfer:Upload method",
                        "The serial line must be set to 8 data bits for this transfer."));
    EXPECT_FALSE(wrapper()->PortOpen());
    EXPECT_EQ(wrapper()->ClientCount(), 1);

    // A peer that is not there: the transfer fails, and says so.
    line();
    auto lonely = make<ZModemTransfer>(connection_);
    Automation::Error error = raisedError([&] { lonely->Download("x", pc("x.bin"), 3, "\rRUN\"sz x\r"); });
    EXPECT_EQ(error.Number(), 130);
    EXPECT_EQ(error.Source(), "ZModemTransfer:Download method");
    EXPECT_EQ(wrapper()->ClientCount(), 1);

    auto none = Automation::New<KermitTransfer>();
    EXPECT_EQ(errorNumberOf([&] { none->Upload("a", "b", 1, ""); }), 116);
    none->setConnection(Tethra::Global::CreateNetConnectionObj("127.0.0.1", 9));
    EXPECT_EQ(errorNumberOf([&] { none->Upload("a", "b", 1, ""); }), 117);
}

namespace {

// The printer's end of a line that answers nothing: what comes is kept
// while it reads, with when each copy of a transfer's abort output arrived.
class AbortWatch {
public:
    AbortWatch(int master, std::string abortOutput)
        : master_(master), abortOutput_(std::move(abortOutput)), notifier_(master, QSocketNotifier::Read) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { take(); });
    }
    void setReading(bool reading) { notifier_.setEnabled(reading); }
    // Bytes for our end of the line, as if the printer sent them.
    void send(const std::string& bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

    std::vector<int64_t> arrivals;

private:
    void take() {
        char bytes[65536];
        for (ssize_t n; (n = ::read(master_, bytes, sizeof bytes)) > 0;)
            received_.append(bytes, std::size_t(n));
        for (std::size_t at; (at = received_.find(abortOutput_, scanned_)) != std::string::npos;) {
            arrivals.push_back(Platform::MillisecondClock());
            scanned_ = at + abortOutput_.size();
        }
        if (received_.size() >= abortOutput_.size())
            scanned_ = std::max(scanned_, received_.size() - abortOutput_.size() + 1);
    }

    int master_;
    std::string abortOutput_;
    QSocketNotifier notifier_;
    std::string received_;
    std::size_t scanned_ = 0;
};

const std::string zmodemAbort = std::string(10, '\x18') + std::string(10, '\b');
const std::string kermitAbort = std::string(5, '\r') + std::string(5, '\b');

} // namespace

TEST(SerialTransferAbort, AnAbortThroughTheProgressEndsAnUploadNothingAnswers) {
    // Nothing answers on the line, so no block comes at which the transfer
    // could hear the abort: its wait hears it, long before the protocol's
    // own time-out would end the transfer as a failure.
    class CancelAfter : public Automation::Object, public Gaugely::IProgressCallBack {
    public:
        void Feedback(const Ref<Gaugely::Progress>&, bool& Cancel) override {
            Cancel = clock.elapsed() >= 200;
            if (Cancel && cancelledAt < 0)
                cancelledAt = clock.elapsed();
        }
        QElapsedTimer clock;
        int64_t cancelledAt = -1;
    };
    for (bool zmodem : {true, false}) {
        SCOPED_TRACE(zmodem);
        TempFolder work;
        Pty silent;
        ComDir com{silent.slaveName()};
        AbortWatch printer(silent.master(), zmodem ? zmodemAbort : kermitAbort);
        auto connection = Tethra::Global::CreateSerialConnectionObj(1, 115200, Tethra::Parity_None, 8, 1,
                                                                    Tethra::HandShake_None);
        writeFile(work.file("a.bin"), randomBytes(4096, 3));
        auto transfer = zmodem ? make<ZModemTransfer>(connection) : make<KermitTransfer>(connection);
        auto receiver = Automation::New<CancelAfter>();
        auto progress = Automation::New<Gaugely::Progress>();
        progress->TaskAdd("Uploading", 4096);
        progress->setTaskIndex(1);
        progress->setNotificationInterval(20);
        progress->setReceiver(receiver);
        progress->setStart(true);
        transfer->setProgressObject(progress);
        receiver->clock.start();
        EXPECT_EQ(errorNumberOf([&] { transfer->Upload(work.file("a.bin"), "a.bin", 4096, ""); }), 113);
        // Kermit's first retry of its unanswered Send-Init comes a third of
        // the time-out after it: the abort waits for none.
        EXPECT_LT(receiver->clock.elapsed(), Platform::Serial::TransferOptions{}.timeoutMs / 3);
        // The abort output went once, not once for each pass of the wait
        // (ZModem's own cancel is the same bytes).
        const int64_t own = zmodem ? 2 : 1;
        const auto told = static_cast<int64_t>(printer.arrivals.size());
        EXPECT_GE(told, own);
        EXPECT_LE(told,
                  own + (receiver->clock.elapsed() - receiver->cancelledAt) / SerialTransfer::AbortRepeatMs);

        // A printer that reads nothing meanwhile (it hangs, its input full
        // of a long line ahead of the transfer) hears the ZModem cancel once
        // it reads again: the transfer's end does not drop it, nor does the
        // close while it moves. (Kermit's engine tells its error packet in
        // place of the abort output.)
        if (!zmodem)
            continue;
        connection->setPortOpen(true);
        printer.setReading(false);
        printer.arrivals.clear();
        auto hung = make<ZModemTransfer>(connection);
        auto again = Automation::New<Gaugely::Progress>();
        again->TaskAdd("Uploading", 4096);
        again->setTaskIndex(1);
        again->setNotificationInterval(20);
        again->setReceiver(receiver);
        again->setStart(true);
        hung->setProgressObject(again);
        receiver->clock.restart();
        EXPECT_EQ(
            errorNumberOf([&] { hung->Upload(work.file("a.bin"), "a.bin", 4096, std::string(16384, 'x')); }),
            113);
        printer.setReading(true);
        connection->setPortOpen(false);
        EXPECT_TRUE(Platform::WaitUntil([&] { return !printer.arrivals.empty(); }, 3000));
    }
}

TEST(SerialTransferAbort, AnAbortIsToldAgainOnlyOnceTheLineHadNothingToSendForAWhile) {
    // The printer is still sending when the abort comes (a long packet, a
    // byte at a time), so the transfer waits on; and at first the printer
    // takes nothing from the line (a command longer than the line holds is
    // ahead of the transfer), so what is told waits in the line's queue.
    TempFolder work;
    Pty line;
    ComDir com{line.slaveName()};
    AbortWatch printer(line.master(), kermitAbort);
    printer.setReading(false);
    auto connection = Tethra::Global::CreateSerialConnectionObj(1, 115200, Tethra::Parity_None, 8, 1,
                                                                Tethra::HandShake_None);
    writeFile(work.file("a.bin"), "abc");
    auto transfer = make<KermitTransfer>(connection);
    int64_t readingFrom = -1;
    QTimer trickle;
    trickle.setInterval(50);
    QObject::connect(&trickle, &QTimer::timeout, [&] {
        printer.send("x");
        if (printer.arrivals.size() >= 2 || (readingFrom >= 0 && Platform::MillisecondClock() - readingFrom >
                                                                     3 * SerialTransfer::AbortRepeatMs))
            trickle.stop();
    });
    QObject timers;
    QTimer::singleShot(200, &timers, [&] {
        // A mark, then the header of a packet of some 9000 bytes.
        printer.send("\x01 #D~~");
        trickle.start();
        transfer->Abort();
    });
    QTimer::singleShot(200 + 5 * SerialTransfer::AbortRepeatMs / 2, &timers, [&] {
        readingFrom = Platform::MillisecondClock();
        printer.setReading(true);
    });
    EXPECT_EQ(
        errorNumberOf([&] { transfer->Upload(work.file("a.bin"), "a.bin", 3, std::string(1 << 20, 'x')); }),
        113);
    const int64_t end = Platform::MillisecondClock();
    ASSERT_GE(readingFrom, 0);
    // The first copy waited in the queue; the next went once the line had
    // been empty for a while after it, and no more often than that.
    ASSERT_GE(printer.arrivals.size(), 2u);
    EXPECT_GE(printer.arrivals[1] - readingFrom, SerialTransfer::AbortRepeatMs);
    EXPECT_LE(static_cast<int64_t>(printer.arrivals.size()),
              1 + (end - readingFrom) / SerialTransfer::AbortRepeatMs);
}

TEST(SerialTransferDrain, ALineThatNeverDrainsHoldsTheTransferOnlyForItsBoundOrUntilTheStop) {
    TempFolder work;
    Pty held; // nobody reads its far end
    ComDir com{held.slaveName()};
    auto connection = Tethra::Global::CreateSerialConnectionObj(1, 115200, Tethra::Parity_None, 8, 1,
                                                                Tethra::HandShake_None);
    Ref<Tethra::SerCommWrapper> wrapper = connection->PortObject().as<Tethra::SerPort>()->SerComm();
    wrapper->setPortOpen(true);
    wrapper->setOutput(Automation::Variant(randomBytes(1 << 20, 8)));
    ASSERT_GT(wrapper->OutBufferCount(), 1 << 19);
    writeFile(work.file("a.bin"), "abc");
    auto transfer = make<KermitTransfer>(connection);
    // The run's stop ends the wait for the line at once (within a pump's
    // slice, here with room for a loaded machine), and the transfer does
    // not begin.
    QObject timers;
    QTimer::singleShot(200, &timers, [] { Platform::RunStop::Request(); });
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(errorNumberOf([&] { transfer->Upload(work.file("a.bin"), "a.bin", 3, ""); }), 113);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200 + 800));
    Platform::RunStop::Clear();
    EXPECT_GT(wrapper->OutBufferCount(), 1 << 19) << "the line's queue was dropped";
    int32_t heldAfterTheBound = -1;
    QTimer::singleShot(SerialTransfer::DrainLimitMs + 3000, &timers, [&] {
        heldAfterTheBound = wrapper->OutBufferCount();
        transfer->Abort();
    });
    EXPECT_EQ(errorNumberOf([&] { transfer->Upload(work.file("a.bin"), "a.bin", 3, ""); }), 113);
    // The transfer went ahead at the bound, dropping what the line still held.
    EXPECT_GE(heldAfterTheBound, 0);
    EXPECT_LT(heldAfterTheBound, 1 << 19);
}
