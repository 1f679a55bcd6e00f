// Platform helpers shared by the platform subclasses of zkprof and zkcov.
#pragma once

#include <cstddef>

// The system's message for the calling thread's last error, written into
// |buffer|; "Unknown error %d" when the system has none. Returns |buffer|.
const char* LastSystemErrorText(char* buffer, std::size_t size);
