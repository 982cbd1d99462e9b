/*
 * These helpers run a private snmpd process as a real SNMP agent for the finder tests. The
 * constructor writes a config file with one override per object into a new temporary folder,
 * starts snmpd with an adjusted environment, and polls its log until snmpd reports that it is
 * running. The destructor terminates and reaps the process, then removes the folder. freePort
 * finds one UDP port that can be bound on two addresses, and run executes a shell command and
 * returns its combined output.
 */
#include "SnmpdPeer.h"

#include <arpa/inet.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace Beaconet {

namespace {

sockaddr_in addressOf(const std::string& address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    return a;
}

// 0 when the port could be bound, else the errno.
int tryBind(const std::string& address, uint16_t port, uint16_t* bound = nullptr) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = addressOf(address, port);
    int result = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : errno;
    // When port 0 is bound, getsockname reports the port the kernel chose.
    if (bound) {
        socklen_t length = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
        *bound = ntohs(a.sin_port);
    }
    // The socket is closed at once, so the port is free again for snmpd.
    close(fd);
    return result;
}

} // namespace

// The loop takes a kernel-chosen port on the first address and retries until that same port also
// binds on the second; if the second address reports that port busy, a new one is drawn.
uint16_t SnmpdPeer::freePort(const std::string& first, const std::string& second) {
    for (;;) {
        uint16_t port = 0;
        tryBind(first, 0, &port);
        if (tryBind(second, port) == 0)
            return port;
    }
}

SnmpdPeer::SnmpdPeer(const std::string& address, uint16_t port, const std::vector<Object>& objects) {
    std::string pattern = (std::filesystem::temp_directory_path() / "beaconet-snmpd-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("no folder for snmpd");
    folder_ = pattern;
    {
        std::ofstream config(folder_ + "/snmpd.conf");
        // The agent listens only on this address and port; the public community can read and the
        // private community can write.
        config << "agentaddress udp:" << address << ":" << port << "\n"
               << "rocommunity public\nrwcommunity private\n";
        // The -rw flag makes an override settable, which the reverse-telnet change needs.
        for (const Object& o : objects)
            config << "override " << (o.writable ? "-rw " : "") << o.oid << " " << o.type << " " << o.value
                   << "\n";
    }
    // snmpd alone gets no MIBs to load and a state folder of its own.
    std::vector<std::string> variables{"MIBS=", "SNMP_PERSISTENT_DIR=" + folder_ + "/persist"};
    // Inherited MIBS and SNMP_PERSISTENT_DIR entries are skipped, so the child sees only the two
    // values set above.
    for (char** variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, "MIBS=", 5) != 0 &&
            std::strncmp(*variable, "SNMP_PERSISTENT_DIR=", 20) != 0)
            variables.emplace_back(*variable);
    // envp points into the strings held by variables, which must outlive the spawn call.
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    const std::string config = folder_ + "/snmpd.conf", log = folder_ + "/snmpd.log";
    // -f keeps snmpd in the foreground, so pid_ is snmpd itself and kill and waitpid reach it; -C
    // skips the default config files.
    const char* argv[] = {"snmpd", "-f", "-C", "-c", config.c_str(), "-Lf", log.c_str(), nullptr};
    if (posix_spawnp(&pid_, "snmpd", nullptr, nullptr, const_cast<char**>(argv), envp.data()) != 0)
        throw std::runtime_error("snmpd cannot be started");
    // Ready once it has announced itself, which it does after binding; a
    // loaded machine may take seconds to start it.
    for (int i = 0; i < 6000; ++i) {
        // The whole log is reread every 10 ms, for at most 6000 tries, about 60 seconds.
        std::ifstream written(log);
        std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
        if (text.find("NET-SNMP version") != std::string::npos)
            return;
        usleep(10000);
    }
    // A throwing constructor gets no destructor call, so the process is stopped and reaped here.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error("snmpd did not start on " + address + ":" + std::to_string(port));
}

SnmpdPeer::~SnmpdPeer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    std::error_code ignored;
    // The error_code overload keeps remove_all from throwing inside the destructor.
    std::filesystem::remove_all(folder_, ignored);
}

std::string SnmpdPeer::run(const std::string& commandLine) const {
    std::string output;
    // stderr is merged into the output, so error text from snmpget shows up in the string the test
    // searches.
    FILE* pipe = popen((commandLine + " 2>&1").c_str(), "r");
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    pclose(pipe);
    return output;
}

} // namespace Beaconet
