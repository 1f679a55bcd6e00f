// Win32CompilerFrontendApplication as a unit: the tool directory found on PATH and the chain
// that finds the builtin directory (-B, ZKC_LIB, the settings file, the built-in default).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Output.h"
#include "core/win32/InstallLayout.h"
#include "frontend/Win32CompilerFrontendApplication.h"
#include "tests/frontend/CommandLine.h"
#include "tests/support/TempDir.h"

namespace {

// Collects everything written, so that messages can be compared whole.
class StringOutput : public Output {
   public:
    // A negative length means data ends at its NUL, so strlen measures it; the length passed in is
    // returned as given, even when it is negative.
    int Write(const char* data, int length) override {
        text.append(data, length < 0 ? std::strlen(data) : static_cast<std::size_t>(length));
        return length;
    }
    int Flush() override { return 0; }
    int OutputKind() override { return 0; }
    std::string text;
};

// Sets (or, with nullptr, removes) an environment variable for one scope.
class ScopedVariable {
   public:
    // The old value is copied into old_ at once, because the text getenv points at may change
    // after setenv or unsetenv.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

   private:
    const char* name_;
    bool had_;
    std::string old_;
};

// The application with the settings file and the default directory of a test.
class Frontend : public Win32CompilerFrontendApplication {
   public:
    // The two strings are held as members so that the c_str pointers handed to settings_file_ and
    // default_builtin_directory_ stay valid for as long as the application lives; messages go to
    // output until the destructor puts back the previous sink.
    Frontend(CommandLine& line, const std::string& settings, const std::string& fallback)
        : Win32CompilerFrontendApplication(line.Count(), line.Vector()),
          settings_(settings),
          fallback_(fallback) {
        settings_file_ = settings_.c_str();
        default_builtin_directory_ = fallback_.c_str();
        previous_ = SetOutput(&output);
    }
    ~Frontend() override { SetOutput(previous_); }

    // BuiltinLibraries works as a cursor: First restarts it and each Next moves it on, ending at
    // nullptr.
    std::vector<std::string> Libraries() {
        std::vector<std::string> names;
        for (String* s = BuiltinLibraries().First(); s != nullptr; s = BuiltinLibraries().Next()) {
            names.push_back(s->Text());
        }
        return names;
    }

    StringOutput output;

   private:
    std::string settings_;
    std::string fallback_;
    Output* previous_;
};

class Win32CompilerFrontendApplicationTest : public testing::Test {
   protected:
    // Each of opt, env, conf and fallback holds one library named after itself, so a result shows
    // which directory the lookup chose; conf also holds b.so and notes.txt, and the settings file
    // names conf.
    void SetUp() override {
        for (const char* name : {"opt", "env", "conf", "fallback"}) {
            std::filesystem::create_directory(dir_ / name);
            dir_.Write(std::string(name) + "/" + name + ".so", "");
        }
        dir_.Write("conf/b.so", "");
        dir_.Write("conf/notes.txt", "");
        settings_ = dir_.Write("zkc.conf", "Builtin Directory=" + (dir_ / "conf") + "\n");
    }

    // Runs the lookup with the given options and ZKC_LIB; the libraries found, or the message.
    std::string Locate(std::vector<std::string> options, const char* zkc_lib,
                       const std::string& settings, const std::string& fallback) {
        // The source name "x.zk" comes last, so parsing is expected to stop at it, at index
        // Count() - 1.
        options.push_back("x.zk");
        CommandLine line(options);
        ScopedVariable variable("ZKC_LIB", zkc_lib);
        Frontend application(line, settings, fallback);
        EXPECT_EQ(line.Count() - 1, application.ParseCommandLine());
        // A failed lookup returns the collected message instead of the library list.
        if (!application.LocateBuiltinLibraries()) return application.output.text;
        std::string found;
        for (const std::string& name : application.Libraries()) {
            // The temporary directory and its separator are cut off, so "<dir>/conf/b.so" becomes
            // "conf/b.so" and results can be compared across runs.
            found += (found.empty() ? "" : " ") + name.substr(dir_.Path().size() + 1);
        }
        return found;
    }

