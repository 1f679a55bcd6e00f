/*
 * Starts child programs with posix_spawn and waits for them with waitpid, retrying calls a signal
 * interrupts. StartTool gives the child an environment naming this process (kToolOfVariable) and
 * registers it with SignalCleanup. A later WaitForTool must then hand the token back through
 * Forget. Exit codes fold a signal into 128 plus its number. PATH lookup checks each entry in
 * order for an executable regular file.
 */
#include "platform/Process.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ErrorState.h"
#include "platform/OutputFile.h"
#include "platform/SignalCleanup.h"
#include "platform/WinError.h"

// The process's own environment: StartProcessIn passes it unchanged, StartTool filters a copy of
// its pointers.
extern char** environ;

int StartProcess(const char* program, const char* const argv[]) {
    return StartProcessIn(program, argv, nullptr, false);
}

namespace {

int Spawn(const char* program, const char* const argv[], const char* directory, bool quiet,
          char* const* environment);

}  // namespace

int StartTool(const char* program, const char* const argv[], int* token) {
    // The tool is told which process it works for (ToolOf): this one's environment and the
    // setting, in place of one this process was given.
    std::string setting = std::string(kToolOfVariable) + "=" + std::to_string(getpid());
    // Only pointers are copied; `setting` and environ must outlive the Spawn call below. Any
    // inherited kToolOfVariable entry is dropped so the child sees exactly one.
    std::vector<char*> environment;
    const size_t name_length = std::strlen(kToolOfVariable);
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // Requiring '=' right after the name keeps entries whose names merely begin with the
        // variable's name.
        if (std::strncmp(*entry, kToolOfVariable, name_length) == 0 &&
            (*entry)[name_length] == '=') {
            continue;
        }
        environment.push_back(*entry);
    }
    environment.push_back(setting.data());
    environment.push_back(nullptr);
    // Held until the child is registered, so that no signal can end this program in between
    // and leave the child running on its own.
    SignalCleanup::Hold hold;
    // The token is -1 when the spawn failed, since nothing was registered.
    int process = Spawn(program, argv, nullptr, false, environment.data());
    *token = process >= 0 ? SignalCleanup::PassOnTo(process) : -1;
    return process;
}

int ToolOf() {
    const char* value = std::getenv(kToolOfVariable);
    if (value == nullptr) return 0;
    char* end = nullptr;
    // The whole value must be decimal digits, above 1, and equal to the parent's id. Example:
    // "1234" under parent 1234 gives 1234, while "1234x" or a grandchild's inherited value gives
    // 0.
    long process = std::strtol(value, &end, 10);
    // Only the process that started this one: a setting inherited from further up means nothing.
    if (end == value || *end != '\0' || process <= 1 || process != getppid()) return 0;
    return static_cast<int>(process);
}

int StartProcessIn(const char* program, const char* const argv[], const char* directory,
                   bool quiet) {
    return Spawn(program, argv, directory, quiet, environ);
}

