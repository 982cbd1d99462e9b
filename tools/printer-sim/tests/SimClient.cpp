/*
 * Drives a test's side of a TCP link to the simulated printer with blocking calls. Received bytes
 * collect in buffer_, which all the read methods share: fillUntil tops it up until a condition
 * holds or time runs out, and readUntil, readBytes and readFor cut their result off its front, so
 * bytes past what one call returns wait for the next call. frame and command build and send a
 * framed command text and read its reply through EOT, which replyText and trailer then take apart.
 */
#include "SimClient.h"

#include <QElapsedTimer>
#include <functional>

namespace PrinterSim::Testing {

bool SimClient::connectTo(quint16 port, const QString& address) {
    socket_.connectToHost(address, port);
    // Gives up after 3000 ms and reports false when the connection is not up by then.
    return socket_.waitForConnected(3000);
}

void SimClient::send(const QByteArray& bytes) {
    socket_.write(bytes);
    // Blocks up to 3000 ms so the bytes are out before the test goes on to read; the result is not
    // checked.
    socket_.waitForBytesWritten(3000);
}

void SimClient::fillUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // done() is checked before any wait, so bytes already in the buffer can satisfy a call with no
    // socket read at all.
    while (!done() && timer.elapsed() < timeoutMs) {
        // Waits only when nothing is pending, and only for the time left; a wait that ends with no
        // data, by time-out or a closed link, stops the loop.
        if (socket_.bytesAvailable() == 0 &&
            !socket_.waitForReadyRead(static_cast<int>(timeoutMs - timer.elapsed())))
            break;
        buffer_ += socket_.readAll();
    }
}

QByteArray SimClient::readUntil(const QByteArray& marker, int timeoutMs) {
    fillUntil([&] { return buffer_.contains(marker); }, timeoutMs);
    const qsizetype at = buffer_.indexOf(marker);
    // When the marker never came, the whole buffer is taken. Example: buffer "ab\r\ncd" with
    // marker "\r\n" gives at 2 and end 4, returns "ab\r\n" and leaves "cd".
    const qsizetype end = at < 0 ? buffer_.size() : at + marker.size();
    const QByteArray taken = buffer_.left(end);
    buffer_.remove(0, end);
    return taken;
}

QByteArray SimClient::readBytes(qsizetype count, int timeoutMs) {
    fillUntil([&] { return buffer_.size() >= count; }, timeoutMs);
    const QByteArray taken = buffer_.left(count);
    // Removes only what was taken, which is fewer than count when the time ran out.
    buffer_.remove(0, taken.size());
    return taken;
}

QByteArray SimClient::readFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        // Keeps waiting for the whole window even after data came; only a link that is no longer
        // connected ends it early.
        if (socket_.waitForReadyRead(static_cast<int>(ms - timer.elapsed())))
            buffer_ += socket_.readAll();
        else if (socket_.state() != QAbstractSocket::ConnectedState)
            break;
    }
    buffer_ += socket_.readAll();
    // Returns everything buffered, bytes left over by earlier reads included.
    const QByteArray taken = buffer_;
    buffer_.clear();
    return taken;
}

bool SimClient::waitClosed(int timeoutMs) {
    if (socket_.state() == QAbstractSocket::UnconnectedState)
        return true;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (!socket_.waitForReadyRead(static_cast<int>(timeoutMs - timer.elapsed())) &&
            socket_.state() == QAbstractSocket::UnconnectedState)
            return true;
        // Bytes that arrive while waiting for the close are kept in the buffer, and the wait goes
        // on.
        buffer_ += socket_.readAll();
        if (socket_.state() == QAbstractSocket::UnconnectedState)
            return true;
    }
    return false;
}

QByteArray SimClient::frame(int id, const QByteArray& command) {
    // Pads to two digits: id 7 gives "07"; an id of three digits is left as it is.
    const QByteArray n = QByteArray::number(id).rightJustified(2, '0');
    // The id is printed after CHR$(1) before the command and after CHR$(3) in the trailer line,
    // and the last line prints CHR$(4), so a reply runs SOH, CMD and id, STX, the command's
    // output, ETX, CMD and id, the CHR$(30)-separated trailer, then EOT.
    return "\r"
           "QQISV18%=SYSVAR(18):SYSVAR(18)=8\r"
           "PRINT CHR$(1)+\"CMD" +
           n +
           "\"+CHR$(2);\r"
           "QQISV19%=SYSVAR(19):SYSVAR(19)=2:QQISV15%=SYSVAR(15)\r" +
           command +
           "QQISV15%=SYSVAR(15):SYSVAR(19)=0\r"
           "QQISV24%=SYSVAR(24)\r"
           "QQISV43%=SYSVAR(43)\r"
           "MAP1,0,49:MAP2,0,50:MAP3,0,51:MAP4,0,52\r"
           "MAP5,0,53\r"
           "QQISTDIO$=\"" +
           QByteArray(1, '\0') +
           "\":MAP1,0,0:MAP2,0,0:MAP3,0,0:MAP4,0,0\r"
           "MAP5,0,0\r"
           "PRINT CHR$(3)+\"CMD" +
           n +
           "\"+CHR$(QQISV18%+65)+STR$(QQISV19%)+STR$(QQISV43%)+QQISTDIO$+STR$(QQISV24%)+CHR$(30);:PRINT:"
           "PRINT "
           "CHR$(30)+VERSION$(0)+CHR$(30)+STR$(QQISV15%)+CHR$(30);:RUN\"whoami\"\r"
           "SYSVAR(19)=QQISV19%:SYSVAR(18)=QQISV18%:PRINTCHR$(4);\r";
}

QByteArray SimClient::command(int id, const QByteArray& text, int timeoutMs) {
    send(frame(id, text));
    // Reads only through the first EOT; any bytes behind it stay buffered for the next read.
    return readUntil(QByteArray(1, '\x04'), timeoutMs);
}

QByteArray SimClient::replyText(const QByteArray& reply) {
    const qsizetype stx = reply.indexOf('\x02');
    const qsizetype etx = reply.indexOf('\x03', stx);
    // Empty when either byte is missing. Example: "\x01CMD01\x02hi\r\n\x03..." has STX at 6 and
    // ETX at 11, so mid(7, 4) gives "hi\r\n".
    return stx < 0 || etx < 0 ? QByteArray() : reply.mid(stx + 1, etx - stx - 1);
}

QList<QByteArray> SimClient::trailer(const QByteArray& reply) {
    const qsizetype etx = reply.indexOf('\x03');
    // EOT is searched from ETX on, so an EOT byte before it is not taken; a missing ETX or EOT
    // gives an empty list.
    const qsizetype eot = reply.indexOf('\x04', etx);
    if (etx < 0 || eot < 0)
        return {};
    // ETX, "CMD" and the two-digit id come before the state characters.
    return reply.mid(etx + 6, eot - etx - 6).split('\x1e');
}

} // namespace PrinterSim::Testing
