/*
 * Splits the interpreter's output into plain output and command replies, which begin with SOH
 * "CMD" and end at EOT, and hands both to the writer in order through a time-ordered queue. push
 * keeps its state in inReply_ and reply_ between calls, so a reply may arrive across several
 * pushes. finishReply applies an optional stall or the selected faults to each whole reply.
 * enqueue and send release chunks when they fall due, using one single-shot timer for the next
 * chunk. A chunk marked dropAfter clears the queue and drops the link once it is written, and
 * reset discards all pending state.
 */
#include "ReplyShaper.h"

#include <QDateTime>
#include <utility>

namespace PrinterSim {

namespace {

constexpr char Soh = 1;
constexpr char Stx = 2;
constexpr char Eot = 4;
constexpr char Xoff = 0x13;
// A reply is recognised only when these four bytes appear in order.
const QByteArray ReplyStart = QByteArray(1, Soh) + "CMD";
constexpr int DefaultDelayMs = 1500;
constexpr int SplitPauseMs = 300;

qint64 now() {
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

ReplyShaper::ReplyShaper(FaultPlan& faults, Writer writer, Dropper dropLink, QObject* parent)
    : QObject(parent), faults_(faults), writer_(std::move(writer)), dropLink_(std::move(dropLink)),
      timer_(this) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &ReplyShaper::send);
}

void ReplyShaper::push(const QByteArray& bytes) {
    // Plain output passes on as slices of `bytes`, the whole of it shared,
    // so a long file sent by cat is not copied here.
    qsizetype plainFrom = 0;
    // Where the reply being read started in `bytes`; -1 when in an earlier push.
    qsizetype replyFrom = -1;
    qsizetype at = 0;
    while (at < bytes.size()) {
        if (!inReply_) {
            const qsizetype soh = bytes.indexOf(Soh, at);
            if (soh < 0)
                break;
            // A SOH that the bytes after it show to start no reply is plain
            // output, passed over without a copy.
            const qsizetype follow = qMin(bytes.size() - soh, ReplyStart.size());
            // Compares only as many bytes as remain in this push. A SOH near the end is therefore
            // kept as a possible reply start: bytes ending in SOH 'C' give follow 2, which matches
            // the first two bytes of ReplyStart.
            if (!ReplyStart.startsWith(QByteArrayView(bytes.constData() + soh, follow))) {
                at = soh + 1;
                continue;
            }
            inReply_ = true;
            replyFrom = soh;
            reply_ = QByteArray(1, Soh);
            at = soh + 1;
        } else if (reply_.size() < ReplyStart.size()) {
            // A SOH that does not start a reply is plain output.
            reply_ += bytes[at++];
            // Catches a start that breaks off part way. For example, SOH 'C' 'X' stops matching at
            // 'X', and the held bytes become plain output. If they came from an earlier push they
            // were never enqueued, so they go out now and plain output restarts after them. If
            // they lie in this push, plainFrom still covers them.
            if (!ReplyStart.startsWith(reply_)) {
                if (replyFrom < 0) {
                    enqueue(reply_);
                    plainFrom = at;
                }
                reply_.clear();
                inReply_ = false;
            }
        } else {
            // After the four-byte start, everything through the next EOT belongs to the reply.
            // Without an EOT, the rest of the push is held in reply_ until a later push.
            const qsizetype eot = bytes.indexOf(Eot, at);
            reply_.append(bytes.constData() + at, (eot < 0 ? bytes.size() : eot + 1) - at);
            if (eot < 0)
                break;
            at = eot + 1;
            // Plain bytes before a reply that began in this push are enqueued first, to keep the
            // order. For a reply begun earlier, nothing in this push precedes it.
            if (replyFrom >= 0)
                enqueue(bytes.mid(plainFrom, replyFrom - plainFrom));
            finishReply(reply_);
            reply_.clear();
            inReply_ = false;
            plainFrom = at;
        }
    }
    // A reply not yet whole waits for the rest.
    const qsizetype plainTo = !inReply_ ? bytes.size() : replyFrom >= 0 ? replyFrom : plainFrom;
    // For example, a push of "ab" SOH "CM" has replyFrom 2: "ab" leaves now, and SOH "CM" waits in
    // reply_ for the next push.
    enqueue(bytes.mid(plainFrom, plainTo - plainFrom));
}

void ReplyShaper::finishReply(const QByteArray& reply) {
    ++replies_;
    // lastReply_ is replaced before any fault applies, so StaleReply resends the reply before this
    // one. For the first reply, previous is empty and StaleReply sends nothing.
    const QByteArray previous = lastReply_;
    lastReply_ = reply;
    // A stall set by stallReply covers one reply and replaces all fault handling. Only the head
    // through the first STX leaves now; without an STX, head is 0 and the whole reply is delayed.
    if (const int stall = std::exchange(stallMs_, 0); stall > 0) {
        const qsizetype head = reply.indexOf(Stx) + 1;
        enqueue(reply.left(head));
        const qsizetype rest = reply.size() - head;
        if (!std::exchange(trickle_, false) || rest < 2) {
            enqueue(reply.mid(head), stall);
            return;
        }
        // Byte i leaves stall*(i+1)/rest ms from now, so the last byte lands at the full stall.
        // For example, stall 1000 and rest 4 give 250, 500, 750 and 1000.
        for (qsizetype i = 0; i < rest; ++i)
            enqueue(reply.mid(head + i, 1), stall * (i + 1) / rest);
        return;
    }
    if (faults_.take(Fault::NoReply))
        return;
    if (faults_.take(Fault::StaleReply) && !previous.isEmpty())
        enqueue(previous);
    if (faults_.take(Fault::GarbageBeforeReply))
        enqueue(QByteArray("#~garbage\x7f\xfe") + "\r\n");
    if (faults_.take(Fault::StraySoh))
        enqueue(QByteArray(1, Soh) + "xx");
    QByteArray bytes = reply;
    if (faults_.take(Fault::XoffInReply))
        bytes.insert(bytes.indexOf(Stx) + 1, Xoff);
    // Computed after any XOFF was inserted, so the cuts below count that byte.
    const qsizetype half = bytes.size() / 2;
    if (const auto f = faults_.take(Fault::DelayedReply)) {
        enqueue(bytes, f->param < 0 ? DefaultDelayMs : f->param);
    } else if (const auto f = faults_.take(Fault::SplitReply)) {
        // A split point past the end is clamped, which leaves the second part empty; enqueue then
        // ignores it.
        const qsizetype cut = f->param < 0 ? half : qMin<qsizetype>(f->param, bytes.size());
        enqueue(bytes.left(cut));
        enqueue(bytes.mid(cut), SplitPauseMs);
    } else if (const auto f = faults_.take(Fault::UnfinishedReply)) {
        // The rest of the reply is never sent.
        enqueue(bytes.left(f->param < 0 ? half : f->param));
    } else if (const auto f = faults_.take(Fault::DroppedLink)) {
        // Marked dropAfter, so the link is dropped as soon as this part has been written.
        enqueue(bytes.left(f->param < 0 ? half : f->param), 0, true);
    } else {
        enqueue(bytes);
        if (faults_.take(Fault::DuplicateReply))
            enqueue(bytes);
    }
}

// Due times never go backwards. A chunk falls due no earlier than the one queued before it, so a
// short delay after a long one waits its turn and the output keeps its order. An empty chunk is
// kept only when it carries a drop.
void ReplyShaper::enqueue(const QByteArray& bytes, qint64 delayMs, bool dropAfter) {
    if (bytes.isEmpty() && !dropAfter)
        return;
    qint64 due = now() + delayMs;
    if (!queue_.isEmpty())
        due = qMax(due, queue_.last().due);
    queue_.append({bytes, due, dropAfter});
    send();
}

// Writes each chunk that is already due, and arms the single-shot timer for the first that is not;
// the timer's timeout calls send again. After a drop, the chunks still queued are discarded.
void ReplyShaper::send() {
    while (!queue_.isEmpty()) {
        const qint64 wait = queue_.first().due - now();
        if (wait > 0) {
            timer_.start(static_cast<int>(wait));
            return;
        }
        const Chunk chunk = queue_.takeFirst();
        writer_(chunk.bytes);
        if (chunk.dropAfter) {
            queue_.clear();
            dropLink_();
            return;
        }
    }
}

// lastReply_ and replies_ survive a reset, so StaleReply can still resend a reply from before the
// link went.
void ReplyShaper::reset() {
    timer_.stop();
    stallMs_ = 0;
    trickle_ = false;
    queue_.clear();
    reply_.clear();
    inReply_ = false;
}

} // namespace PrinterSim
