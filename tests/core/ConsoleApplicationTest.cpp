// The console option scanner, the error reporter and the console answers of
// the framework, through a tool that records its callbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/ConsoleApplication.h"
#include "core/NullOutput.h"

namespace {

std::string g_direct;  // what reached the installed output

int Collect(const char* data, int length) {
    g_direct.append(data, length);
    return length;
}

// Keeps a NUL-terminated argument vector alive for the application built on it.
struct ArgumentHolder {
    explicit ArgumentHolder(const std::vector<const char*>& arguments) {
        for (const char* a : arguments) argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
    }
    std::vector<char*> argv;
};

// Letters 'o' and 'I' and the long option "file" take values; 'x' and the long
// option "bad" are refused. Reports go to g_direct.
class RecordingTool : private ArgumentHolder, public ConsoleApplication {
   public:
    explicit RecordingTool(const std::vector<const char*>& arguments)
        : ArgumentHolder(arguments),
          ConsoleApplication(static_cast<int>(argv.size()) - 1, argv.data()),
          null_output_(Collect) {
        SetOutput(&null_output_);
    }

    int LongOptionTakesArgument(const char* name) override {
        return std::strcmp(name, "file") == 0;
    }
    int ShortOptionTakesArgument(char letter) override { return letter == 'o' || letter == 'I'; }
    int HandleShortOption(char letter, const char* value) override {
        calls.push_back(std::string("-") + letter + (value ? "=" + std::string(value) : ""));
        if (letter == 'x') return ReportError(String("Invalid option '-", -1) + letter + "'");
        return 1;
    }
    int HandleLongOption(const char* name, const char* value) override {
        calls.push_back(std::string("--") + name + (value ? "=" + std::string(value) : ""));
        if (std::strcmp(name, "bad") == 0) return ReportError(String("Invalid option '--bad'", -1));
        return 1;
    }
    const char* SystemErrorText() override { return ""; }

    std::vector<std::string> calls;

