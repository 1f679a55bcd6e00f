// Runs a built tool in a scratch directory through the shell of the test (the tool itself
// never uses one) and collects its standard output, standard error and exit code.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

struct ToolResult {
    std::string out;
    std::string err;
    int exit_code;
};

inline std::string ShellQuote(const std::string& argument) {
    std::string quoted = "'";
    for (char c : argument) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// Runs `program` with `arguments` inside `dir`, with the environment settings `environment`
// ("NAME=value") added. The standard output goes to `stdout_path` when one is given (then
// `out` stays empty).
inline ToolResult RunTool(const TempDir& dir, const std::string& program,
                          const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment = {},
                          const std::string& stdout_path = ".stdout") {
    std::string command = "cd " + ShellQuote(dir.Path()) + " && env";
    for (const std::string& setting : environment) command += " " + ShellQuote(setting);
    command += " " + ShellQuote(program);
    for (const std::string& a : arguments) command += " " + ShellQuote(a);
    command += " >" + ShellQuote(stdout_path) + " 2>.stderr; echo $? >.exit";
    int status = std::system(command.c_str());
    ToolResult result{TempDir::Read(dir / ".stdout"), TempDir::Read(dir / ".stderr"),
                      status == 0 ? std::atoi(TempDir::Read(dir / ".exit").c_str()) : -1};
    std::remove((dir / ".stdout").c_str());
    std::remove((dir / ".stderr").c_str());
    std::remove((dir / ".exit").c_str());
    return result;
}
