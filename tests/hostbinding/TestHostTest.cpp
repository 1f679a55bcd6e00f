// The test host's own rules, which the builtin libraries rely on: persistent values and their
// destructors, the type codes, variables' bytes, one heap, files inside the program's storage,
// and the engine services it stands in for.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hostbinding/HostProvider.h"
#include "platform/Sockets.h"
#include "tests/hostbinding/HostRules.h"
#include "tests/hostbinding/LocalPeers.h"
#include "tests/hostbinding/TestHost.h"
#include "tests/support/TempDir.h"
#include "values/AggregateKey.h"
#include "values/Variable.h"

namespace {

zkProgram Handle(TestProgram* program) { return reinterpret_cast<zkProgram>(program); }
zkVariable Handle(Variable* variable) { return reinterpret_cast<zkVariable>(variable); }

// The value is copied by its length, so embedded NULs survive.
std::string Text(Variable* variable) {
    const String& text = variable->Value();
    return std::string(text.Text(), static_cast<size_t>(text.Length()));
}

// Destructors of persistent values record the value (a text) they were given.
std::vector<std::string> destroyed;
// The value is read as NUL-terminated text, so only C strings may be registered with this
// destructor.
void RecordDestroyed(zkProgram, void* value) {
    destroyed.push_back(static_cast<const char*>(value));
}

class TestHostTest : public ::testing::Test {
   protected:
    void SetUp() override {
        destroyed.clear();
        // The "site" directory makes the script storage list exactly ".", "..", and "site".
        std::filesystem::create_directory(scripts_.Path() + "/site");
        program_ = host_.StartProgram(scripts_.Path(), data_.Path());
    }
    zkProgram program() { return Handle(program_); }

