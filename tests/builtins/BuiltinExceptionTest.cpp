// No C++ exception leaves a builtin: every row of every library (ZKBGD has tests of its own) is
// called over a host module whose n-th host call throws std::bad_alloc, for each n the call
// reaches, and must end as a failure the library reports its usual way. A link buffer grown past
// what a value holds (std::length_error) ends the text encoders with "" and frees the buffer.
#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "hostbinding/HostProvider.h"
#include "platform/WinLibrary.h"
#include "tests/hostbinding/HostRules.h"
#include "tests/hostbinding/TestHost.h"
#include "tests/support/TempDir.h"
#include "values/Variable.h"

namespace {

using Arm = void (*)(long, const char*, bool);
using Count = long (*)();
using Threw = bool (*)();

// Where a failed call of a row shows: the row that reads the last error ("" when the library
// keeps none for it) and the result the failure leaves.
struct Reporting {
    const char* prefix;  // rows whose name starts with it; "" for every other row
    const char* error_row;
    const char* failure_result;
    int error_parameter = -1;  // the error row's parameter that receives the text; -1: result
};

struct LibraryCase {
    const char* path;
    std::vector<Reporting> reporting;
};

const LibraryCase kLibraries[] = {
    {ZKB_STRING_LIBRARY, {{"", "", ""}}},
    {ZKB_SYSTEM_LIBRARY,
     {{"bzip2_", "bzip2_last_error", "0"},
      {"zirk_json_decode", "zirk_json_decode_last_error", "0"},
      {"", "", ""}}},
    {ZKB_FILE_LIBRARY, {{"", "file_last_error", "0"}}},
    {ZKB_MATH_LIBRARY, {{"", "", "0"}}},
    {ZKB_TIME_LIBRARY, {{"", "", "0"}}},
    {ZKB_LOGGING_LIBRARY, {{"", "", "0"}}},
    {ZKB_CMARK_LIBRARY, {{"", "", "0"}}},
    {ZKB_REDIS_LIBRARY, {{"", "", "0"}}},
    {ZKB_SYSTEMD_LIBRARY, {{"", "", "0"}}},
    {ZKB_CRYPTO_LIBRARY, {{"", "crypto_last_error", "0"}}},
    {ZKB_TEMPLATE_LIBRARY, {{"", "", "0"}}},
    {ZKB_ARCHIVE_LIBRARY,
     {{"tar_", "tar_last_error", "0"}, {"xml_", "xml_parse_error", "0", 1}, {"", "", "-1"}}},
};

void PrintTo(const LibraryCase& library, std::ostream* out) { *out << library.path; }

const Reporting& ReportingOf(const LibraryCase& library, const std::string& row) {
    for (const Reporting& r : library.reporting) {
        if (row.rfind(r.prefix, 0) == 0) return r;
    }
    return library.reporting.back();
}

zkVariable Handle(Variable* variable) { return reinterpret_cast<zkVariable>(variable); }

std::string TextOf(Variable* variable) {
    int length = 0;
    const char* bytes = zkVariable_Value(Handle(variable), &length);
    return std::string(bytes ? bytes : "", static_cast<size_t>(length));
}

// Arguments of a few shapes, one per parameter: numbers, markup, paths and arrays.
std::vector<Variable*> Arguments(int shape, uint32_t count) {
    static const char* const kTexts[] = {"1", "<a href=\"x\">b &amp; c</a>", "d/e.txt"};
    std::vector<Variable*> arguments;
    for (uint32_t i = 0; i < count; i++) {
        if (shape < 3) {
            const char* text = kTexts[shape];
            arguments.push_back(new Variable("", 0, text, static_cast<int>(strlen(text))));
            continue;
        }
        Variable* array = new Variable();
        array->MakeAggregate(Variable::kArray);
        for (int n = 1; n <= 2; n++) {
            Variable* element = new Variable("", 0, n == 1 ? "b" : "a", 1);
            zkVariable_Set_Array_Element(n, Handle(element), Handle(array));
            element->Release();
        }
        arguments.push_back(array);
    }
    return arguments;
}

// A test host whose libraries reach it through the throwing host module.
// A row cut off by an exception leaves the temporaries it held; the test host reports them when
// the program ends, with the host. Those reports are collected here; any other broken rule fails.
struct TemporariesLeftIgnored {
    ~TemporariesLeftIgnored() {
        for (const std::string& report : capture.Reports()) {
            if (report.find("not freed by the end of the program") == std::string::npos) {
                ADD_FAILURE() << report;
            }
        }
    }
    HostRules::Capture capture;
};

class ThrowingHostTest : public ::testing::Test {
   protected:
    void LoadOverThrowingHost(const char* path) {
        std::string error;
        host_module_ = LoadLibraryA(ZKB_THROWING_HOST);
        ASSERT_NE(host_module_, nullptr);
        arm_ = reinterpret_cast<Arm>(GetProcAddress(host_module_, "ThrowingHostArm"));
        count_ = reinterpret_cast<Count>(GetProcAddress(host_module_, "ThrowingHostCalls"));
        threw_ = reinterpret_cast<Threw>(GetProcAddress(host_module_, "ThrowingHostThrew"));
        ASSERT_TRUE(arm_ && count_ && threw_);
        library_ = host_.Load(path, host_module_, &error);
        ASSERT_NE(library_, nullptr) << error;
        program_ = host_.StartProgram(scripts_.Path(), data_.Path());
        program_->SetSSLLibrary(OPENSSL_CRYPTO_LIBRARY_PATH);
    }
    void TearDown() override {
        if (arm_) arm_(0, nullptr, false);
    }

    // What one call of a row gave.
    struct Outcome {
        bool contained;      // no exception left the row
        long host_calls;     // the host calls it made
        bool threw;          // its n-th host call threw
        std::string result;  // the result as text
    };

