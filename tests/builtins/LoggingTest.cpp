// ZKBLogging: the keyword tables, the event of a priority, and the four rows writing to a
// system-log socket of the test's own (ZIRK_SYSLOG_SOCKET).
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "builtins/ZKBLogging/LoggingEvent.h"
#include "builtins/ZKBLogging/LoggingKeywords.h"
#include "platform/DatagramSocket.h"
#include "platform/Sockets.h"
#include "platform/WinEventLog.h"
#include "tests/builtins/LibraryFixture.h"
#include "tests/support/SocketName.h"
#include "tests/support/TempDir.h"

namespace {

TEST(LoggingKeywords, FindEveryWordWithItsValueAndNothingElse) {
    // Each table with the words its lookup must find and their values. Any text not listed must
    // give 0.
    const struct {
        const LoggingKeywordTable* table;
        std::vector<std::pair<std::string, int>> words;
    } tables[] = {
        {&kPriorityTable,
         {{"emerg", 1},
          {"alert", 2},
          {"crit", 3},
          {"err", 4},
          {"warning", 5},
          {"notice", 6},
          {"info", 7},
          {"debug", 8}}},
        {&kFacilityTable,
         {{"user", 1},
          {"local0", 2},
          {"local1", 3},
          {"local2", 4},
          {"local3", 5},
          {"local4", 6},
          {"local5", 7},
          {"local6", 8},
          {"local7", 9}}},
        {&kOptionTable,
         {{"pid", 1}, {"cons", 2}, {"odelay", 4}, {"ndelay", 8}, {"nowait", 16}, {"perror", 32}}},
    };
    // Every word of every table, each with a byte more, a byte less, a byte changed; and every
    // text of up to three letters.
    std::vector<std::string> candidates = {"",      "error", "warn",   "emergency", "local8",
                                           "local", "kern",  "daemon", "ndelay\0",  "user "};
    // Adds every text of one to three letters or digits: 36 + 1296 + 46656 = 47988 candidates.
    // This includes each three-letter word, such as err and pid, and its short near misses.
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (char a : alphabet) {
        candidates.push_back(std::string(1, a));
        for (char b : alphabet) {
            candidates.push_back(std::string{a, b});
            for (char c : alphabet) candidates.push_back(std::string{a, b, c});
        }
    }
    // Near misses for each word: one byte appended, the first byte dropped and the last byte
    // replaced by #. For example, "err" gives "errx", "rr" and "er#".
    for (const auto& t : tables) {
        for (const auto& [word, value] : t.words) {
            candidates.push_back(word + "x");
            candidates.push_back(word.substr(1));
            candidates.push_back(word.substr(0, word.size() - 1) + "#");
        }
    }
    for (const auto& t : tables) {
        // The table's row_count must equal the number of listed words.
        ASSERT_EQ(t.table->row_count, static_cast<int>(t.words.size()));
        for (const auto& [word, value] : t.words) {
            // The lookup ignores case, so the upper-case form must give the same value.
            std::string upper = word;
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_EQ(LoggingKeywordValue(*t.table, word.data(), static_cast<int>(word.size())),
                      value)
                << word;
            EXPECT_EQ(LoggingKeywordValue(*t.table, upper.data(), static_cast<int>(upper.size())),
                      value)
                << upper;
        }
        // No candidate has an upper-case letter, so a plain byte comparison with the listed words
        // gives the expected value. The trailing blank of "user " must therefore miss.
        for (const std::string& candidate : candidates) {
            int expected = 0;
            for (const auto& [word, value] : t.words) {
                if (word == candidate) expected = value;
            }
            EXPECT_EQ(
                LoggingKeywordValue(*t.table, candidate.data(), static_cast<int>(candidate.size())),
                expected)
                << candidate;
        }
    }
}

// Going by these cases, priorities 0 to 4 give an error event, 5 a warning, 6 information, and 7
// and 8 success. Priority 0 gives the same result as 1. The facility sits from bit 16 up, as 9u *
// 65536u in the priority 6 row spells out.
TEST(LoggingEvent, TypeAndIdentifierFollowThePriority) {
    const struct {
        int priority;
        int facility;
        WORD type;
        DWORD identifier;
    } cases[] = {
        {1, 1, EVENTLOG_ERROR_TYPE, 0x00010001u},
        {4, 2, EVENTLOG_ERROR_TYPE, 0x00020001u},
        {0, 1, EVENTLOG_ERROR_TYPE, 0x00010001u},
        {5, 1, EVENTLOG_WARNING_TYPE, 0x80010003u},
        {6, 9, EVENTLOG_INFORMATION_TYPE, 3u * (1u << 30) + 9u * 65536u + 4u},
        {7, 1, EVENTLOG_SUCCESS, 0x40010002u},
        {8, 5, EVENTLOG_SUCCESS, 0x40050002u},
    };
    for (const auto& c : cases) {
        LoggingEvent event = EventForPriority(c.priority, c.facility);
        EXPECT_EQ(event.type, c.type) << c.priority;
        EXPECT_EQ(event.identifier, c.identifier) << c.priority;
    }
}

class LoggingTest : public LibraryFixture {
   protected:
    LoggingTest() : LibraryFixture(ZKB_LOGGING_LIBRARY) {}
    // The variable is set and the receiving socket bound before the base SetUp loads the library,
    // so every call in the test uses the test's own socket. The old value is saved for TearDown.
    void SetUp() override {
        socket_path_ = log_name_.Path();
        const char* saved = std::getenv("ZIRK_SYSLOG_SOCKET");
        if (saved) saved_socket_ = saved;
        setenv("ZIRK_SYSLOG_SOCKET", socket_path_.c_str(), 1);
        receiver_ = platform::BindDatagramSocket(socket_path_.c_str());
        ASSERT_GE(receiver_, 0);
        LibraryFixture::SetUp();
        // server_software becomes the record's tag. The expected records show its blanks and
        // brackets turned into underscores: Lanthor_5__test_.
        program_->SetVariable('s', "server_software", "Lanthor 5 [test]");
    }
    // Restores the variable as it was before the test, or removes it if it was unset.
    void TearDown() override {
        if (receiver_ >= 0) platform::CloseSocket(receiver_);
        if (saved_socket_) {
            setenv("ZIRK_SYSLOG_SOCKET", saved_socket_->c_str(), 1);
        } else {
            unsetenv("ZIRK_SYSLOG_SOCKET");
        }
    }