    // Members are destroyed in reverse order, so host_ goes before the directories it uses.
    TempDir scripts_;
    TempDir data_;
    TestHost host_;
    TestProgram* program_ = nullptr;
};

TEST_F(TestHostTest, PersistentDestructorsRunOnReplaceClearAndProgramEnd) {
    // The arrays are static, so their pointers are still valid when EndProgram runs the
    // destructors after the test body.
    static char a[] = "a", b[] = "b", c[] = "c", d[] = "d", l[] = "l";
    zkProgram_Register_Persistent(program(), "k1", 2, a, RecordDestroyed);
    zkProgram_Register_Persistent(program(), "k1", 2, b, RecordDestroyed);   // replaces a
    // A -1 length names the same key as "k1" with length 2. Registering the value already held
    // runs no destructor.
    zkProgram_Register_Persistent(program(), "k1", -1, b, RecordDestroyed);  // same value: kept
    zkProgram_Register_Persistent(program(), "k2", 2, c, RecordDestroyed);
    zkProgram_Register_Persistent(program(), "k3", 2, d, RecordDestroyed);
    zkProgram_Register_Persistent(program(), "k3", 2, nullptr, nullptr);  // clears, runs d's
    // The local store has its own k1, which leaves b in the shared store untouched.
    zkProgram_Register_Local_Persistent(program(), "k1", 2, l, RecordDestroyed);
    EXPECT_EQ(destroyed, (std::vector<std::string>{"a", "d"}));
    EXPECT_EQ(zkProgram_Lookup_Persistent(program(), "k1", 2), b);
    EXPECT_EQ(zkProgram_Lookup_Persistent(program(), "k3", 2), nullptr);
    EXPECT_EQ(zkProgram_Lookup_Local_Persistent(program(), "k1", 2), l);
    EXPECT_EQ(zkProgram_Lookup_Local_Persistent(program(), "k2", 2), nullptr);
    host_.EndProgram(program_);
    // At the end: the local store, then the other, newest first.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"a", "d", "l", "c", "b"}));
}

TEST_F(TestHostTest, TypeCodesAreTheHostsNumbering) {
    Variable none;
    Variable integer("", 0, int32_t{5});
    Variable text("", 0, "x", 1);
    Variable array;
    array.MakeAggregate(Variable::kArray);
    Variable structure;
    structure.MakeAggregate(Variable::kStructure);
    Variable decimal;
    // Setting a double makes type 2, whose text is "2.5".
    zkVariable_SetValue_Double(Handle(&decimal), 2.5);
    const struct {
        Variable* variable;
        int type;
        int aggregate;
    } cases[] = {{&none, 0, 0}, {&integer, 1, 0},   {&decimal, 2, 0},
                 {&text, 3, 0}, {&structure, 4, 2}, {&array, 5, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(zkVariable_Type(Handle(c.variable)), c.type) << c.type;
        EXPECT_EQ(zkVariable_Aggregate_Type(Handle(c.variable)), c.aggregate) << c.type;
    }
    EXPECT_EQ(zkVariable_Value_Double(Handle(&decimal)), 2.5);
    EXPECT_EQ(Text(&decimal), "2.5");
}

TEST_F(TestHostTest, ValueGivesTheVariablesOwnBytesAndValueNSACopy) {
    Variable variable("", 0, "abc", 3);
    int length = 0;
    // zkVariable_Value gives the variable's own NUL-terminated bytes, so writing through them
    // changes the variable. zkVariable_Value_NS gives a separate block that the caller frees.
    char* bytes = zkVariable_Value(Handle(&variable), &length);
    ASSERT_EQ(length, 3);
    EXPECT_EQ(bytes[3], '\0');
    bytes[0] = 'X';
    EXPECT_EQ(Text(&variable), "Xbc");
    char* copy = zkVariable_Value_NS(Handle(&variable), nullptr);
    EXPECT_STREQ(copy, "Xbc");
    EXPECT_NE(copy, bytes);
    zkProgram_Free(nullptr, copy);
}

TEST_F(TestHostTest, AggregateListNamesItemsByTheirKeys) {
    Variable array;
    Variable structure;
    // Elements are set in the order 3 then 1; the list and the text still come back in index
    // order.
    for (int index : {3, 1}) {
        Variable* item = new Variable("", 0, index * 10);
        zkVariable_Set_Array_Element(index, Handle(item), Handle(&array));
        // Each item is freed right after it is set, yet its value stays in the aggregate, as the
        // "10,30" text shows.
        zkVariable_Free(Handle(item));
    }
    for (const char* name : {"Zeta", "alpha"}) {
        Variable* item = new Variable("", 0, name, -1);
        zkVariable_Set_Struct_Member(name, -1, Handle(item), Handle(&structure));
        zkVariable_Free(Handle(item));
    }
    const struct {
        Variable* aggregate;
        std::vector<std::string> names;
    } cases[] = {{&array, {"1", "3"}}, {&structure, {"alpha", "Zeta"}}};
    for (const auto& c : cases) {
        zkVariableList list = zkVariableList_Allocate();
        EXPECT_EQ(zkVariable_Aggregate_List(Handle(c.aggregate), list), 2);
        std::vector<std::string> names;
        for (zkVariable v = zkVariableList_First(list); v; v = zkVariableList_Next(list)) {
            names.push_back(zkVariable_Name(v, nullptr));
        }
        EXPECT_EQ(names, c.names);
        zkVariableList_Free(list);  // the aggregate keeps its elements
    }
    EXPECT_EQ(Text(&array), "10,30");
}

TEST_F(TestHostTest, CompareOrdersNumbersAsNumbersAndTextsAsBytes) {
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {{"10", "9", 1},    {"2.50", "2.5", 0}, {"-1", "0", -1}, {"abc", "abd", -1},
                 {"ab", "abc", -1}, {"b", "10", 1},     {"", "", 0}};
    for (const auto& c : cases) {
        Variable a("", 0, c.a, -1);
        Variable b("", 0, c.b, -1);
        int order = zkProgram_Compare(program(), Handle(&a), Handle(&b));
        // Only the sign of the result is checked.
        EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " " << c.b;
    }
}

TEST_F(TestHostTest, OneHeapWithTheLibraries) {
    // Program memory is taken over by the value model, which frees it as array new.
    auto* block = static_cast<char*>(zkProgram_Allocate(nullptr, 6));
    std::memcpy(block, "hello", 6);
    Variable variable;
    // Nocopy takes over the block with length 5 and size 6, including the NUL.
    zkVariable_SetValue_Nocopy(Handle(&variable), block, 5, 6);
    EXPECT_EQ(Text(&variable), "hello");
    // And a block a library makes with new[] can be freed by the host.
    zkProgram_Free(program(), new char[4]);
    zkProgram_Free(program(), nullptr);
}

TEST_F(TestHostTest, FilesStayInsideTheProgramsStorage) {
    const char kName[] = "note.txt";
    zkFile file = zkFile_Open(program(), kHostLocationData, kName, -1, 0x0E);
    ASSERT_NE(file, nullptr) << zkFile_Error(program(), nullptr, nullptr);
    EXPECT_EQ(zkFile_Write(file, "hello", 5), 5);
    zkFile_Close(file);
    // 8 is the length of "note.txt".
    EXPECT_EQ(zkFile_Size(program(), kHostLocationData, kName, 8), 5);
    EXPECT_EQ(zkFile_Exists(program(), kHostLocationData, kName, 8), 1);
    EXPECT_EQ(zkFile_Exists(program(), kHostLocationScript, kName, 8), 0);
    EXPECT_TRUE(std::filesystem::exists(data_.Path() + "/note.txt"));

    zkVariableList list = zkVariableList_Allocate();
    // The script storage holds only the "site" directory made in SetUp, plus "." and "..".
    EXPECT_EQ(zkDirectory_Listing(program(), kHostLocationScript, "", 0, list), 3);
    std::set<std::string> names;
    for (zkVariable v = zkVariableList_First(list); v; v = zkVariableList_Next(list)) {
        names.insert(zkVariable_Value(v, nullptr));
    }
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "site"}));
    zkVariableList_Free(list);

    // Paths that leave the storage, unknown locations and embedded NULs fail with a reason; an
    // unknown location also breaks a host rule.
    HostRules::Capture capture;
    const struct {
        int location;
        const char* path;
        int length;
    } refused[] = {{kHostLocationData, "../escape", -1},
                   {kHostLocationData, "/etc/passwd", -1},
                   {0, "note.txt", -1},
                   {kHostLocationData, "note.txt\0x", 10}};
    for (const auto& r : refused) {
        EXPECT_EQ(zkFile_Open(program(), r.location, r.path, r.length, 1), nullptr) << r.path;
        EXPECT_NE(zkFile_Error(program(), nullptr, nullptr), nullptr) << r.path;
    }
    // Of the four refusals, only the location 0 case is reported as a broken rule.
    EXPECT_EQ(capture.Reports(),
              std::vector<std::string>{"host rule broken outside any builtin call in zkFile_Open: "
                                       "file location 0 is neither the script (1) nor the data "
                                       "(2) storage"});
    // None of the refused opens leaves a file open.
    EXPECT_EQ(program_->OpenFiles(), 0);
}

