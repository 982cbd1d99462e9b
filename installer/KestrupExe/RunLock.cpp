#include "KestrupExe/RunLock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace Kestrup {

std::unique_ptr<RunLock> RunLock::Take(const std::string& logFile, pid_t& holder) {
    holder = 0;
    const int fd = ::open(PathFor(logFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return std::unique_ptr<RunLock>(new RunLock(-1));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            // A file system without locks keeps no copy out.
            ::close(fd);
            return std::unique_ptr<RunLock>(new RunLock(-1));
        }
        char text[32] = {};
        const ssize_t count = ::pread(fd, text, sizeof text - 1, 0);
        if (count > 0)
            holder = static_cast<pid_t>(std::strtol(text, nullptr, 10));
        ::close(fd);
        return nullptr;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Where the id cannot be written the other copy is still kept out, only not told by whom.
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, pid.data(), pid.size(), 0);
    return std::unique_ptr<RunLock>(new RunLock(fd));
}

RunLock::~RunLock() {
    // Closing the descriptor releases the lock; the file stays, since
    // removing it would race with a copy that has just opened it.
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace Kestrup