    int Open(const std::string& ident, const std::string& options, const std::string& facility) {
        return CallInteger("zirk_openlog", {Text(ident), Text(options), Text(facility)});
    }
    int Write(const std::string& priority, const std::string& message) {
        return CallInteger("zirk_writelog", {Text(priority), Text(message)});
    }
    // The next record as "<PRI> TAG: rest" without time stamp and process id; "" when none came.
    std::string Received() {
        char buffer[9000];
        // Waits a bounded time for one datagram; a negative length means none came, which is
        // reported as "".
        int length = platform::ReceiveDatagram(receiver_, buffer, sizeof buffer, 200);
        if (length < 0) return "";
        std::string record(buffer, static_cast<size_t>(length));
        // priority_end is the '>' that closes <PRI>; the 15-byte stamp follows it directly.
        size_t priority_end = record.find('>');
        // "<PRI>Mmm dd hh:mm:ss TAG[pid]: ..."; the stamp is 15 bytes.
        std::string stamp = record.substr(priority_end + 1, 15);
        EXPECT_EQ(stamp.size(), 15u);
        // Index 6 is the blank between the day and the time in "Mmm dd hh:mm:ss", a quick check
        // that the stamp is where it is expected.
        EXPECT_EQ(stamp[2 + 1 + 3], ' ') << record;
        // Skips the stamp and the blank after it.
        std::string rest = record.substr(priority_end + 1 + 16);
        // The tag has no '[' of its own, so the first '[' opens the process id and the first "]: "
        // closes it. The message after it may hold further brackets, such as [id=...].
        size_t pid = rest.find('[');
        size_t colon = rest.find("]: ");
        if (pid == std::string::npos || colon == std::string::npos) return "malformed: " + record;
        // "<155>Mmm dd hh:mm:ss Lanthor_5__test_[pid]: [id=327681] myapp: disk full" becomes
        // "<155> Lanthor_5__test_: [id=327681] myapp: disk full".
        return record.substr(0, priority_end + 1) + " " + rest.substr(0, pid) + ": " +
               rest.substr(colon + 3);
    }

