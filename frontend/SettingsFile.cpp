/*
 * Finds one key's value in a settings file by reading the whole file into a String and scanning it
 * line by line, where each line is trimmed of blanks and split at its first '='.
 */
#include "frontend/SettingsFile.h"

#include <cstdio>
#include <cstring>

namespace {

// A carriage return counts as a blank, so lines ending in "\r\n" trim the same as lines ending in
// "\n".
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Narrows [*start, *end) to the text without blanks at either end.
void TrimBlanks(const char** start, const char** end) {
    while (*start < *end && IsBlank(**start)) ++*start;
    while (*end > *start && IsBlank((*end)[-1])) --*end;
}

}  // namespace

bool SettingsFile::ReadValue(const char* path, const char* key, String& value) {
    value.Reset();
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    String text;
    char buffer[4096];
    std::size_t count;
    // Reads in 4096-byte chunks until fread returns 0; a read error then fails the call with
    // |value| left empty.
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.Append(buffer, static_cast<int>(count));
    }
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return false;
    return FindValue(text.Text(), text.Length(), key, value);
}

bool SettingsFile::FindValue(const char* text, int length, const char* key, String& value) {
    value.Reset();
    const std::size_t key_length = std::strlen(key);
    const char* end_of_text = text + length;
    for (const char* line = text; line < end_of_text;) {
        const char* line_end =
            static_cast<const char*>(std::memchr(line, '\n', end_of_text - line));
        // A last line without '\n' ends at the text's end; line then becomes end_of_text + 1,
        // which ends the loop.
        if (line_end == nullptr) line_end = end_of_text;
        const char* start = line;
        const char* end = line_end;
        TrimBlanks(&start, &end);
        const char* equals = static_cast<const char*>(std::memchr(start, '=', end - start));
        if (start < end && *start != '#' && *start != ';' && equals != nullptr) {
            const char* key_end = equals;
            const char* key_start = start;
            TrimBlanks(&key_start, &key_end);
            // For example, the line "  Builtin Directory = x \r" with key "Builtin Directory"
            // yields the value "x".
            if (static_cast<std::size_t>(key_end - key_start) == key_length &&
                std::memcmp(key_start, key, key_length) == 0) {
                const char* value_start = equals + 1;
                TrimBlanks(&value_start, &end);
                value.Assign(value_start, static_cast<int>(end - value_start));
                return true;
            }
        }
        line = line_end + 1;
    }
    return false;
}
