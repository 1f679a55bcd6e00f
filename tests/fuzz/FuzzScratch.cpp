/*
 * Gives each fuzz process one scratch directory under $TMPDIR or /tmp, removes named entries from
 * it at exit, and writes whole files or aborts. Enter makes the directory, moves into it and
 * records its path in g_directory. Before that it makes the arguments that name existing paths
 * absolute, so they stay valid after the chdir. RemoveAtExit adds names to g_names and registers
 * RemoveEntries, which reads both globals, so Enter must run first.
 */
#include "tests/fuzz/FuzzScratch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace fuzz_scratch {

namespace {

std::string g_directory;
std::vector<std::string> g_names;

void RemoveEntries() {
    for (const std::string& name : g_names) {
        std::string path = g_directory + "/" + name;
        // unlink fails on a directory, so rmdir is tried next; a directory that is not empty
        // stays.
        if (unlink(path.c_str()) != 0) rmdir(path.c_str());
    }
    // rmdir succeeds only when the directory is empty, so any unlisted file left there keeps it.
    rmdir(g_directory.c_str());
}

}  // namespace

std::string Enter(const char* kind, int* argc, char*** argv) {
    for (int i = 1; argc != nullptr && argv != nullptr && i < *argc; i++) {
        const char* argument = (*argv)[i];
        // Options, and names that do not exist yet, are left as they are.
        if (argument[0] == '-' || access(argument, F_OK) != 0) continue;
        // Kept for the process's life, as the arguments are.
        if (char* absolute = realpath(argument, nullptr)) (*argv)[i] = absolute;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zirk_" + kind + ".XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so it needs a writable, NUL-terminated buffer rather
    // than the string's own data.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr || chdir(name.data()) != 0) {
        std::perror("fuzz scratch directory");
        std::abort();
    }
    g_directory = name.data();
    return g_directory;
}

void RemoveAtExit(std::initializer_list<const char*> names) {
    for (const char* name : names) g_names.emplace_back(name);
    std::atexit(RemoveEntries);
}

void WriteFile(const std::string& path, const void* data, size_t size) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror(path.c_str());
        std::abort();
    }
    const char* at = static_cast<const char*>(data);
    // write may take fewer bytes than asked, so the loop advances until all are written; a result
    // of 0 or an error aborts.
    while (size > 0) {
        ssize_t written = write(fd, at, size);
        if (written <= 0) {
            std::perror(path.c_str());
            std::abort();
        }
        at += written;
        size -= static_cast<size_t>(written);
    }
    close(fd);
}

}  // namespace fuzz_scratch
