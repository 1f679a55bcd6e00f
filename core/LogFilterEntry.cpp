/*
 * Copies an entry's name into its own block, of at least one byte, so an empty name still gets
 * one.
 */
#include "core/LogFilterEntry.h"

#include <cstring>

LogFilterEntry::LogFilterEntry(const char* name, int length, int first, int last)
    : name_(new char[length > 0 ? length : 1]), name_length_(length), first_(first), last_(last) {
    if (length > 0) std::memcpy(name_, name, length);
}

LogFilterEntry::~LogFilterEntry() { delete[] name_; }
