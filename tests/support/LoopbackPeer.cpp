/*
 * TCP test peers on 127.0.0.1. LoopbackPeer runs a thread that accepts one connection at a time,
 * sends what send() queued, reads into a buffer and notes a FIN or a reset. The test thread steers
 * it through atomic flags and reads its results under the mutex. SilentLoopbackPort fills a
 * listener's queue so that further connects get no answer, and unusedLoopbackPort finds a port
 * with no listener.
 */
#include "LoopbackPeer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Binds the TCP socket to a free port on 127.0.0.1 and listens with the
// backlog (none: does not listen); the port, 0 when that failed.
uint16_t bindLoopback(int socket, int backlog) {
    // Port 0 lets the kernel choose; getsockname then reads back the port it picked, with length
    // serving as both input and output.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        (backlog >= 0 && ::listen(socket, backlog) != 0) ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

} // namespace

uint16_t unusedLoopbackPort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // If the socket cannot be made, bind fails on -1 and the result is 0.
    uint16_t port = bindLoopback(s, -1);
    ::close(s);
    return port;
}

SilentLoopbackPort::SilentLoopbackPort()
    : listener_(::socket(AF_INET, SOCK_STREAM, 0)), queued_(::socket(AF_INET, SOCK_STREAM, 0)) {
    // A backlog of 0 queues one connection; once it is queued, the kernel
    // drops every further SYN.
    port_ = bindLoopback(listener_, 0);
    sockaddr_in address = loopback(port_);
    // This connection is never accepted, so it holds the only place in the queue.
    if (port_ == 0 || ::connect(queued_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("the silent port cannot be made");
}

SilentLoopbackPort::~SilentLoopbackPort() {
    ::close(queued_);
    ::close(listener_);
}

LoopbackPeer::LoopbackPeer(int receiveBuffer) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0)
        ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    // A backlog of 4 lets a few further connections wait while one is served.
    port_ = bindLoopback(listener_, 4);
    if (port_ == 0)
        throw std::runtime_error("the loopback peer cannot listen");
    thread_ = std::thread([this] { run(); });
}

LoopbackPeer::~LoopbackPeer() {
    // The thread checks stop_ on every pass; its 10 ms polls and 2 ms sleeps keep the join short.
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

void LoopbackPeer::send(const std::string& bytes) {
    std::lock_guard lock(mutex_);
    toSend_ += bytes;
}

std::string LoopbackPeer::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

size_t LoopbackPeer::receivedSize() const {
    std::lock_guard lock(mutex_);
    return received_.size();
}

void LoopbackPeer::run() {
    int connection = -1;
    char buffer[65536];
    while (!stop_) {
        if (connection < 0) {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 10) > 0) {
                connection = ::accept(listener_, nullptr, nullptr);
                // Reset for each new connection, so the flags describe only the current one.
                endOfStream_ = false;
                reset_ = false;
                closeRequested_ = false;
                ++accepted_;
            }
            continue;
        }
        // Bytes still in toSend_ are kept and go out on the next accepted connection.
        if (closeRequested_) {
            ::close(connection);
            connection = -1;
            closeRequested_ = false;
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            if (!toSend_.empty()) {
                // Non-blocking, so the mutex is never held across a wait; MSG_NOSIGNAL turns a
                // closed peer into an error instead of SIGPIPE. What was not sent stays queued for
                // the next pass.
                ssize_t n = ::send(connection, toSend_.data(), toSend_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0)
                    toSend_.erase(0, static_cast<size_t>(n));
            }
        }
        // Not reading lets the receive buffer fill and the sender's window close; after a FIN or a
        // reset there is nothing more to read.
        if (!reading_ || endOfStream_ || reset_) {
            ::usleep(2000);
            continue;
        }
        pollfd readable{connection, POLLIN, 0};
        if (::poll(&readable, 1, 10) <= 0)
            continue;
        // 0 means the sender's FIN; errors other than a reset are ignored and the read is tried
        // again.
        ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n > 0) {
            std::lock_guard lock(mutex_);
            received_.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            endOfStream_ = true;
        } else if (errno == ECONNRESET) {
            reset_ = true;
        }
    }
    if (connection >= 0)
        ::close(connection);
}