    TempDir dir_;
    std::string settings_;
};

// The order is -B, then ZKC_LIB, then the settings file, then the default. A missing settings file
// or an empty value falls through to the default; when nothing is found, the "Set ZKC_LIB" message
// appears, while a directory that was named but fails gives the system's error text.
TEST_F(Win32CompilerFrontendApplicationTest, BuiltinDirectoryChain) {
    const std::string opt = dir_ / "opt";
    const std::string env = dir_ / "env";
    const std::string fallback = dir_ / "fallback";
    const std::string none = dir_ / "none";
    EXPECT_EQ("opt/opt.so", Locate({"-B", opt}, env.c_str(), settings_, fallback));
    EXPECT_EQ("env/env.so", Locate({}, env.c_str(), settings_, fallback));
    EXPECT_EQ("conf/b.so conf/conf.so", Locate({}, nullptr, settings_, fallback));
    EXPECT_EQ("fallback/fallback.so", Locate({}, nullptr, none, fallback));
    std::string empty_setting = dir_.Write("empty.conf", "Builtin Directory=\n");
    EXPECT_EQ("fallback/fallback.so", Locate({}, nullptr, empty_setting, fallback));
    EXPECT_EQ("zkc: Unable to locate DLLs.  Set ZKC_LIB or use the -B option.\n",
              Locate({}, nullptr, none, none));
    EXPECT_EQ("zkc: Unable to locate DLLs.  Set ZKC_LIB or use the -B option.\n",
              Locate({}, nullptr, none, ""));
    // A variable that is present but empty names a directory that is not there.
    EXPECT_EQ("zkc: Unable to locate DLLs: No such file or directory\n",
              Locate({}, "", settings_, fallback));
    EXPECT_EQ("zkc: Unable to locate DLLs: No such file or directory\n",
              Locate({"-B", none}, nullptr, settings_, fallback));
    // Here -B names the settings file, a regular file, so opening it as a directory fails with
    // "Not a directory".
    EXPECT_EQ("zkc: Unable to locate DLLs: Not a directory\n",
              Locate({"-B", settings_}, nullptr, settings_, fallback));
}

TEST_F(Win32CompilerFrontendApplicationTest, LibrariesComeInByteOrderWithoutFiltering) {
    const std::string many = dir_ / "many";
    std::filesystem::create_directory(many);
    for (const char* name : {"b.so", "B.so", "a.so", "a.so.1", "c.SO", "_x.so", "zz.so"}) {
        dir_.Write(std::string("many/") + name, "");
    }
    std::filesystem::create_directory(many + "/dir.so");
    // Names are sorted by byte value, so "B" (0x42) comes before "_" (0x5F), which comes before
    // "a" (0x61). Only names ending exactly in ".so" are kept, which drops a.so.1, c.SO and
    // notes.txt, but the subdirectory dir.so is still listed.
    EXPECT_EQ("many/B.so many/_x.so many/a.so many/b.so many/dir.so many/zz.so",
              Locate({"-B", many}, nullptr, settings_, ""));
    std::filesystem::create_directory(dir_ / "empty");
    // An empty directory is a success with no libraries, not an error, so the result is "".
    EXPECT_EQ("", Locate({"-B", dir_ / "empty"}, nullptr, settings_, ""));
}

// The tool directory is the first PATH entry that holds a regular file named zkc1. Empty entries
// are passed over, and zkasm alone in a does not count; with no match the directory is "".
TEST_F(Win32CompilerFrontendApplicationTest, ToolDirectoryIsTheFirstPathEntryHoldingTheCompiler) {
    for (const char* name : {"a", "b", "c", "c/zkc1", "d"}) {
        std::filesystem::create_directory(dir_ / name);
    }
    dir_.Write("b/zkc1", "");
    dir_.Write("d/zkc1", "");
    dir_.Write("a/zkasm", "");
    const std::string a = dir_ / "a", b = dir_ / "b", c = dir_ / "c", d = dir_ / "d";
    struct Case {
        bool set;  // false: PATH removed
        std::string path;
        std::string tool_directory;
    } cases[] = {
        {false, "", ""},
        {true, "", ""},
        {true, ":", ""},
        {true, a + ":" + b + ":" + d, b},
        {true, d + ":" + b, d},
        // A directory named zkc1 does not count.
        {true, c + ":" + d, d},
        {true, a + "::" + b, b},
        {true, a + ":", ""},
    };
    for (const Case& entry : cases) {
        ScopedVariable path("PATH", entry.set ? entry.path.c_str() : nullptr);
        CommandLine line({"x.zk"});
        Frontend application(line, settings_, "");
        EXPECT_EQ(entry.tool_directory, application.ToolDirectory().Text()) << entry.path;
        // Both tool paths are built by appending to the directory, so with no match they come out
        // as "/zkc1" and "/zkasm".
        EXPECT_EQ(entry.tool_directory + "/zkc1", application.CompilerPath().Text());
        EXPECT_EQ(entry.tool_directory + "/zkasm", application.AssemblerPath().Text());
    }
}

// An unset or empty TMPDIR falls back to /tmp. Trailing slashes are trimmed, so "/var/tmp//" gives
// "/var/tmp" and "/" gives "".
TEST_F(Win32CompilerFrontendApplicationTest, TemporaryDirectory) {
    struct Case {
        const char* variable;
        const char* directory;
    } cases[] = {{nullptr, "/tmp"},
                 {"", "/tmp"},
                 {"/var/tmp", "/var/tmp"},
                 {"/var/tmp//", "/var/tmp"},
                 {"/", ""}};
    for (const Case& c : cases) {
        ScopedVariable tmpdir("TMPDIR", c.variable);
        CommandLine line({"x.zk"});
        Frontend application(line, settings_, "");
        EXPECT_STREQ(c.directory, application.TemporaryDirectory());
    }
}

}  // namespace

