/*
 * Tests ThreadWord, a word each thread holds separately: it starts at 0, and one thread's writes
 * never reach another. A word built with a release function passes each nonzero value still set at
 * its thread's end to that function once; here Count records the calls in two atomics, reset
 * before every test. Also checks that the last-error code and its loader text stay per thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ThreadWord.h"
#include "platform/WinError.h"
#include "platform/WinLibrary.h"

namespace {

// Atomic because Count runs on the ending threads, not on the test thread that reads the totals.
std::atomic<std::uintptr_t> released_sum{0};
std::atomic<int> released_count{0};

void Count(void* word) {
    released_sum += reinterpret_cast<std::uintptr_t>(word);
    released_count++;
}

class ThreadWordTest : public ::testing::Test {
   protected:
    void SetUp() override {
        released_sum = 0;
        released_count = 0;
    }
};

TEST_F(ThreadWordTest, EveryThreadKeepsItsOwnWord) {
    ThreadWord word;
    EXPECT_EQ(word.Get(), 0u);
    ASSERT_TRUE(word.Set(7));
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (std::uintptr_t i = 1; i <= 8; i++) {
        threads.emplace_back([&word, &wrong, i] {
            if (word.Get() != 0) wrong++;
            for (int round = 0; round < 1000; round++) {
                word.Set(i * 100 + round);
                if (word.Get() != i * 100 + round) wrong++;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(word.Get(), 7u);
}

// A word still set when its thread ends goes back to its owner once; a word of 0 owns nothing.
// A word whose object has gone (its library unloaded) is never handed back.
TEST_F(ThreadWordTest, ReleaseTakesTheWordsOfThreadsThatEnd) {
    // Released values: 40 + 2 = 42 over 2 calls. The third thread's word is back at 0 when it
    // ends, so nothing is passed for it.
    ThreadWord word{ThreadWord::WithoutSlot::kLost, Count};
    std::thread([&word] { word.Set(40); }).join();
    std::thread([&word] { word.Set(2); }).join();
    std::thread([&word] {
        word.Set(5);
        word.Set(0);
    }).join();
    EXPECT_EQ(released_count, 2);
    EXPECT_EQ(released_sum, 42u);

    // The word is destroyed while its thread still holds 1000. The flags keep that thread alive
    // until after the reset, so when it ends, Count must not run and released_count stays 2.
    auto gone = std::make_unique<ThreadWord>(ThreadWord::WithoutSlot::kLost, Count);
    std::atomic<bool> set{false};
    std::atomic<bool> destroyed{false};
    std::thread ending([&] {
        gone->Set(1000);
        set = true;
        while (!destroyed) std::this_thread::yield();
    });
    while (!set) std::this_thread::yield();
    gone.reset();
    destroyed = true;
    ending.join();
    EXPECT_EQ(released_count, 2);
}

// The last error, with the loader's own text, is the calling thread's alone.
TEST_F(ThreadWordTest, LastErrorAndItsTextBelongToTheirThread) {
    // The failed load leaves this thread a code with loader text. Another thread setting
    // ERROR_ACCESS_DENIED and formatting its own text must change neither that code nor the text
    // FormatMessageA gives for it here.
    ASSERT_EQ(LoadLibraryA("./no-such-library-here.so"), nullptr);
    const DWORD code = GetLastError();
    char text[512];
    ASSERT_GT(
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0, text, sizeof text, nullptr),
        0u);
    const std::string loader_text = text;
    EXPECT_NE(loader_text.find("no-such-library-here.so"), std::string::npos) << loader_text;

    std::thread([] {
        EXPECT_EQ(GetLastError(), 0u);
        SetLastError(ERROR_ACCESS_DENIED);
        char other[512];
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, other,
                       sizeof other, nullptr);
        EXPECT_STREQ(other, "Permission denied");
    }).join();

    EXPECT_EQ(GetLastError(), code);
    ASSERT_GT(
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0, text, sizeof text, nullptr),
        0u);
    EXPECT_EQ(std::string(text), loader_text);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), 0u);
}

}  // namespace
