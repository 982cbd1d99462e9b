/*
 * Parses and formats the Settings text and wraps one non-blocking termios descriptor for the
 * serial control. open() takes the device exclusively, configure() puts it in raw mode with the
 * parsed framing and handshaking, and the remaining calls drive modem lines, read queue counts,
 * flush, and move bytes. Every call except open() and close() needs an open descriptor to act; the
 * status and count queries fall back to nothing or 0 when it is closed.
 */
#include "serial/SerialDevice.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace Platform::Serial {

namespace {

// Pairs the baud number in the Settings text with its termios speed constant; this one table is
// both the set parse() accepts and the lookup configure() uses.
struct BaudRate {
    int32_t baud;
    speed_t speed;
};

constexpr std::array<BaudRate, 7> baudRates{{
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
}};

// The whole text must be a decimal int32: "9600x", "" and " 9600" give nothing, because the parse
// must end exactly at the end of the text, and an out-of-range value gives nothing too.
std::optional<int32_t> number(std::string_view text) {
    int32_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Only spaces are trimmed, so a tab next to a comma makes that field fail to parse.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<LineSettings> LineSettings::parse(std::string_view text, std::string& problem) {
    std::array<std::string_view, 4> fields;
    std::size_t count = 0;
    std::string_view rest = text;
    while (true) {
        std::size_t comma = rest.find(',');
        // This check runs before a field is stored, so a fifth field is refused even when it is
        // empty: "9600,n,8,1," fails here, while "9600,n,8" fails the count check below.
        if (count == fields.size()) {
            problem = "Settings has more than four fields: \"" + std::string(text) + "\"";
            return std::nullopt;
        }
        fields[count++] = trimmed(rest.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    if (count != fields.size()) {
        problem = "Settings needs four fields (baud,parity,data,stop): \"" + std::string(text) + "\"";
        return std::nullopt;
    }

    LineSettings s;
    auto baud = number(fields[0]);
    bool known = false;
    // A baud counts only if it parsed and is in the table, so "9600" passes while "9601" or
    // "9600.0" fails.
    for (const auto& rate : baudRates)
        known = known || (baud && *baud == rate.baud);
    if (!known) {
        problem = "unsupported baud rate \"" + std::string(fields[0]) + "\" (2400 to 115200)";
        return std::nullopt;
    }
    s.baud = *baud;

    // OR-ing 0x20 lowercases an ASCII letter, so "E" is accepted and stored as 'e', and text()
    // always reads the parity back lowercase.
    static constexpr std::string_view parities = "neoms";
    if (fields[1].size() != 1 ||
        parities.find(static_cast<char>(fields[1][0] | 0x20)) == std::string_view::npos) {
        problem = "unknown parity \"" + std::string(fields[1]) + "\" (n, e, o, m or s)";
        return std::nullopt;
    }
    s.parity = static_cast<char>(fields[1][0] | 0x20);

    auto data = number(fields[2]);
    if (!data || *data < 5 || *data > 8) {
        problem = "invalid data bits \"" + std::string(fields[2]) + "\" (5 to 8)";
        return std::nullopt;
    }
    s.dataBits = *data;

    auto stop = number(fields[3]);
    if (!stop || (*stop != 1 && *stop != 2)) {
        problem = "invalid stop bits \"" + std::string(fields[3]) + "\" (1 or 2)";
        return std::nullopt;
    }
    s.stopBits = *stop;
    return s;
}

std::string LineSettings::text() const {
    return std::to_string(baud) + "," + parity + "," + std::to_string(dataBits) + "," +
           std::to_string(stopBits);
}

// Each character costs a start bit plus data, parity and stop bits, rounded up to whole ms: 100
// bytes at 9600 8N1 give 1000 bits, and (1000000 + 9599) / 9600 = 105 ms.
int64_t LineSettings::sendingMs(std::size_t bytes) const {
    const int64_t bits = int64_t(bytes) * (1 + dataBits + (parity == 'n' ? 0 : 1) + stopBits);
    return (bits * 1000 + baud - 1) / baud;
}

SerialDevice::~SerialDevice() {
    close();
}

// Any descriptor already held is closed first. O_NONBLOCK keeps open() from waiting for carrier
// and later reads from blocking, and O_NOCTTY keeps the device from becoming this process's
// controlling terminal.
int SerialDevice::open(const std::string& path) {
    close();
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // Exclusive like a COM port: a second opener, in this process or another, is refused.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // flock reports a held lock as EWOULDBLOCK; it is reported as EBUSY, the code the header
        // gives for a device someone else holds.
        int error = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return error;
    }
    termios tio{};
    // tcgetattr fails (with ENOTTY) on anything that is not a terminal, so ordinary files are
    // refused here.
    if (::tcgetattr(fd, &tio) != 0) {
        int error = errno;
        ::close(fd);
        return error;
    }
    ::ioctl(fd, TIOCEXCL);
    fd_ = fd;
    return 0;
}

void SerialDevice::close() {
    if (fd_ < 0)
        return;
    // A close with output pending would wait for it to drain. (A pseudo-terminal
    // reports none: what it holds is already with the other side.)
    if (outputQueued() > 0)
        ::tcflush(fd_, TCOFLUSH);
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
}

bool SerialDevice::configure(const LineSettings& settings, int32_t handshaking) {
    termios tio{};
    if (fd_ < 0 || ::tcgetattr(fd_, &tio) != 0)
        return false;
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // The index assumes dataBits is 5 to 8, the range parse() enforces: 8 picks CS8.
    tio.c_cflag |= sizes[settings.dataBits - 5];
    switch (settings.parity) {
    case 'e':
        tio.c_cflag |= PARENB;
        break;
    case 'o':
        tio.c_cflag |= PARENB | PARODD;
        break;
    // With CMSPAR the parity bit is fixed: always 1 when PARODD is also set (mark), always 0
    // without it (space).
    case 'm':
        tio.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case 's':
        tio.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    if (settings.stopBits == 2)
        tio.c_cflag |= CSTOPB;
    if (handshaking == HandShake_Hardware || handshaking == HandShake_Both)
        tio.c_cflag |= CRTSCTS;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (handshaking == HandShake_Software || handshaking == HandShake_Both)
        tio.c_iflag |= IXON | IXOFF;
    // Non-blocking reads then report "no data" as EAGAIN, so 0 means the line hung up.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    // A baud missing from the table falls back to 9600.
    speed_t speed = B9600;
    for (const auto& rate : baudRates)
        if (rate.baud == settings.baud)
            speed = rate.speed;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    // TCSANOW applies the settings at once, without waiting for queued output to leave.
    if (::tcsetattr(fd_, TCSANOW, &tio) == 0)
        return true;
    // A pseudo-terminal carries whole bytes only: it has no data bits or
    // parity to set, and the C library refuses a frame it did not keep. The
    // line then runs with the one frame it has; the settings read back as set.
    if (errno != EINVAL || !isPseudoTerminal())
        return false;
    // The retry keeps the speed, stop bits and handshaking and drops only the frame size and
    // parity.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR);
    tio.c_cflag |= CS8;
    return ::tcsetattr(fd_, TCSANOW, &tio) == 0;
}

// Reads the descriptor's target through /proc/self/fd; a target longer than the buffer is cut
// short, but the prefix test still sees "/dev/pts/".
bool SerialDevice::isPseudoTerminal() const {
    char target[64] = {};
    std::string link = "/proc/self/fd/" + std::to_string(fd_);
    ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    return length > 0 && std::string_view(target, static_cast<size_t>(length)).starts_with("/dev/pts/");
}

// TIOCMBIS raises a line and TIOCMBIC drops it; the ioctl results are ignored, so a device without
// modem lines stays silent.
void SerialDevice::setModemControl(bool dtr, bool rts) {
    if (fd_ < 0)
        return;
    int dtrBit = TIOCM_DTR, rtsBit = TIOCM_RTS;
    ::ioctl(fd_, dtr ? TIOCMBIS : TIOCMBIC, &dtrBit);
    ::ioctl(fd_, rts ? TIOCMBIS : TIOCMBIC, &rtsBit);
}

// Translates the termios line bits into the ModemStatus_* layout; a failed TIOCMGET (no modem
// lines) yields nothing rather than 0.
std::optional<uint32_t> SerialDevice::modemStatus() const {
    int lines = 0;
    if (fd_ < 0 || ::ioctl(fd_, TIOCMGET, &lines) != 0)
        return std::nullopt;
    uint32_t status = 0;
    if (lines & TIOCM_CTS)
        status |= ModemStatus_CTS;
    if (lines & TIOCM_DSR)
        status |= ModemStatus_DSR;
    if (lines & TIOCM_RI)
        status |= ModemStatus_Ring;
    if (lines & TIOCM_CD)
        status |= ModemStatus_CD;
    return status;
}

// Returns 0 both when closed and when the ioctl fails, so callers cannot tell an error from an
// empty queue.
std::size_t SerialDevice::inputQueued() const {
    int count = 0;
    if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &count) != 0 || count < 0)
        return 0;
    return std::size_t(count);
}

std::size_t SerialDevice::outputQueued() const {
    int count = 0;
    if (fd_ < 0 || ::ioctl(fd_, TIOCOUTQ, &count) != 0 || count < 0)
        return 0;
    return std::size_t(count);
}

void SerialDevice::flushInput() {
    if (fd_ >= 0)
        ::tcflush(fd_, TCIFLUSH);
}

void SerialDevice::flushOutput() {
    if (fd_ >= 0)
        ::tcflush(fd_, TCOFLUSH);
}

// Only EINTR is retried; with the descriptor non-blocking, "no data yet" returns -1 with EAGAIN,
// and 0 means the line hung up.
ssize_t SerialDevice::read(char* buffer, std::size_t size) {
    ssize_t n;
    do
        n = ::read(fd_, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

// The write may be partial; the returned count tells the caller how much of the data remains to
// send.
ssize_t SerialDevice::write(const char* data, std::size_t size) {
    ssize_t n;
    do
        n = ::write(fd_, data, size);
    while (n < 0 && errno == EINTR);
    return n;
}

} // namespace Platform::Serial
