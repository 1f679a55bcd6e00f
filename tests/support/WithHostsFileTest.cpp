// with_hosts_file: the program it runs reads the hosts file it is given at /etc/hosts, as the
// user who runs it and with that user's privileges, root or another; and wherever util-linux's
// unshare can make the namespaces it needs, it runs the program instead of skipping.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"

namespace {

// The line of the process's status file that holds its effective capabilities.
std::string EffectiveCapabilities(const std::string& status) {
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("CapEff:", 0) == 0) return line + "\n";
    }
    return "";
}

TEST(WithHostsFile, TheProgramReadsTheHostsFileAsTheSameUser) {
    // What with_hosts_file makes: a mount namespace of its own for root, and for another user one
    // in a user namespace of its own in which the user is itself.
    const std::string probe =
        geteuid() == 0 ? "unshare --mount true" : "unshare --map-current-user --mount true";
    if (RunShell(probe + " 2>/dev/null") != 0) {
        GTEST_SKIP() << "the system refuses the namespaces (" << probe << " fails)";
    }
    TempDir dir;
    const std::string hosts_text = "127.0.0.1\tlocalhost\n192.0.2.1\tzirk-test-host\n";
    const std::string hosts = dir.Write("hosts", hosts_text);
    std::string output;
    const int status =
        RunShell(ShellQuote(ZIRK_WITH_HOSTS_FILE) + " " + ShellQuote(hosts) +
                     " /bin/sh -c 'cat /etc/hosts; id -u; id -g; grep ^CapEff: /proc/self/status'",
                 &output);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(output, hosts_text + std::to_string(geteuid()) + "\n" + std::to_string(getegid()) +
                          "\n" + EffectiveCapabilities(ReadFileText("/proc/self/status")));
}

}  // namespace
