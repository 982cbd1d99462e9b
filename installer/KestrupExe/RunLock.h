#pragma once
// One installation at a time per log: the log writer opens KS_LOG.TXT anew
// for every record, so two copies of the wizard installing at once would
// interleave and overwrite each other's runs. The copy that installs holds
// an flock on a file beside the log, with its process id in it for any
// other copy to name.
#include <memory>
#include <string>
#include <sys/types.h>

namespace Kestrup {

class RunLock {
public:
    // The lock for `logFile`, or nothing where another process holds it;
    // `holder` is then that process's id (0 where it has not written it
    // yet). Where the lock file cannot be made (a folder that is not
    // writable), the lock is taken without a file: the log cannot be
    // written there either, and the run says so.
    static std::unique_ptr<RunLock> Take(const std::string& logFile, pid_t& holder);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    // The file beside the log.
    static std::string PathFor(const std::string& logFile) { return logFile + ".lock"; }

private:
    explicit RunLock(int fd) : fd_(fd) {}
    int fd_;
};

} // namespace Kestrup
