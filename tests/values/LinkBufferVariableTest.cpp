/*
 * Checks that LinkBuffer appends and prepends a variable's text: a number, an array joined by
 * commas and an empty variable that adds nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/LinkBuffer.h"
#include "tests/values/ValueTestSupport.h"

namespace {

TEST(LinkBufferVariable, AppendsAndPrependsTheText) {
    LinkBuffer buffer(16, 16);
    Variable* number = new Variable("n", -1, -5);
    Variable* array = MakeArray({"a", "", "b"});
    Variable* empty = new Variable();
    buffer.ConcatVariable(number);
    buffer.ConcatString("|", 1);
    buffer.ConcatVariable(array);
    buffer.PrependVariable(array);
    buffer.ConcatVariable(empty);
    int length = 0;
    const char* data = buffer.Data(&length, nullptr);
    // Prepended "a,,b", then "-5", "|", appended "a,,b"; the empty array element leaves two commas
    // together.
    EXPECT_EQ(std::string(data, length), "a,,b-5|a,,b");
    number->Release();
    array->Release();
    empty->Release();
}

}  // namespace
