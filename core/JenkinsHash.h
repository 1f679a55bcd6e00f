// Bob Jenkins' lookup2 hash over a byte key, exact or with ASCII letters folded to lower case.
// Hash tables use initial value 0 and mask the result to their bucket count; the keyword
// tables use 256 and the opcode table 254.
#pragma once

#include <cstdint>

uint32_t JenkinsHash(const void* key, uint32_t length, uint32_t initval);
// The JenkinsHash of the key with every byte passed through ASCII tolower first.
uint32_t JenkinsHashNoCase(const void* key, uint32_t length, uint32_t initval);
// The JenkinsHash of a key that is followed by zero bytes up to the next
// multiple of 12 bytes after its end (at least 12 bytes of storage for an
// empty key): the key is taken a word at a time.
uint32_t JenkinsHashPadded(const void* key, uint32_t length, uint32_t initval);
