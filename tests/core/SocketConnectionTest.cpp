// Writing into a socket connection, a buffered network stream over it, and a
// peer that has gone away: the write fails with a text instead of ending the
// process.
#include <gtest/gtest.h>

#include <string>

#include "core/NetworkOutput.h"
#include "core/NullOutput.h"
#include "core/SocketConnection.h"
#include "platform/Sockets.h"

namespace {

class SocketPairTest : public testing::Test {
   protected:
    void SetUp() override { ASSERT_TRUE(platform::SocketPair(sockets_)); }
    void TearDown() override {
        if (sockets_[0] >= 0) platform::CloseSocket(sockets_[0]);
        if (sockets_[1] >= 0) platform::CloseSocket(sockets_[1]);
    }
    // Reads what the peer end received so far (the data is small).
    std::string Received(int expected) {
        std::string text;
        char block[256];
        while (static_cast<int>(text.size()) < expected) {
            int n = platform::ReceiveSome(sockets_[1], block, sizeof block);
            if (n <= 0) break;
            text.append(block, n);
        }
        return text;
    }
    int sockets_[2] = {-1, -1};
};

TEST_F(SocketPairTest, WritesEveryByte) {
    SocketConnection connection(nullptr, sockets_[0]);
    EXPECT_EQ(5, connection.Write("hello", 5, 1));
    EXPECT_EQ("hello", Received(5));
    EXPECT_STREQ("", connection.Error().Text());
}

TEST_F(SocketPairTest, ClosedPeerGivesAWriteErrorNotASignal) {
    platform::CloseSocket(sockets_[1]);
    sockets_[1] = -1;
    SocketConnection connection(nullptr, sockets_[0]);
    EXPECT_EQ(-1, connection.Write("hello", 5, 1));
    EXPECT_STREQ("Write Error: Broken pipe", connection.Error().Text());
}

TEST_F(SocketPairTest, FullSocketTimesOut) {
    SocketConnection connection(nullptr, sockets_[0]);
    std::string block(1 << 20, 'x');  // more than the socket buffers hold
    EXPECT_EQ(-1, connection.Write(block.data(), static_cast<int>(block.size()), 1));
    EXPECT_STREQ("Write Timeout", connection.Error().Text());
}

TEST_F(SocketPairTest, NetworkOutputBuffersAndFlushesOnDestruction) {
    SocketConnection connection(nullptr, sockets_[0]);
    NullOutput owner(nullptr);
    {
        NetworkOutput output(&owner, &connection, 4, 1);
        output.Write("abcdef", 6);  // one buffer goes out at once
        EXPECT_EQ("abcd", Received(4));
        EXPECT_EQ(2, output.WriteDirect("zz", 2));  // to the owner, not the socket
        output.Write("g", 1);
    }
    EXPECT_EQ("efg", Received(3));
}

TEST_F(SocketPairTest, NetworkOutputReportsTheConnectionError) {
    platform::CloseSocket(sockets_[1]);
    sockets_[1] = -1;
    SocketConnection connection(nullptr, sockets_[0]);
    NullOutput owner(nullptr);
    NetworkOutput output(&owner, &connection, 16, 1);
    output.Write("data", 4);
    EXPECT_LT(output.Flush(), 0);
    EXPECT_STREQ("Write Error: Broken pipe", output.ConnectionError().Text());
}

}  // namespace