TEST_F(TestHostTest, FilesLeftOpenAreClosedWhenTheProgramEnds) {
    ASSERT_NE(zkFile_Open(program(), kHostLocationData, "open.txt", -1, 0x0E), nullptr);
    EXPECT_EQ(program_->OpenFiles(), 1);
    host_.EndProgram(program_);  // the leak checker would see the file otherwise
}

TEST_F(TestHostTest, JsonEncodesAnAggregateThatHoldsItselfWithNullWhereItRecurs) {
    Variable* array = new Variable();
    array->MakeAggregate(Variable::kArray);
    Variable* inner = new Variable();
    inner->MakeAggregate(Variable::kStructure);
    Variable one("", 0, int32_t{1});
    zkVariable_Set_Array_Element(1, Handle(&one), Handle(array));
    zkVariable_Set_Array_Element(2, Handle(inner), Handle(array));
    // inner now holds both array and itself. The encoder writes null where an aggregate recurs and
    // sorts keys, putting "me" before "up".
    inner->SetElement(AggregateKey("up", 2), array);
    inner->SetElement(AggregateKey("me", 2), inner);
    int length = 0;
    char* encoded = zkProgram_JSON_Encode(program(), Handle(array), 0, &length, nullptr);
    EXPECT_EQ(std::string(encoded, static_cast<size_t>(length)), R"([1,{"me":null,"up":null}])");
    zkProgram_Free(program(), encoded);
    // The cycle is broken by hand so that both go.
    inner->DeleteElement(AggregateKey("up", 2), false);
    inner->DeleteElement(AggregateKey("me", 2), false);
    inner->Release();
    array->Release();
}

