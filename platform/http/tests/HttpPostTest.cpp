// The break POST: its bytes on the wire, and what it does when the server
// answers oddly, stays silent or is not there.
#include <gtest/gtest.h>

#include <QTimer>
#include <arpa/inet.h>
#include <atomic>
#include <dlfcn.h>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>

#include "HttpCapture.h"
#include "http/HttpPost.h"
#include "messages/Clock.h"
#include "messages/RunStop.h"
#include "seams/Seams.h"

// Every connection the program opens passes here, so that the guard's test
// sees that nothing went out; where no network is, a request that did go
// would fail as fast as one refused.
namespace {
std::atomic<int> connectsBeyondLoopback{0};
}

extern "C" int connect(int fd, const sockaddr* to, socklen_t length) {
    using Real = int (*)(int, const sockaddr*, socklen_t);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "connect"));
    const bool loopback =
        to && ((to->sa_family == AF_INET &&
                (ntohl(reinterpret_cast<const sockaddr_in*>(to)->sin_addr.s_addr) >> 24) == 127) ||
               (to->sa_family == AF_INET6 &&
                IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(to)->sin6_addr)));
    if (to && (to->sa_family == AF_INET || to->sa_family == AF_INET6) && !loopback)
        ++connectsBeyondLoopback;
    return real(fd, to, length);
}

namespace Platform {
namespace {

class HttpPostTest : public testing::Test {
protected:
    void useServer(const HttpCapture& server) {
        seams.emplace(Seams::TestOverride::Values{{"KESTRUP_HTTP_PORT", std::to_string(server.port())}});
    }
    std::optional<Seams::TestOverride> seams;
};

TEST_F(HttpPostTest, PostsTheBodyAsGivenWithItsLengthToTheSeamsPort) {
    HttpCapture server("127.0.0.23");
    ASSERT_TRUE(server.listening());
    useServer(server);
    EXPECT_EQ(HttpPost("127.0.0.23", "/rb/running", "BRK=<ESC>.<CR> &+%"), 200);
    ASSERT_EQ(server.connections(), 1);
    const QByteArray request = server.requests()[0];
    EXPECT_TRUE(request.startsWith("POST /rb/running HTTP/1.1\r\n")) << request.toStdString();
    EXPECT_EQ(HttpCapture::header(request, "Content-Length"), "18");
    EXPECT_EQ(HttpCapture::header(request, "Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(HttpCapture::body(request), "BRK=<ESC>.<CR> &+%");
}

TEST_F(HttpPostTest, ARedirectIsNotFollowed) {
    HttpCapture server("127.0.0.23", 0, "302 Found\r\nLocation: /elsewhere");
    useServer(server);
    EXPECT_EQ(HttpPost("127.0.0.23", "/rb/running", "BRK=x"), 302);
    EXPECT_EQ(server.connections(), 1);
}

TEST_F(HttpPostTest, ASilentServerCostsTheTimeOutAndNoServerNothing) {
    HttpCapture silent("127.0.0.23", 0, "");
    useServer(silent);
    int64_t start = MillisecondClock();
    EXPECT_EQ(HttpPost("127.0.0.23", "/rb/running", "BRK=x", 300), 0);
    int64_t took = MillisecondClock() - start;
    // Qt's transfer timer is coarse: it may end up to 5 % early. It ends
    // nearer the time-out given than the default one.
    EXPECT_GE(took, 250);
    EXPECT_LT(took, (300 + HttpPostTimeoutMs) / 2);
    EXPECT_EQ(silent.connections(), 1);

    // The run's stop ends the wait for the answer.
    QObject timers;
    QTimer::singleShot(50, &timers, [] { RunStop::Request(); });
    start = MillisecondClock();
    EXPECT_EQ(HttpPost("127.0.0.23", "/rb/running", "BRK=x", 3000), 0);
    took = MillisecondClock() - start;
    RunStop::Clear();
    EXPECT_LT(took, 3000 / 2);
    EXPECT_EQ(silent.connections(), 2);

    // Nobody listens on the port on this address.
    start = MillisecondClock();
    EXPECT_EQ(HttpPost("127.0.0.24", "/rb/running", "BRK=x", 3000), 0);
    EXPECT_LT(MillisecondClock() - start, 3000);
}

TEST_F(HttpPostTest, TheLoopbackGuardStopsADestinationOutsideBeforeAnythingIsSent) {
    Seams::TestOverride guard{{"KESTRUP_LOOPBACK_ONLY", "1"}};
    int64_t start = MillisecondClock();
    EXPECT_EQ(HttpPost("192.0.2.1", "/rb/running", "BRK=x"), 0);
    EXPECT_EQ(HttpPost("", "/rb/running", "BRK=x"), 0);
    // Neither tried to connect, nor waited for an answer.
    EXPECT_EQ(connectsBeyondLoopback, 0);
    EXPECT_LT(MillisecondClock() - start, HttpPostTimeoutMs);
}

} // namespace
} // namespace Platform