   private:
    NullOutput null_output_;
};

TEST(ConsoleApplication, ParseCommandLine) {
    struct Case {
        std::vector<const char*> arguments;
        int result;
        std::vector<std::string> calls;
        std::string reported;
    } cases[] = {
        {{"tool"}, 1, {}, ""},
        {{"tool", "-", "-a", "file"}, 3, {"-a"}, ""},
        {{"tool", "-ab"}, 2, {"-a", "-b"}, ""},
        {{"tool", "-o", "-x", "in"}, 3, {"-o=-x"}, ""},
        // A letter that takes a value takes the rest of its argument when there is one,
        // whatever it looks like; the next argument is then an operand.
        {{"tool", "-oa", "value", "next"}, 2, {"-o=a"}, ""},
        {{"tool", "-aoout.zka", "in"}, 2, {"-a", "-o=out.zka"}, ""},
        {{"tool", "-o-x", "-Io", "-oo", "in"}, 4, {"-o=-x", "-I=o", "-o=o"}, ""},
        {{"tool", "-Iall", "-o=x", "in"}, 3, {"-I=all", "-o==x"}, ""},
        {{"tool", "-oin", "x", "-a"},
         -1,
         {},
         "tool: Option '-a' must come before the input files\n"},
        {{"tool", "-ox", "-o"}, -1, {"-o=x"}, "tool: Option '-o' requires an argument\n"},
        // After the first operand an option is refused before any option acts; a value
        // that looks like an option is no operand.
        {{"tool", "in", "-x"}, -1, {}, "tool: Option '-x' must come before the input files\n"},
        {{"tool", "-a", "in", "out", "--file"},
         -1,
         {},
         "tool: Option '--file' must come before the input files\n"},
        {{"tool", "--file", "in", "x", "-"},
         -1,
         {},
         "tool: Option '-' must come before the input files\n"},
        {{"tool", "-o", "in", "-a", "--file", "out", "x"}, 6, {"-o=in", "-a", "--file=out"}, ""},
        {{"tool", "-ao", "in", "-o"},
         -1,
         {"-a", "-o=in"},
         "tool: Option '-o' requires an argument\n"},
        {{"tool", "-ao"}, -1, {"-a"}, "tool: Option '-o' requires an argument\n"},
        {{"tool", "--file"}, -1, {}, "tool: Option '--file' requires an argument\n"},
        {{"tool", "--file", "--bad", "x"}, 3, {"--file=--bad"}, ""},
        {{"tool", "--", "in"}, 2, {"--"}, ""},
        {{"tool", "--bad", "-a"}, -1, {"--bad"}, "tool: Invalid option '--bad'\n"},
        {{"tool", "-axb"}, -1, {"-a", "-x"}, "tool: Invalid option '-x'\n"},
        {{"tool", "-AI", "v"}, 3, {"-A", "-I=v"}, ""},
        {{"tool", "--Help=1"}, 2, {"--Help=1"}, ""},
    };
    for (const Case& c : cases) {
        g_direct.clear();
        RecordingTool tool(c.arguments);
        std::string line;
        for (const char* a : c.arguments) line += std::string(a) + " ";
        EXPECT_EQ(c.result, tool.ParseCommandLine()) << line;
        EXPECT_EQ(c.calls, tool.calls) << line;
        EXPECT_EQ(c.reported, g_direct) << line;
    }
}

TEST(ConsoleApplication, ProgramNameIsTheTextAfterTheLastSeparator) {
    struct Case {
        const char* argument;
        const char* name;
    } cases[] = {
        {"zkasm", "zkasm"},
        {"/usr/local/bin/zkasm", "zkasm"},
        {"C:\\tools\\zkasm", "zkasm"},
        {"a\\b/c\\zkasm", "zkasm"},
        {"a/b\\c/zkasm", "zkasm"},
        {"dir/", ""},
    };
    for (const Case& c : cases) {
        RecordingTool tool({c.argument});
        EXPECT_STREQ(c.name, tool.ProgramName()) << c.argument;
    }
}

TEST(ConsoleApplication, ConsoleAnswers) {
    RecordingTool tool({"tool"});
    EXPECT_EQ(nullptr, tool.GetConfiguration());
    EXPECT_EQ(nullptr, tool.GetFileManager());
    EXPECT_EQ(nullptr, tool.GetExternalLibraryManager());
    EXPECT_EQ(0u, tool.ProcessID());
    EXPECT_EQ(0u, tool.ThreadID());
    EXPECT_EQ(60, tool.LockTimeout());
    EXPECT_STREQ(tool.HostName(), tool.LockIdentity());
    EXPECT_LT(std::strlen(tool.HostName()), 128u);
    EXPECT_EQ(0, tool.PrepareTLSContext(nullptr));

    String value("old", -1);
    EXPECT_EQ(1, tool.SetOptionText("new", value));
    EXPECT_STREQ("new", value.Text());
    EXPECT_EQ(1, tool.SetOptionText(nullptr, value));
    EXPECT_STREQ("", value.Text());

    g_direct.clear();
    EXPECT_EQ(0, tool.ReportError(String("broken", -1)));
    EXPECT_EQ(0, tool.WriteText("text;"));
    EXPECT_EQ(0, tool.EngineMessage1(String("one;", -1)));
    EXPECT_EQ(0, tool.EngineMessage4(7, String("hidden;", -1), 0));
    EXPECT_EQ(0, tool.EngineMessage4(7, String("shown;", -1), 1));
    EXPECT_EQ("tool: broken\ntext;one;shown;", g_direct);
}

TEST(ConsoleApplication, UsageAndVersionGoToTheBufferedPath) {
    RecordingTool tool({"/bin/tool"});
    g_direct.clear();
    tool.WriteUsage("Usage: %s [options]\n  %s twice\n");
    tool.WriteUsage("no name\n");
    tool.WriteVersion("5.52");
    EXPECT_EQ("Usage: tool [options]\n  %s twice\nno name\n5.52\n", g_direct);
}

TEST(ConsoleApplication, SetOutputReturnsThePreviousStreamWithoutDeletingIt) {
    NullOutput mine(nullptr);
    {
        RecordingTool tool({"tool"});
        Output* previous = tool.SetOutput(&mine);
        EXPECT_NE(&mine, previous);
        EXPECT_EQ(&mine, tool.GetOutput());
    }
    // |mine| was still installed when the application ended and was not deleted
    // (ASan reports a bad free of a stack object otherwise).
    EXPECT_EQ(5, mine.Write("still", 5));
}

}  // namespace