TEST_F(TestHostTest, JsonDecodesIntoVariablesAndEncodesBack) {
    const char kText[] = R"({"b":[1,2.5,"x\u00e9",true,null],"a":{"n":-7}})";
    Variable output;
    char* error = nullptr;
    ASSERT_EQ(zkProgram_JSON_Decode(program(), kText, -1, Handle(&output), &error, 0, 0), 1);
    int length = 0;
    char* encoded = zkProgram_JSON_Encode(program(), Handle(&output), 0, &length, nullptr);
    EXPECT_EQ(std::string(encoded, static_cast<size_t>(length)),
              R"({"a":{"n":-7},"b":[1,2.5,"x\u00E9",1,null]})");
    zkProgram_Free(program(), encoded);

    const struct {
        const char* text;
        const char* message;
    } bad[] = {{"[1,", "Unexpected end of data at offset 3"},
               {"{\"a\" 1}", "Expected ':' at offset 5"},
               {"[1] x", "Unexpected data after the value at offset 4"}};
    for (const auto& b : bad) {
        Variable kept("", 0, "kept", 4);
        EXPECT_EQ(zkProgram_JSON_Decode(program(), b.text, -1, Handle(&kept), &error, 0, 0), 0);
        EXPECT_STREQ(error, b.message);
        // A failed decode leaves the output variable's value as it was.
        EXPECT_EQ(Text(&kept), "kept");
        // The error message is a block freed with zkProgram_Free.
        zkProgram_Free(program(), error);
    }
}

TEST_F(TestHostTest, AddressesAreNormalized) {
    const struct {
        const char* address;
        const char* normal;  // "" when it is no address
        int family;
    } cases[] = {{"192.168.001.010", "192.168.1.10", 4},
                 {"2001:DB8:0:0:1:0:0:1", "2001:db8::1:0:0:1", 6},
                 {"0:0:0:0:0:0:0:1", "::1", 6},
                 {"::ffff:10.0.0.1", "::ffff:10.0.0.1", 6},
                 {"1::2::3", "", 0},
                 {"256.1.1.1", "", 0},
                 {"example.org", "", 0}};
    for (const auto& c : cases) {
        char buffer[128];
        int written = zkNetwork_Normalize_IP_Address(program(), c.address, buffer, sizeof buffer);
        // The return value is the normalized text's length, so a non-address gives 0.
        EXPECT_EQ(written, static_cast<int>(std::strlen(c.normal))) << c.address;
        EXPECT_STREQ(buffer, c.normal) << c.address;
        EXPECT_EQ(zkNetwork_Is_IPv4_Address(program(), c.address), c.family == 4) << c.address;
        EXPECT_EQ(zkNetwork_Is_IPv6_Address(program(), c.address), c.family == 6) << c.address;
    }
}