    TempDir directory_;
    // directory_ is declared before log_name_, so the temporary directory exists when the socket
    // name is built inside it.
    SocketName log_name_{directory_.Path(), "log"};
    std::string socket_path_;
    std::optional<std::string> saved_socket_;
    int receiver_ = -1;
};

TEST_F(LoggingTest, WritesRecordsWithSeverityAndFacility) {
    // "LOCAL3" in upper case still opens the syslog facility local3, which is 19, so 19 × 8 = 152
    // is the base of each PRI below.
    ASSERT_EQ(Open("myapp", "pid, cons", "LOCAL3"), 1);
    const struct {
        const char* priority;
        const char* message;
        const char* record;
    } cases[] = {
        {"err", "disk full", "<155> Lanthor_5__test_: [id=327681] myapp: disk full"},
        {"local7, notice", "n", "<189> Lanthor_5__test_: [id=3221815300] myapp: n"},
        {"warning", "w", "<156> Lanthor_5__test_: [id=2147811331] myapp: w"},
        {"debug", "%s %n\nline", "<159> Lanthor_5__test_: [id=1074069506] myapp: %s %n\nline"},
        {"emerg crit,alert", "a", "<153> Lanthor_5__test_: [id=327681] myapp: a"},  // alert
        {"user bogus info", "u", "<14> Lanthor_5__test_: [id=1073807362] myapp: u"},
        {"local0,local1 info", "l",
         "<142> Lanthor_5__test_: [id=1073938434] myapp: l"},  // the last facility
    };
    // err adds severity 3, giving <155>. A facility word in the priority overrides the opened
    // facility: "local7, notice" is 23 × 8 + 5 = 189. With several priority words the last counts,
    // so "emerg crit,alert" is alert and gives 153. With several facilities the last counts too:
    // "local0,local1 info" is 17 × 8 + 6 = 142. Unknown words are skipped, and the message passes
    // through unformatted. The identifier 327681 is 5 × 65536 + 1, with local3's table value 5 in
    // the high part.
    for (const auto& c : cases) {
        EXPECT_EQ(Write(c.priority, c.message), 1) << c.priority;
        EXPECT_EQ(Received(), c.record) << c.priority;
    }
}

// Each priority keeps its own syslog severity, the event identifier travels in the record.
TEST_F(LoggingTest, EveryPriorityKeepsItsSeverity) {
    // Facility user is syslog 1, so PRI is 8 plus a severity from 0 to 7. The four priorities up
    // to err share the identifier 65537 = 1 × 65536 + 1, while warning, notice, and info with
    // debug get others.
    ASSERT_EQ(Open("p", "", "user"), 1);
    const struct {
        const char* priority;
        const char* record;
    } cases[] = {
        {"emerg", "<8> Lanthor_5__test_: [id=65537] p: m"},
        {"alert", "<9> Lanthor_5__test_: [id=65537] p: m"},
        {"crit", "<10> Lanthor_5__test_: [id=65537] p: m"},
        {"err", "<11> Lanthor_5__test_: [id=65537] p: m"},
        {"warning", "<12> Lanthor_5__test_: [id=2147549187] p: m"},
        {"notice", "<13> Lanthor_5__test_: [id=3221291012] p: m"},
        {"info", "<14> Lanthor_5__test_: [id=1073807362] p: m"},
        {"debug", "<15> Lanthor_5__test_: [id=1073807362] p: m"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Write(c.priority, "m"), 1) << c.priority;
        EXPECT_EQ(Received(), c.record) << c.priority;
    }
}

TEST_F(LoggingTest, UnknownFacilityMeansUserAndTheSourceNameHasADefault) {
    // An empty server_software makes the tag fall back to ZirkScript.
    program_->SetVariable('s', "server_software", "");
    // An unknown facility opens as user, so info gives 1 × 8 + 6 = 14. A facility word at write
    // time still applies: local0 info gives 16 × 8 + 6 = 134.
    ASSERT_EQ(Open("app", "", "nonsense"), 1);
    EXPECT_EQ(Write("info", "x"), 1);
    EXPECT_EQ(Received(), "<14> ZirkScript: [id=1073807362] app: x");
    EXPECT_EQ(Write("local0 info", "y"), 1);
    EXPECT_EQ(Received(), "<134> ZirkScript: [id=1073872898] app: y");
    // The facility is taken whole: a blank makes it unknown.
    ASSERT_EQ(Open("app", "", " local1"), 1);
    EXPECT_EQ(Write("info", "z"), 1);
    EXPECT_EQ(Received(), "<14> ZirkScript: [id=1073807362] app: z");
}

TEST_F(LoggingTest, MaskLetsThroughOnlyTheNamedPriorities) {
    EXPECT_EQ(CallInteger("zirk_setlogmask", {Text("err")}), 0);  // no log yet
    ASSERT_EQ(Open("m", "", "user"), 1);
    // With a log open the mask call returns 1. Only err and warning pass, so notice is dropped
    // even though the write reports 1.
    EXPECT_EQ(CallInteger("zirk_setlogmask", {Text("err, warning")}), 1);
    EXPECT_EQ(Write("notice", "masked"), 1);
    EXPECT_EQ(Write("warning", "w"), 1);
    EXPECT_EQ(Write("err", "e"), 1);
    EXPECT_EQ(Received(), "<12> Lanthor_5__test_: [id=2147549187] m: w");
    EXPECT_EQ(Received(), "<11> Lanthor_5__test_: [id=65537] m: e");
    // Nothing is left over: the masked notice was never sent.
    EXPECT_EQ(Received(), "");
    // No priority word: priority 0, never written, and still 1.
    EXPECT_EQ(
        CallInteger("zirk_setlogmask", {Text("emerg,alert,crit,err,warning,notice,info,debug")}),
        1);
    EXPECT_EQ(Write("local7", "none"), 1);
    EXPECT_EQ(Write("", "none"), 1);
    EXPECT_EQ(Received(), "");
    // An empty mask writes nothing.
    EXPECT_EQ(CallInteger("zirk_setlogmask", {Text("bogus")}), 1);
    EXPECT_EQ(Write("err", "none"), 1);
    EXPECT_EQ(Received(), "");
}

TEST_F(LoggingTest, OpenCloseAndReopen) {
    // Writing or closing with no log open both give 0.
    EXPECT_EQ(Write("err", "before"), 0);
    EXPECT_EQ(CallInteger("zirk_closelog", {}), 0);
    ASSERT_EQ(Open("first", "", ""), 1);
    EXPECT_EQ(CallInteger("zirk_setlogmask", {Text("err")}), 1);
    // A second open closes the first source and resets the mask.
    ASSERT_EQ(Open("second", "", ""), 1);
    EXPECT_EQ(Write("info", "again"), 1);
    EXPECT_EQ(Received(), "<14> Lanthor_5__test_: [id=1073807362] second: again");
    // Close gives 1 only while a log is open. A second close gives 0, and so do a write and
    // setlogmask after it.
    EXPECT_EQ(CallInteger("zirk_closelog", {}), 1);
    EXPECT_EQ(CallInteger("zirk_closelog", {}), 0);
    EXPECT_EQ(Write("err", "after"), 0);
    EXPECT_EQ(CallInteger("zirk_setlogmask", {Text("err")}), 0);
    EXPECT_EQ(Received(), "");
    ASSERT_EQ(Open("third", "", ""), 1);
    EXPECT_EQ(Write("err", "back"), 1);
    EXPECT_EQ(Received(), "<11> Lanthor_5__test_: [id=65537] third: back");
    // The program's end closes the source still open.
    host_.EndProgram(program_);
    program_ = nullptr;
}

TEST_F(LoggingTest, UnreachableSystemLogGivesZero) {
    // With the receiver closed nothing is bound at the path, so open gives 0 and the write has no
    // log to use.
    platform::CloseSocket(receiver_);
    receiver_ = -1;
    ASSERT_EQ(Open("app", "", ""), 0);  // nothing listens on the path any more
    EXPECT_EQ(Write("err", "x"), 0);
    SocketName missing(directory_.Path(), "missing");
    // A path never bound fails the same way. closelog then gives 0, since no log was opened.
    setenv("ZIRK_SYSLOG_SOCKET", missing.Path().c_str(), 1);
    EXPECT_EQ(Open("app", "", ""), 0);
    EXPECT_EQ(CallInteger("zirk_closelog", {}), 0);
}

TEST_F(LoggingTest, ReportFailsWhenTheSystemLogGoesAway) {
    ASSERT_EQ(Open("app", "", ""), 1);
    // Closing the receiver after a successful open makes the next write give 0 while the log stays
    // open.
    platform::CloseSocket(receiver_);
    receiver_ = -1;
    EXPECT_EQ(Write("err", "lost"), 0);
    // A restarted system log is found again.
    receiver_ = platform::BindDatagramSocket(socket_path_.c_str());
    ASSERT_GE(receiver_, 0);
    EXPECT_EQ(Write("err", "found"), 1);
    EXPECT_EQ(Received(), "<11> Lanthor_5__test_: [id=65537] app: found");
}

}  // namespace