// The settings file of an installation prefix, and the one this program's own prefix gives.
TEST(InstallLayoutTest, SettingsFileOfPrefix) {
    // The prefixes /usr and / put the settings in /etc; any other prefix appends
    // etc/zirk/zkc.conf. The /usr2 case shows that the whole prefix is compared, not its first
    // characters.
    struct Case {
        const char* prefix;
        const char* settings;
    } cases[] = {
        {"/usr", "/etc/zirk/zkc.conf"},
        {"/", "/etc/zirk/zkc.conf"},
        {"/usr/local", "/usr/local/etc/zirk/zkc.conf"},
        {"/opt/zirk", "/opt/zirk/etc/zirk/zkc.conf"},
        {"/usr2", "/usr2/etc/zirk/zkc.conf"},
        {"/home/me/usr", "/home/me/usr/etc/zirk/zkc.conf"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.settings, InstallLayout::SettingsFileOfPrefix(String(c.prefix, -1)).Text())
            << c.prefix;
    }
    // The program's own prefix is two levels above the resolved executable, for example /usr for
    // /usr/bin/test.
    std::filesystem::path prefix =
        std::filesystem::canonical("/proc/self/exe").parent_path().parent_path();
    EXPECT_EQ(prefix.string(), InstallLayout::Prefix().Text());
    EXPECT_EQ((prefix / "etc/zirk/zkc.conf").string(), InstallLayout::SettingsFile().Text());
    EXPECT_EQ((prefix / "lib/zirk").string(), InstallLayout::BuiltinDirectory().Text());
}

// Unless the build fixed another, zkc reads the settings file of the prefix it runs from.
TEST(InstallLayoutTest, FrontendReadsTheSettingsFileOfItsPrefix) {
    // Probe only exposes the protected settings_file_ that the constructor chose.
    class Probe : public Win32CompilerFrontendApplication {
       public:
        using Win32CompilerFrontendApplication::Win32CompilerFrontendApplication;
        const char* Settings() const { return settings_file_; }
    };
    CommandLine line({"x.zk"});
    Probe probe(line.Count(), line.Vector());
    // A non-empty ZIRK_FIXED_SETTINGS_FILE takes precedence; otherwise the expected file is the
    // one the installation layout gives.
    String fixed(ZIRK_FIXED_SETTINGS_FILE, -1);
    EXPECT_STREQ(fixed.Length() > 0 ? fixed.Text() : InstallLayout::SettingsFile().Text(),
                 probe.Settings());
}
