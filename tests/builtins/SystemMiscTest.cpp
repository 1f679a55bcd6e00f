// The ZKBSystem builtins that pass through to the engine: encoders, JSON, variable inspection,
// settings, output headers, addresses, ternary, decimal figures and the MySQL client version.
#include <cctype>
#include <string>

#include "tests/builtins/BuiltinFixture.h"

namespace {

// Each test runs against a fixture built over ZKB_SYSTEM_LIBRARY, so every builtin name called
// here resolves in that library.
class SystemMisc : public BuiltinFixture {
   protected:
    SystemMisc() : BuiltinFixture(ZKB_SYSTEM_LIBRARY) {}
};

// Each row gives a builtin, its input text and the exact text expected. Finite numbers are trimmed
// ("1.50" gives "1.5"), while every spelling of infinity or NaN, signed or not, gives "0". The
// boolean encoder gives "false" for both "" and "0".
TEST_F(SystemMisc, EncodersAreTheEnginesAndNumbersStayFinite) {
    const struct {
        const char* function;
        const char* in;
        const char* out;
    } cases[] = {
        {"encodeattribute", "a b&", "a+b%26"},
        {"decodeattribute", "a+b%26", "a b&"},
        {"encodeentities", "<a&b>", "&lt;a&amp;b&gt;"},
        {"decodeentities", "&lt;x&gt;", "<x>"},
        {"encodejavascriptnumber", "1.50", "1.5"},
        {"encodejavascriptnumber", "-2", "-2"},
        {"encodejavascriptnumber", "Infinity", "0"},
        {"encodejavascriptnumber", "-infinity", "0"},
        {"encodejavascriptnumber", "NaN", "0"},
        {"encodejavascriptnumber", "-NaN", "0"},
        {"encodejavascriptnumber", "sNaN", "0"},
        {"encodejavascriptboolean", "1", "true"},
        {"encodejavascriptboolean", "", "false"},
        {"encodejavascriptboolean", "0", "false"},
    };
    for (const auto& c : cases) {
        // Streaming the function and input names the failing row, since one loop covers them all.
        EXPECT_EQ(CallText(c.function, {Value(c.in)}), c.out) << c.function << " " << c.in;
    }
    // A session id is 32 characters long, and a second call gives a different one.
    std::string id = CallText("makesessionid", {});
    EXPECT_EQ(id.size(), 32u);
    EXPECT_NE(CallText("makesessionid", {}), id);
}

TEST_F(SystemMisc, VariablesByTypeNameAndScope) {
    Variable* array = Array({"x"});
    // A structure is made by turning an empty string value into an aggregate of kStructure.
    Variable* structure = Value("");
    structure->MakeAggregate(Variable::kStructure);
    const struct {
        Variable* value;
        const char* type;
    } cases[] = {{Value(""), "STRING"},
                 {Value(5), "INTEGER"},
                 {array, "ARRAY"},
                 {structure, "STRUCTURE"},
                 {new Variable(), "NONE"}};
    for (const auto& c : cases) {
        EXPECT_EQ(CallText("zirk_variable_type", {c.value}), c.type);
        // Only the bare Variable made with new in the last row is released here; the others come
        // from the fixture's Value and Array helpers.
        if (std::string(c.type) == "NONE") c.value->Release();
    }
    program_->SetVariable('g', "alpha", "1");
    program_->SetVariable('g', "beta", "2");
    program_->SetVariable('l', "mine", "local value");
    // "G" and "Global" both select the 'g' variables, joined by commas, but "globals" selects
    // nothing.
    EXPECT_EQ(CallText("zirk_getvarlist", {Value("G")}), "alpha,beta");
    EXPECT_EQ(CallText("zirk_getvarlist", {Value("Global")}), "alpha,beta");
    EXPECT_EQ(CallText("zirk_getvarlist", {Value("l")}), "mine");
    EXPECT_EQ(CallText("zirk_getvarlist", {Value("globals")}), "");
    // A variable is named as "<scope>.<name>", and an unknown one gives "".
    EXPECT_EQ(CallText("zirk_variable_value", {Value("l.mine")}), "local value");
    EXPECT_EQ(CallText("zirk_variable_value", {Value("g.none")}), "");
}

TEST_F(SystemMisc, SettingsAndOutputGoToTheEngine) {
    // Setting the process name returns an empty value and stores the name on the program.
    EXPECT_TRUE(Call("zirk_setprocessname", {Value("worker")})->IsEmpty());
    EXPECT_EQ(program_->process_name, "worker");
    Call("zirk_setlanguage", {Value("de")});
    Call("zirk_setdefaultlanguage", {Value("en")});
    Call("zirk_setdefaultdatabase", {Value("main")});
    EXPECT_EQ(Text(Value(program_->Language().Text())), "de");
    EXPECT_EQ(std::string(program_->DefaultLanguage().Text()), "en");
    EXPECT_EQ(std::string(program_->DefaultDatabase().Text()), "main");
    Call("zirk_sleep", {Value(250)});
    // Each sleep's argument is recorded in program_->sleeps rather than waited out.
    EXPECT_EQ(program_->sleeps, (std::vector<int>{250}));
    Call("zirk_output_flush", {});
    EXPECT_EQ(program_->Flushes(), 1);

    // A header the engine accepts returns 1 and is the only one that reaches Headers(); one with a
    // line break in its name or value returns 0.
    EXPECT_EQ(CallInteger("zirk_output_header", {Value("X-Test"), Value("yes")}), 1);
    // A line break in either text would smuggle in headers of its own.
    EXPECT_EQ(CallInteger("zirk_output_header", {Value("X-A"), Value("1\r\nSet-Cookie: x")}), 0);
    EXPECT_EQ(CallInteger("zirk_output_header", {Value("X-B\n"), Value("1")}), 0);
    ASSERT_EQ(program_->Headers().size(), 1u);
    EXPECT_EQ(program_->Headers()[0], (std::pair<std::string, std::string>{"X-Test", "yes"}));
}

TEST_F(SystemMisc, JsonThroughTheEngine) {
    Variable* output = Value("");
    EXPECT_EQ(CallInteger("zirk_json_decode", {Value(R"({"a":[1,true]})"), output}), 1);
    EXPECT_EQ(CallText("zirk_json_decode_last_error", {}), "");
    // "[1," is three bytes, so the decoder reports the end of data at offset 3.
    EXPECT_EQ(CallInteger("zirk_json_decode", {Value("[1,"), Value("")}), 0);
    EXPECT_EQ(CallText("zirk_json_decode_last_error", {}), "Unexpected end of data at offset 3");
    // A successful decode after a failed one keeps the previous error, while the first check shows
    // "" because nothing had failed yet.
    EXPECT_EQ(CallInteger("zirk_json_decode", {Value("[2]"), Value("")}), 1);
    EXPECT_EQ(CallText("zirk_json_decode_last_error", {}), "Unexpected end of data at offset 3");

    std::string plain = CallText("zirk_json_encode", {output, Value("")});
    // By default the decoded true is written back as 1.
    EXPECT_EQ(plain, R"({"a":[1,1]})");
    std::string both = CallText("zirk_json_encode", {output, Value("pretty,boolean_strings")});
    EXPECT_NE(both, plain);
    // The options are a comma list whose items are trimmed and compared without case; unknown
    // items such as "other" are ignored.
    EXPECT_EQ(CallText("zirk_json_encode", {output, Value(" Pretty , BOOLEAN_STRINGS ,other")}),
              both);
    // "prettyx" is not read as "pretty", so the output equals the plain encoding.
    EXPECT_EQ(CallText("zirk_json_encode", {output, Value("prettyx")}), plain);
}

TEST_F(SystemMisc, NetworkAddresses) {
    program_->SetHostAddress("example.org", "192.0.2.7");
    const struct {
        const char* name;
        int result;
        const char* ip;
    } lookups[] = {
        {"localhost", 1, "127.0.0.1"}, {"example.org", 1, "192.0.2.7"}, {"unknown.invalid", 0, ""}};
    for (const auto& c : lookups) {
        // The output variable starts as "old" so the test can show that a failed lookup overwrites
        // it with "".
        Variable* ip = Value("old");
        EXPECT_EQ(CallInteger("gethostbyname", {Value(c.name), ip}), c.result);
        EXPECT_EQ(Text(ip), c.ip);
    }
    const struct {
        const char* ip;
        int normalized;
        const char* normal;
        int version;
    } addresses[] = {{"192.168.001.010", 1, "192.168.1.10", 4},
                     {"0:0:0:0:0:0:0:1", 1, "::1", 6},
                     {"example.org", 0, "", 0}};
    for (const auto& c : addresses) {
        Variable* normal = Value("old");
        EXPECT_EQ(CallInteger("zirk_ip_normalize", {Value(c.ip), normal}), c.normalized);
        EXPECT_EQ(Text(normal), c.normal);
        EXPECT_EQ(CallInteger("zirk_ip_version", {Value(c.ip)}), c.version);
    }
}

TEST_F(SystemMisc, TernaryAndDecimalFigures) {
    Variable* array = Array({"a", "b"});
    OwnedVariable chosen = Call("ternary", {Value("1"), array, Value("no")});
    EXPECT_EQ(chosen->AggregateType(), Variable::kArray);
    // The chosen branch is returned as the array itself, with 1-based elements, so element 2 is
    // "b".
    EXPECT_EQ(Text(Element(chosen.get(), 2)), "b");
    EXPECT_EQ(CallText("ternary", {Value(""), array, Value("no")}), "no");
    const struct {
        const char* value;
        int precision;
        int scale;
    } cases[] = {{"12.345", 5, 3}, {"7", 1, 0}, {"abc", -1, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(CallInteger("zirk_decimal_precision", {Value(c.value)}), c.precision) << c.value;
        EXPECT_EQ(CallInteger("zirk_decimal_scale", {Value(c.value)}), c.scale) << c.value;
    }
}

TEST_F(SystemMisc, MysqlClientVersionComesFromTheRegisteredLibrary) {
    EXPECT_EQ(CallText("mysql_get_client_info", {}), "");
    program_->RegisterSystemLibrary("MYSQLCLIENT", ZKB_OTHER_SHARED_LIBRARY);
    // Registering a library under MYSQLCLIENT that is not a client library still gives "".
    EXPECT_EQ(CallText("mysql_get_client_info", {}), "");
#ifdef ZKB_MARIADB_SHARED_LIBRARY
    // A separate program takes the MariaDB library, so the registration made on program_ plays no
    // part.
    TestProgram* program = host_.StartProgram();
    program->RegisterSystemLibrary("MYSQLCLIENT", ZKB_MARIADB_SHARED_LIBRARY);
    OwnedVariable version(host_.Call(program, "mysql_get_client_info", {}));
    std::string text = Text(version.get());
    ASSERT_FALSE(text.empty());
    // The char is cast to unsigned char before isdigit, because passing a negative char value to
    // isdigit is undefined.
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[0]))) << text;
#endif
}

}  // namespace