namespace {

int Spawn(const char* program, const char* const argv[], const char* directory, bool quiet,
          char* const* environment) {
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The directory change happens in the child only; this process keeps its own directory.
    if (directory != nullptr) posix_spawn_file_actions_addchdir_np(&actions, directory);
    if (quiet) {
        // Opening onto descriptors 0, 1 and 2 replaces the inherited standard streams in the child
        // only.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    short flags = 0;
    // The signals a program holds back while it starts a child (SignalCleanup::Hold) are not
    // the child's to hold back.
    sigset_t mask;
    // A null set with SIG_BLOCK only reads the current mask, and Unblock removes what
    // SignalCleanup holds back. If reading fails the flag stays unset and the child inherits the
    // mask as it is.
    if (pthread_sigmask(SIG_BLOCK, nullptr, &mask) == 0) {
        SignalCleanup::Unblock(&mask);
        posix_spawnattr_setsigmask(&attributes, &mask);
        flags |= POSIX_SPAWN_SETSIGMASK;
    }
    if (flags != 0) posix_spawnattr_setflags(&attributes, flags);
    // posix_spawn takes non-const pointers for historical reasons; it does not modify them.
    int error = posix_spawn(&pid, program, &actions, &attributes, const_cast<char* const*>(argv),
                            environment);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number instead of setting errno.
    if (error != 0) {
        platform_internal::SetErrorFromErrno(error);
        return -1;
    }
    return static_cast<int>(pid);
}

// Example: exit 3 gives 3, a SIGKILL (9) gives 137, and anything else gives -1.
int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

bool ProcessHasEnded(int process_id, int* exit_code) {
    int status = 0;
    pid_t ended;
    // With WNOHANG a result of 0 means the child still runs; only interrupted calls are retried.
    while ((ended = waitpid(static_cast<pid_t>(process_id), &status, WNOHANG)) < 0 &&
           errno == EINTR) {
    }
    // A waitpid failure counts as ended with -1, so a polling caller stops.
    if (ended == 0) return false;
    *exit_code = ended > 0 ? ExitCodeOf(status) : -1;
    return true;
}

bool StopProcess(int process_id, int grace_ms) {
    int exit_code = 0;
    if (ProcessHasEnded(process_id, &exit_code)) return true;
    kill(static_cast<pid_t>(process_id), SIGTERM);
    // Polls every 10 ms. A grace of 25 checks at 0, 10 and 20 and sleeps about 30 ms in all. A
    // grace of 0 or less sends SIGKILL right after the first check.
    for (int waited = 0; waited < grace_ms; waited += 10) {
        if (ProcessHasEnded(process_id, &exit_code)) return true;
        usleep(10 * 1000);
    }
    kill(static_cast<pid_t>(process_id), SIGKILL);
    // SIGKILL cannot be caught, so this blocking wait ends unless waitpid itself fails.
    return WaitForProcess(process_id, &exit_code);
}

int ForkProcess(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid < 0) {
        platform_internal::SetErrorFromErrno(errno);
        return -1;
    }
    if (pid > 0) return static_cast<int>(pid);
    // 127 stays the code if body throws. _exit skips exit handlers and stdio flushing, so buffers
    // copied from the parent are not written twice.
    int code = 127;
    try {
        code = body();
    } catch (...) {
    }
    _exit(code);
}

bool WaitForProcess(int process_id, int* exit_code) {
    ProcessEnd end;
    // Folds a signal into 128 plus its number, as ExitCodeOf does.
    if (!WaitForProcessEnd(process_id, &end)) return false;
    *exit_code = end.signal != 0 ? 128 + end.signal : end.exit_code;
    return true;
}

bool WaitForProcessEnd(int process_id, ProcessEnd* end) {
    int status = 0;
    // A blocking wait, retried only when interrupted.
    while (waitpid(static_cast<pid_t>(process_id), &status, 0) < 0) {
        if (errno != EINTR) {
            platform_internal::SetErrorFromErrno(errno);
            return false;
        }
    }
    *end = ProcessEnd();
    // The reset leaves -1 and 0 in whichever field this status does not set.
    if (WIFEXITED(status)) end->exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end->signal = WTERMSIG(status);
    return true;
}

bool WaitForTool(int process_id, int token, const char* output, ProcessEnd* end) {
    bool waited = WaitForProcessEnd(process_id, end);
    // Forgotten even when the wait failed, so the registration never outlives this call.
    SignalCleanup::Forget(token);
    if (waited && end->signal != 0) OutputFile::RemoveLeftBy(output, process_id);
    // An interrupt or quit meant for the run, whether or not this program saw it too: its
    // handler (SignalCleanup) undoes the registered files and ends this program by the same
    // signal.
    if (waited && (end->signal == SIGINT || end->signal == SIGQUIT)) raise(end->signal);
    return waited;
}

// Example: signal 11 typically gives "cc terminated by signal 11 (Segmentation fault)".
std::string TerminatedBySignal(const char* name, int signal) {
    return std::string(name) + " terminated by signal " + std::to_string(signal) + " (" +
           strsignal(signal) + ")";
}

namespace {

bool IsExecutableFile(const std::string& path) {
    struct stat st;
    // stat follows links; access checks execute permission for the real user.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool Store(const std::string& path, char* buffer, std::size_t size) {
    // Counts the terminator: a 9-character path needs a size of at least 10.
    if (path.size() + 1 > size) return false;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

bool FindProgramOnPath(const char* name, char* buffer, std::size_t size) {
    if (name == nullptr || *name == '\0') return false;
    if (std::strchr(name, '/') != nullptr) {
        return IsExecutableFile(name) && Store(name, buffer, size);
    }
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::string entries = path;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = entries.find(':', start);
        // With npos the substring runs to the end. Example: "/bin::/usr/bin" tries /bin/name,
        // ./name and /usr/bin/name.
        std::string directory = entries.substr(start, end == std::string::npos ? end : end - start);
        std::string candidate = (directory.empty() ? std::string(".") : directory) + "/" + name;
        // The first executable found wins. If it does not fit, the result is false without trying
        // later entries.
        if (IsExecutableFile(candidate)) return Store(candidate, buffer, size);
        // A trailing ':' leaves an empty last entry, so the current directory is tried before
        // giving up.
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}
