// Bob Jenkins' lookup2 hash over a byte key, exact or with ASCII letters folded to lower case.
// Hash tables use initial value 0 and mask the result to their bucket count; the keyword
// tables use 256 and the opcode table 254.
#pragma once

#include <cstdint>

uint32_t JenkinsHash(const void* key, uint32_t length, uint32_t initval);
// The JenkinsHash of the key with every byte passed through ASCII tolower first.
uint32_t JenkinsHashNoCase(const void* key, uint32_t length, uint32_t initval);
