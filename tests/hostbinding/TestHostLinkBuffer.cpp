// The test host's byte builders: the core's LinkBuffer.
#include <algorithm>

#include "core/LinkBuffer.h"
#include "hostbinding/HostProvider.h"
#include "tests/hostbinding/TestHostHandles.h"
#include "tests/hostbinding/TestHostLog.h"

int TestHostLog::last_concat_char = 0;
int TestHostLog::last_concat_hex_char = 0;

// Sizes below 1 are raised to 1, so a zero or negative initial size or growth step still makes a
// buffer that can grow; for example, Allocate(0, -5) builds LinkBuffer(1, 1). The handle is the
// LinkBuffer pointer, cast.
zkLinkBuffer zkLinkBuffer_Allocate(int initial_size, int growth_step) {
    return reinterpret_cast<zkLinkBuffer>(
        new LinkBuffer(std::max(initial_size, 1), std::max(growth_step, 1)));
}

void zkLinkBuffer_Free(zkLinkBuffer buffer) { delete BufferOf(buffer); }

void zkLinkBuffer_Concat_String(zkLinkBuffer buffer, const char* data, int length) {
    // Nothing is appended when the resolved length is 0 or less, so empty text leaves the buffer
    // as it was.
    length = TextLength(data, length);
    if (length > 0) BufferOf(buffer)->ConcatString(data, length);
}

void zkLinkBuffer_Concat_Char(zkLinkBuffer buffer, int character) {
    // The int is recorded before it is narrowed to char. For example, a byte 0xE9 forwarded
    // through a signed char arrives as -23, and the cast still appends the same byte.
    TestHostLog::last_concat_char = character;
    BufferOf(buffer)->ConcatChar(static_cast<char>(character));
}

void zkLinkBuffer_Concat_HexChar(zkLinkBuffer buffer, int byte) {
    TestHostLog::last_concat_hex_char = byte;
    BufferOf(buffer)->ConcatHexChar(static_cast<unsigned char>(byte));
}

char* zkLinkBuffer_Release(zkLinkBuffer buffer, int* length, int* size, int terminate) {
    int block_size = 0;
    // The released block is reported to HostRules as given, with its size rather than its length,
    // so a later return can be paired with it. The size out-parameter is optional.
    char* block = BufferOf(buffer)->Release(length, &block_size, terminate ? 1 : 0);
    HostRules::BlockGiven(block, static_cast<size_t>(block_size));
    if (size) *size = block_size;
    return block;
}

char* zkLinkBuffer_Data(zkLinkBuffer buffer, int* length) {
    // Const is cast away to fit the char* return. Unlike Release, no block is reported as given,
    // because the bytes stay with the buffer.
    return const_cast<char*>(BufferOf(buffer)->Data(length, nullptr));
}
