// The built serial_xfer program against lrzsz and G-Kermit on a pseudo-terminal line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "PtyPeer.h"

namespace Platform::Serial::Testing {
namespace {

// One transfer to run: name labels it, direction and protocol go on serial_xfer's command line,
// and peer is the argument list of the program at the far end.
struct XferCase {
    const char* name;
    std::string direction;
    std::string protocol;
    std::vector<std::string> peer; // on the far end, in its own folder
};

// Lets googletest print a case by its name alone.
void PrintTo(const XferCase& c, std::ostream* out) {
    *out << c.name;
}

class SerialXfer : public ::testing::TestWithParam<XferCase> {};

// One file moves through two pseudo-terminals joined by a Relay: serial_xfer on our slave end, the
// peer on theirs, each with its own folder, and the sample starts in the folder of the sending
// side.
TEST_P(SerialXfer, MovesTheFileAndEndsWithItsFigures) {
    const XferCase& c = GetParam();
    TempFolder work;
    std::filesystem::create_directory(work.file("ours"));
    std::filesystem::create_directory(work.file("peer"));
    const std::string data = sampleFiles().back().bytes;
    const bool send = c.direction == "send";
    writeFile(work.file(send ? "ours/sample.bin" : "peer/sample.bin"), data);

    Pty ours;
    Pty theirs;
    Relay relay(ours.master(), theirs.master(), {}, {});
    // The peer runs in work/peer with its output in peer.log, which the failure message below
    // shows.
    PeerProcess peer(c.peer, theirs.slave(), work.file("peer"), work.file("peer.log"));
    const std::string command = std::string(SERIAL_XFER_PATH) + " " + c.direction + " " + c.protocol + " " +
                                ours.slaveName() + " " + work.file(send ? "ours/sample.bin" : "ours") +
                                " 2>" + work.file("xfer.log");
    // stderr goes to xfer.log, while stdout comes back through the pipe and is read whole before
    // pclose reaps the program and gives its status.
    FILE* program = ::popen(command.c_str(), "r");
    ASSERT_NE(program, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, program) != nullptr)
        output += buffer;
    const int status = ::pclose(program);

    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(work.file("xfer.log"));
    // The search starts one before the last character to skip the final newline: output "a\nbytes
    // 5 seconds 0.125\n" finds the newline at 1 and keeps "bytes 5 seconds 0.125\n"; with no
    // earlier newline npos+1 is 0 and the whole output is kept.
    const std::string lastLine = output.substr(output.find_last_of('\n', output.size() - 2) + 1);
    double seconds = -1;
    // Reads only the seconds; the byte count is checked by rebuilding the line below.
    ASSERT_EQ(std::sscanf(lastLine.c_str(), "bytes %*u seconds %lf", &seconds), 1) << output;
    char expected[64];
    // Rebuilt from the true size and the parsed seconds, so the match checks the count, three
    // decimals and the final newline.
    std::snprintf(expected, sizeof expected, "bytes %zu seconds %.3f\n", data.size(), seconds);
    EXPECT_EQ(lastLine, expected);
    EXPECT_EQ(peer.wait(10000), 0) << readFile(work.file("peer.log"));
    // The file must arrive unchanged on the receiving side: the peer's folder for send, ours for
    // receive.
    EXPECT_TRUE(readFile(work.file(send ? "peer/sample.bin" : "ours/sample.bin")) == data);
}

// The lambda gives each instance its case's name in the test name.
INSTANTIATE_TEST_SUITE_P(Peers, SerialXfer,
                         ::testing::Values(XferCase{"ZModemToRz", "send", "zmodem", {"rz", "-q"}},
                                           XferCase{"KermitFromGKermit",
                                                    "receive",
                                                    "kermit",
                                                    {"gkermit", "-i", "-P", "-s", "sample.bin"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs a program with its output and errors going to the file log; its exit status.
int runProgram(const std::vector<std::string>& argv, const std::string& log) {
    // posix_spawn takes a null-terminated array of char*; the strings stay owned by argv, which
    // outlives the spawn.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin reads /dev/null, stdout creates or truncates log, and stderr is a duplicate of stdout,
    // so both go to one file.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    // args[0] must be a path, since posix_spawn does no PATH search.
    const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // A failed spawn or wait gives -1.
    if (failed != 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    // A program killed by a signal gives 128 plus the signal's number, 137 for SIGKILL.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// 1 MiB from sz -b on a line that flips a bit in about one byte of 5000,
// both ways, twenty times, four transfers side by side: every file arrives
// whole, whatever frame end or answer the noise spoils.
TEST(SerialXferNoise, EveryMegabyteFromSzArrivesWhole) {
    constexpr int Runs = 20;
    constexpr int SideBySide = 4;
    // next hands out run numbers; the mutex guards failures, which the threads fill and the main
    // thread reports after they join.
    std::atomic<int> next{0};
    std::mutex lock;
    std::vector<std::string> failures;
    auto work = [&] {
        // Each post-increment hands a thread a run no other thread gets, and a thread stops once
        // the number reaches Runs.
        for (int run; (run = next++) < Runs;) {
            TempFolder folder;
            std::filesystem::create_directory(folder.file("ours"));
            std::filesystem::create_directory(folder.file("peer"));
            // Seeding with the run number makes each run's data repeatable.
            const std::string data = randomBytes(1 << 20, 100 + unsigned(run));
            writeFile(folder.file("peer/sample.bin"), data);
            Pty ours;
            Pty theirs;
            // Odd seeds for one direction and even for the other keep all 40 noise streams apart:
            // run 0 uses 1 and 2, run 1 uses 3 and 4.
            Relay relay(ours.master(), theirs.master(), {.flipOneIn = 5000, .seed = 2 * unsigned(run) + 1},
                        {.flipOneIn = 5000, .seed = 2 * unsigned(run) + 2});
            PeerProcess peer({"sz", "-q", "-b", "sample.bin"}, theirs.slave(), folder.file("peer"),
                             folder.file("peer.log"));
            const int status =
                runProgram({SERIAL_XFER_PATH, "receive", "zmodem", ours.slaveName(), folder.file("ours")},
                           folder.file("xfer.log"));
            // An sz that the noise kept from our answer to its ZFIN waits
            // out its own time-out (a minute) before it ends, still with 0.
            const auto peerStatus = peer.wait(90000);
            // The error_code overload reports a problem in ec instead of throwing, so a missing
            // file just counts as not whole.
            std::error_code ec;
            const bool whole = std::filesystem::exists(folder.file("ours/sample.bin"), ec) &&
                               readFile(folder.file("ours/sample.bin")) == data;
            // Any of the three counts as a failure; the message names the run, says "still
            // running" when the wait gave no status, and carries both logs.
            if (status != 0 || !whole || peerStatus != 0) {
                std::lock_guard<std::mutex> guard(lock);
                failures.push_back("run " + std::to_string(run) + ": serial_xfer " + std::to_string(status) +
                                   (whole ? "" : ", the file differs") + ", sz " +
                                   (peerStatus ? std::to_string(*peerStatus) : "still running") + "\n" +
                                   readFile(folder.file("xfer.log")) + readFile(folder.file("peer.log")));
            }
        }
    };
    std::vector<std::thread> transfers;
    for (int i = 0; i < SideBySide; ++i)
        transfers.emplace_back(work);
    for (std::thread& transfer : transfers)
        transfer.join();
    // Reported only here, after every thread has joined, one failure per bad run.
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
}

} // namespace
} // namespace Platform::Serial::Testing
