// wget and wdownload over the test host's stand-in HTTP replies: the status as the result, the
// body in the file whatever the status, and the progress callback that may stop the transfer.
#include <string>
#include <vector>

#include "tests/builtins/BuiltinFixture.h"

namespace {

constexpr char kUrl[] = "http://example.org/file";

class Download : public BuiltinFixture {
   protected:
    Download() : BuiltinFixture(ZKB_ARCHIVE_LIBRARY) {}

    void SetUp() override {
        BuiltinFixture::SetUp();
        // progress(size, total, data): records its arguments; stops once size reaches data.
        program_->DefineFunction(
            "progress", [this](TestProgram&, const std::vector<Variable*>& a, Variable* result) {
                reports_.push_back(Text(a[0]) + "/" + Text(a[1]));
                result->SetValueInteger(a[0]->ValueInteger() < a[2]->ValueInteger() ? 1 : 0);
                return true;
            });
    }

    std::vector<std::string> reports_;
};

TEST_F(Download, TheStatusIsTheResultAndTheBodyIsKept) {
    std::string body(20000, 'b');
    program_->SetHttpReply(kUrl, {200, body, -1});
    program_->SetHttpReply("http://example.org/gone", {404, "missing", -1});
    const struct {
        const char* url;
        const char* path;
        int status;
        std::string content;  // "-" when no file is made
    } cases[] = {
        {kUrl, "got.bin", 200, body},
        {"http://example.org/gone", "gone.html", 404, "missing"},
        {"http://example.org/nothing", "none.bin", -1, "-"},
        {kUrl, "no/such/dir/file", -1, "-"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallInteger("wget", {Value(c.url), Value(c.path), Value("data")}), c.status)
            << c.url;
        if (c.content == "-") {
            EXPECT_FALSE(TempDir::Exists(data_ / c.path)) << c.path;
        } else {
            EXPECT_EQ(TempDir::Read(data_ / c.path), c.content) << c.path;
        }
    }
    ASSERT_FALSE(program_->HttpRequests().empty());
    EXPECT_EQ(program_->HttpRequests()[0].method, "GET");
    EXPECT_EQ(program_->HttpRequests()[0].version, 1.1);
    EXPECT_EQ(program_->timeout_resets, 0);
    EXPECT_EQ(program_->OpenFiles(), 0);
}

TEST_F(Download, ProgressIsReportedAfterEveryPiece) {
    program_->SetHttpReply(kUrl, {200, std::string(20000, 'x'), 12345});
    EXPECT_EQ(CallInteger("wdownload", {Value(kUrl), Value("all.bin"), Value("script"),
                                        Value("progress"), Value(1000000)}),
              200);
    EXPECT_EQ(reports_, (std::vector<std::string>{"8192/12345", "16384/12345", "20000/12345"}));
    EXPECT_EQ(TempDir::Read(scripts_ / "all.bin").size(), 20000u);
    EXPECT_EQ(program_->timeout_resets, 4);  // before each report and once at the end
}

// A total of 2 GiB or more reaches the callback as the largest 32-bit integer, never negative.
TEST_F(Download, ProgressSizesBeyondTheIntegerRangeSaturate) {
    for (int64_t total : {int64_t{2147483648}, int64_t{3221225472}, int64_t{5368709120}}) {
        reports_.clear();
        program_->SetHttpReply(kUrl, {200, "abc", total});
        EXPECT_EQ(CallInteger("wdownload", {Value(kUrl), Value("big.bin"), Value("data"),
                                            Value("progress"), Value(1000000)}),
                  200);
        EXPECT_EQ(reports_, (std::vector<std::string>{"3/2147483647"})) << total;
    }
}

TEST_F(Download, TheCallbackCanStopTheTransfer) {
    program_->SetHttpReply(kUrl, {200, std::string(20000, 'x'), -1});
    const struct {
        const char* callback;
        size_t written;
        int resets;
    } cases[] = {
        {"progress", 8192, 2},   // answers 0 once 8192 >= 1
        {"undefined", 8192, 2},  // a failing call stops too
        {"", 20000, 1},          // no callback: like wget, with the final reset
    };
    for (const auto& c : cases) {
        program_->timeout_resets = 0;
        EXPECT_EQ(CallInteger("wdownload", {Value(kUrl), Value("part.bin"), Value("data"),
                                            Value(c.callback), Value(1)}),
                  200)
            << c.callback;
        EXPECT_EQ(TempDir::Read(data_ / "part.bin").size(), c.written) << c.callback;
        EXPECT_EQ(program_->timeout_resets, c.resets) << c.callback;
    }
    program_->timeout_resets = 0;
    EXPECT_EQ(CallInteger("wdownload", {Value("http://example.org/nothing"), Value("x"),
                                        Value("data"), Value("progress"), Value(1)}),
              -1);
    EXPECT_EQ(program_->timeout_resets, 1);
}

}  // namespace