TEST_F(TestHostTest, HttpRequestsAreAnsweredFromTheProgramsTable) {
    // The -1 content length makes the reported length the body's size, 7.
    program_->SetHttpReply("http://example.org/a", {404, "missing", -1});
    // Other URLs go to the network: here to a loopback port without a listener.
    std::string unanswered = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/b";
    EXPECT_EQ(
        zkNetwork_HTTP_Request(program(), "GET", unanswered.c_str(), 1.1, nullptr, nullptr, 0),
        nullptr);
    EXPECT_EQ(program_->network_error.rfind("Error connecting to 127.0.0.1 on port ", 0), 0u)
        << program_->network_error;
    zkHTTPResponse response =
        zkNetwork_HTTP_Request(program(), "GET", "http://example.org/a", 1.1, nullptr, nullptr, 0);
    ASSERT_NE(response, nullptr);
    char buffer[4];
    std::string body;
    // With a 4-byte buffer the reads give "miss", then "ing", then 0.
    for (int n; (n = zkHTTPResponse_Read(response, buffer, sizeof buffer)) > 0;)
        body.append(buffer, n);
    EXPECT_EQ(body, "missing");
    EXPECT_EQ(zkHTTPResponse_Status_Code(response), 404);
    EXPECT_EQ(zkHTTPResponse_Content_Length(response), 7);
    zkHTTPResponse_Close(response);
    // Both requests are logged, the refused network one first.
    ASSERT_EQ(program_->HttpRequests().size(), 2u);
    EXPECT_EQ(program_->HttpRequests()[1].version, 1.1);
}

TEST_F(TestHostTest, HttpRequestsToTheNetworkCarryTheBodyAndTheHeaders) {
    int port = 0;
    int listener = platform::ListenLoopback(platform::kFamilyIPv4, &port);
    ASSERT_GE(listener, 0);
    std::string received;
    // The peer reads until the blank line followed by the body "a=1", then answers 201 with a
    // two-byte body and closes.
    std::thread peer([listener, &received] {
        int socket = platform::AcceptConnection(listener, 5000);
        if (socket < 0) return;
        char buffer[4096];
        int count;
        while (received.find("\r\n\r\na=1") == std::string::npos &&
               (count = platform::ReceiveSome(socket, buffer, sizeof buffer)) > 0) {
            received.append(buffer, count);
        }
        const char reply[] = "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok";
        platform::Send(socket, reply, sizeof reply - 1);
        platform::CloseSocket(socket);
    });
    Variable body("", 0, "a=1", 3);
    Variable headers;
    headers.MakeAggregate(Variable::kStructure);
    // The lower-case "content-type" member still becomes the request's Content-Type.
    for (const char* member : {"X-First", "content-type"}) {
        Variable* value = new Variable("", 0, member[0] == 'X' ? "one" : "text/plain", -1);
        zkVariable_Set_Struct_Member(member, -1, Handle(value), Handle(&headers));
        zkVariable_Free(Handle(value));
    }
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/form";
    zkHTTPResponse response = zkNetwork_HTTP_Request(program(), "POST", url.c_str(), 1.1,
                                                     Handle(&body), Handle(&headers), 5);
    ASSERT_NE(response, nullptr) << program_->network_error;
    char buffer[8];
    // The first read gives the two body bytes "ok"; the next gives 0 at the end.
    EXPECT_EQ(zkHTTPResponse_Read(response, buffer, sizeof buffer), 2);
    EXPECT_EQ(zkHTTPResponse_Read(response, buffer, sizeof buffer), 0);
    EXPECT_EQ(zkHTTPResponse_Status_Code(response), 201);
    EXPECT_EQ(zkHTTPResponse_Content_Length(response), 2);
    zkHTTPResponse_Close(response);
    // The thread is joined before received is read, because the thread writes it.
    peer.join();
    platform::CloseSocket(listener);
    // The client writes Host, Content-Type, and Content-Length before the remaining header lines,
    // and adds Connection: close.
    EXPECT_EQ(received, "POST /form HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                            "\r\nContent-Type: text/plain\r\nContent-Length: 3\r\n"
                            "X-First: one\r\nConnection: close\r\n\r\na=1");
}

TEST_F(TestHostTest, FunctionsNoLibraryCallsStopTheProgram) {
    // A host function the test host does not support ends the process with a message naming it.
    EXPECT_DEATH(zkVariableHash_Entries(nullptr),
                 "host function zkVariableHash_Entries is not supported by the test host");
}

}  // namespace