    // Calls the row with its n-th host call (of `function` only, unless null) throwing; n = 0:
    // none. Takes over the arguments.
    Outcome CallThrowing(const BuiltinFunctionEntry* row, std::vector<Variable*> arguments, long n,
                         const char* function = nullptr, bool length_error = false) {
        // Each call starts from empty storage: a lock file left by the last would be waited on.
        for (const TempDir* directory : {&scripts_, &data_}) {
            for (const auto& entry : std::filesystem::directory_iterator(directory->Path())) {
                std::filesystem::remove_all(entry.path());
            }
        }
        Outcome outcome{true, 0, false, ""};
        arm_(n, function, length_error);
        try {
            Variable* value = host_.Call(program_, row, arguments);
            outcome.result = TextOf(value);
            value->Release();
        } catch (...) {
            outcome.contained = false;
        }
        outcome.host_calls = count_();
        outcome.threw = threw_();
        arm_(0, nullptr, false);
        for (Variable* argument : arguments) argument->Release();
        return outcome;
    }

    std::string LastError(const Reporting& reporting) {
        std::vector<Variable*> arguments{new Variable(), new Variable()};
        Variable* value =
            host_.Call(program_, host_.FindFunction(reporting.error_row, -1), arguments);
        std::string text =
            TextOf(reporting.error_parameter < 0 ? value : arguments[reporting.error_parameter]);
        value->Release();
        for (Variable* argument : arguments) argument->Release();
        return text;
    }

    TemporariesLeftIgnored temporaries_left_;  // outlives the host
    TestHost host_;
    void* host_module_ = nullptr;
    Arm arm_ = nullptr;
    Count count_ = nullptr;
    Threw threw_ = nullptr;
    const TestHost::Library* library_ = nullptr;
    TestProgram* program_ = nullptr;
    TempDir scripts_;
    TempDir data_;
};

class BuiltinExceptionTest : public ThrowingHostTest,
                             public ::testing::WithParamInterface<LibraryCase> {
   protected:
    void SetUp() override { LoadOverThrowingHost(GetParam().path); }
};

// A row cut off by an exception may leave the host objects it held (link buffers, lists)
// unreleased; this sweep checks that the exception stays inside, not those leaks.
struct LeaksIgnored {
#if defined(__SANITIZE_ADDRESS__)
    LeaksIgnored() { __lsan_disable(); }
    ~LeaksIgnored() { __lsan_enable(); }
#endif
};

TEST_P(BuiltinExceptionTest, NoExceptionLeavesAnyRow) {
    [[maybe_unused]] LeaksIgnored ignored;
    for (const BuiltinFunctionEntry* row = library_->table->functions; row->name; row++) {
        const std::string name(row->name, row->name_length);
        const Reporting& reporting = ReportingOf(GetParam(), name);
        for (int shape = 0; shape < 4; shape++) {
            // Each host call the row makes throws once; a long row is sampled.
            const Outcome plain = CallThrowing(row, Arguments(shape, row->parameter_count), 0);
            ASSERT_TRUE(plain.contained) << name;
            const long step = plain.host_calls > 100 ? plain.host_calls / 100 : 1;
            for (long n = 1; n <= plain.host_calls; n += step) {
                const Outcome failed = CallThrowing(row, Arguments(shape, row->parameter_count), n);
                ASSERT_TRUE(failed.contained) << name << " host call " << n;
                if (!failed.threw || name == reporting.error_row) continue;
                EXPECT_EQ(failed.result, reporting.failure_result) << name << " host call " << n;
                if (*reporting.error_row) {
                    EXPECT_EQ(LastError(reporting), "Out of memory") << name << " host call " << n;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLibrary, BuiltinExceptionTest, ::testing::ValuesIn(kLibraries),
                         [](const ::testing::TestParamInfo<LibraryCase>& info) {
                             std::string path = info.param.path;
                             std::string name = path.substr(path.rfind('/') + 1);
                             return name.substr(0, name.find('.'));
                         });

class EncoderLengthTest : public ThrowingHostTest {
   protected:
    void SetUp() override { LoadOverThrowingHost(ZKB_SYSTEM_LIBRARY); }
};

TEST_F(EncoderLengthTest, ATooLongResultEndsTheEncoderWithEmptyText) {
    const struct {
        const char* row;
        std::vector<std::string> arguments;
        const char* encoded;  // the result when the buffer may grow
    } cases[] = {
        {"zirk_cdata_encode", {"a]]>b"}, "<![CDATA[a]]]]><![CDATA[>b]]>"},
        {"zirk_csv_encode", {"a\"b", ","}, "\"a\"\"b\""},
        {"zirk_csv_encode", {"a,b", ","}, "\"a,b\""},
    };
    for (const auto& c : cases) {
        const BuiltinFunctionEntry* row = host_.FindFunction(c.row, -1);
        ASSERT_NE(row, nullptr) << c.row;
        auto arguments = [&] {
            std::vector<Variable*> variables;
            for (const std::string& text : c.arguments) {
                variables.push_back(
                    new Variable("", 0, text.data(), static_cast<int>(text.size())));
            }
            return variables;
        };
        EXPECT_EQ(CallThrowing(row, arguments(), 0).result, c.encoded) << c.row;
        // Each append in turn is the one that would pass the limit.
        for (long n = 1;; n++) {
            Outcome cut = CallThrowing(row, arguments(), n, "zkLinkBuffer_Concat_String", true);
            ASSERT_TRUE(cut.contained) << c.row << " append " << n;
            if (!cut.threw) break;
            EXPECT_EQ(cut.result, "") << c.row << " append " << n;
        }
    }
}

}  // namespace
