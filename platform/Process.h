// Starting a child program with an argument vector (never through a shell), waiting for it, and
// finding a program on PATH.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/WinTypes.h"

// Starts `program` (a path; not searched on PATH) with the argument vector `argv` (argv[0]
// first, ending with nullptr). The child inherits the environment, the current directory and the
// standard streams; every other descriptor is close-on-exec. Returns the child's process id, or
// -1 with the error in GetLastError (also when the program cannot be executed).
int StartProcess(const char* program, const char* const argv[]);

// Like StartProcess, for a tool the program waits for: a signal that ends the program is passed
// on to the child, which is waited for before the program's own clean-up (SignalCleanup). The
// child's environment also names this process (kToolOfVariable), for ToolOf.
// *token is for SignalCleanup::Forget once the child has been waited for; -1 when the start
// failed.
int StartTool(const char* program, const char* const argv[], int* token);

// The environment setting by which StartTool tells a tool the process id of the program it
// works for.
inline constexpr const char* kToolOfVariable = "ZIRK_TOOL_OF";

// The process id of the program that started this one as its tool (StartTool), which waits for
// it; 0 when this process was not started so (the setting is there only when it names the
// parent process).
int ToolOf();

// Like StartProcess, but the child starts in `directory` (null: the current one) and, when
// `quiet` is set, with its standard streams on /dev/null.
int StartProcessIn(const char* program, const char* const argv[], const char* directory,
                   bool quiet);

// True when the child `process_id` has ended (it is then waited for, and its exit code, as
// WaitForProcess gives it, stored); false while it runs.
bool ProcessHasEnded(int process_id, int* exit_code);

// Ends the child `process_id`: asks it to stop (SIGTERM), ends it outright (SIGKILL) when it
// has not stopped within `grace_ms`, and waits for it. False when it cannot be waited for.
bool StopProcess(int process_id, int grace_ms);

// Runs `body` in a copy of this process (fork) and returns the copy's process id, or -1 with the
// error in GetLastError. The copy ends with body's result as its exit code and runs none of the
// exit handlers of the original. Only for single-threaded callers such as tests: the copy holds
// the calling thread alone.
int ForkProcess(const std::function<int()>& body);

// Waits for the child `process_id` to end. True with its exit code; a child ended by a signal
// reports 128 + the signal number.
bool WaitForProcess(int process_id, int* exit_code);

// How a child ended: with an exit code, or ended by a signal.
struct ProcessEnd {
    int exit_code = -1;  // the exit code (0 to 255) when the child exited, else -1
    int signal = 0;      // the number of the signal that ended the child, else 0
};

// Waits for the child `process_id` to end, and tells an exit code from a signal (which
// WaitForProcess folds into one number). False, with the error in GetLastError, when the child
// cannot be waited for.
bool WaitForProcessEnd(int process_id, ProcessEnd* end);

// Waits for a tool started with StartTool and ends its registration `token`. A tool that a
// signal ended (a crash, SIGKILL) could not remove the file it was making for its `output`: that
// is removed here (OutputFile::RemoveLeftBy). A tool that SIGINT or SIGQUIT ended was interrupted
// or quit, from the keyboard or as if from it: this program then ends by the same signal too,
// after SignalCleanup's clean-up, as a compiler driver does, so that a shell loop around it
// stops; it goes on only where that signal is ignored. False, with the error in GetLastError, when
// the tool cannot be waited for.
bool WaitForTool(int process_id, int token, const char* output, ProcessEnd* end);

// How a program names a tool `name` that signal `signal` ended, as compiler drivers do:
// "<name> terminated by signal <number> (<the system's description>)", the description
// "Segmentation fault", "Killed" and so on.
std::string TerminatedBySignal(const char* name, int signal);

// Searches the directories of the PATH environment variable (':'-separated; an empty entry is the
// current directory) for an executable regular file `name`, and writes the first match as
// directory + '/' + name into `buffer`. A name holding '/' is not searched: it is taken as it is
// when it names an executable file. False when PATH is not set, nothing is found or the result
// does not fit.
bool FindProgramOnPath(const char* name, char* buffer, std::size_t size);
