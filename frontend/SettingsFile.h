// SettingsFile: reads one value from a settings file of "Key=Value" lines, the stand-in for a
// string value of the system registry. Blanks around the key and the value do not count, nor a
// carriage return at the line end; lines starting with '#' or ';' and lines without '=' are
// comments. Keys match exactly; the first line with the key gives the value.
#pragma once

#include "core/String.h"

class SettingsFile {
   public:
    // True with the value in |value| when the file can be read and has the key; false leaves
    // |value| empty (a missing or unreadable file counts as having no keys).
    static bool ReadValue(const char* path, const char* key, String& value);
    // The same over the file's text.
    static bool FindValue(const char* text, int length, const char* key, String& value);
};
