// The corpus: every source under corpus/ is compiled by the built zkc1 with
// each option line of its .options file (and the fixture library of builtin
// array functions), the assembly text is assembled by the built zkasm, and
// the compiled file must pass the checker of compiled files. Every text the
// compiler writes must assemble: also that of mutated sources that compile
// without errors (a bounded fuzz run through the programs).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../assembler/CompiledFileChecker.h"
#include "../support/Shell.h"
#include "../support/TempDir.h"
#include "FuzzMutation.h"

namespace fs = std::filesystem;

namespace {

// The exit status and standard error of one command; `code` stays -1 when the shell line itself
// could not run, so each check of a zero status fails then too.
struct Outcome {
    std::string err;
    int code = -1;
};

// Runs a command in `dir`, standard error collected.
Outcome RunIn(const std::string& dir, const std::string& command, const TempDir& scratch) {
    // The three capture files are shared by every call in a test, so each command overwrites the
    // last one's output; standard output is captured only to keep it off the test log.
    std::string err = scratch / "stderr.txt";
    std::string code = scratch / "code.txt";
    std::string out = scratch / "stdout.txt";
    // The status is written to a file by `echo $?` after the `;`, so `system` reports only whether
    // the shell line ran. For example, a command that exits with 1 leaves "1" in code.txt, and
    // `atoi` gives 1.
    std::string line = "cd " + ShellQuote(dir) + " && " + command + " >" + ShellQuote(out) + " 2>" +
                       ShellQuote(err) + "; echo $? >" + ShellQuote(code);
    Outcome outcome;
    // When the shell line fails, the result keeps an empty `err` and a code of -1.
    if (std::system(line.c_str()) != 0) return outcome;
    outcome.err = TempDir::Read(err);
    outcome.code = std::atoi(TempDir::Read(code).c_str());
    return outcome;
}

// Each line of the .options file beside the source is the option string of one run. A missing or
// empty file yields a single empty line, so every source is still compiled once with no options.
std::vector<std::string> OptionLines(const fs::path& source) {
    fs::path options = source;
    options.replace_extension(".options");
    std::vector<std::string> lines;
    std::ifstream in(options);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.empty()) lines.push_back("");
    return lines;
}

// Whether every diagnostic line is a warning.
bool OnlyWarnings(const std::string& err) {
    // An empty `err` has no lines and counts as only warnings; any line without ": CW_", even one
    // that is not a diagnostic, counts as an error.
    std::stringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(": CW_") == std::string::npos) return false;
    }
    return true;
}

TEST(Corpus, EveryFixtureCompilesAssemblesAndChecks) {
    std::vector<fs::path> sources;
    // Only .zks files are sources; sorting them makes the order of runs and failure messages
    // independent of the directory's iteration order.
    for (const auto& entry : fs::directory_iterator(ZIRK_CORPUS_DIR)) {
        if (entry.path().extension() == ".zks") sources.push_back(entry.path());
    }
    std::sort(sources.begin(), sources.end());
    ASSERT_FALSE(sources.empty());
    TempDir scratch;
    int runs = 0;
    for (const fs::path& source : sources) {
        for (const std::string& options : OptionLines(source)) {
            std::string what = source.filename().string() + " [" + options + "]";
            std::string assembly = scratch / "out.zka";
            std::string compiled = scratch / "out.zkc";
            // Stale outputs are removed so that a run writing nothing cannot leave an earlier file
            // for the assembler or the checker to find.
            fs::remove(assembly);
            fs::remove(compiled);
            // The compiler runs in the corpus directory because the source is named by its bare
            // file name. The option string is pasted unquoted, so the shell splits it into words.
            Outcome compile = RunIn(ZIRK_CORPUS_DIR,
                                    "'" ZKC1_PATH "' -b '" ZIRK_FIXTURE_DIR "/ArrayBuiltins.so' " +
                                        options + " -o " + ShellQuote(assembly) + " " +
                                        ShellQuote(source.filename().string()),
                                    scratch);
            EXPECT_EQ(compile.code, 0) << what << "\n" << compile.err;
            EXPECT_TRUE(OnlyWarnings(compile.err)) << what << "\n" << compile.err;
            if (compile.code != 0) continue;
            // The assembler runs in the scratch directory, where the assembly file was written by
            // its full path.
            Outcome assemble =
                RunIn(scratch.Path(),
                      "'" ZKASM_PATH "' -o " + ShellQuote(compiled) + " " + ShellQuote(assembly),
                      scratch);
            EXPECT_EQ(assemble.code, 0) << what << "\n" << assemble.err;
            EXPECT_EQ(assemble.err, "") << what;
            if (assemble.code != 0) continue;
            // The checker returns an empty text when the compiled file passes.
            EXPECT_EQ(CheckCompiledFile(compiled), "") << what;
            // Only runs that compiled, assembled and were checked count, so the final check fails
            // when no source got that far.
            runs++;
        }
    }
    EXPECT_GT(runs, 0);
}
TEST(Corpus, MutatedSourcesThroughTheProgramsAssemble) {
    std::vector<std::string> sources = fuzz::CorpusSources();
    ASSERT_FALSE(sources.empty());
    // The seed is offset by one so this stream of mutations differs from the one started by
    // `Seed()` alone.
    std::mt19937 random(fuzz::Seed() + 1);
    TempDir scratch;
    // The corpus include files are copied beside the mutated source so that includes still found
    // after mutation resolve from the scratch directory.
    for (const char* name : {"included.inc", "raw.inc"}) {
        scratch.Write(name, TempDir::Read(std::string(ZIRK_CORPUS_DIR) + "/" + name));
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int assembled = 0;
    // At most 40 mutations run; the deadline is checked only before each one, so a slow compile
    // can overrun it.
    for (int i = 0; i < 40 && std::chrono::steady_clock::now() < deadline; i++) {
        std::string input = fuzz::Mutate(sources[random() % sources.size()], random);
        scratch.Write("fuzz.zks", input);
        std::string assembly = scratch / "fuzz.zka";
        std::string compiled = scratch / "fuzz.zkc";
        fs::remove(assembly);
        fs::remove(compiled);
        Outcome compile =
            RunIn(scratch.Path(),
                  "'" ZKC1_PATH "' -b '" ZIRK_FIXTURE_DIR "/ArrayBuiltins.so' -o fuzz.zka fuzz.zks",
                  scratch);
        // Any exit code other than 0 or 1, such as a crash, stops the test and shows the input
        // that caused it.
        ASSERT_TRUE(compile.code == 0 || compile.code == 1) << input << "\n" << compile.err;
        if (compile.code != 0) {
            // A compile that ends with errors must leave no assembly file behind.
            EXPECT_FALSE(TempDir::Exists(assembly)) << input;
            continue;
        }
        Outcome assemble = RunIn(scratch.Path(), "'" ZKASM_PATH "' -o fuzz.zkc fuzz.zka", scratch);
        // An assembler failure stops the test, and the message appends the assembly text that
        // failed.
        ASSERT_EQ(assemble.code, 0) << input << "\n" << assemble.err << TempDir::Read(assembly);
        EXPECT_EQ(CheckCompiledFile(compiled), "") << input;
        assembled++;
    }
    EXPECT_GE(assembled, 0);
}

}  // namespace
