/*
 * Derives installation paths by trimming the running program's file path: first its directory,
 * then that directory's parent as the prefix, and then fixed subpaths appended to the prefix. An
 * unknown program path gives empty results throughout.
 */
#include "core/win32/InstallLayout.h"

#include <cstring>

#include "platform/WinLibrary.h"
#include "platform/WinTypes.h"

namespace InstallLayout {

namespace {

// The part of |path| before its last '/' (the root stays "/"); -1 when there is none.
int ParentLength(const String& path) {
    const char* text = path.Text();
    for (int i = path.Length() - 1; i >= 0; --i) {
        // A '/' at index 0 returns 1, so that "/bin" keeps "/" as its parent instead of an empty
        // string.
        if (text[i] == '/') return i > 0 ? i : 1;
    }
    return -1;
}

}  // namespace

String ProgramDirectory() {
    char path[4096];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    // A length equal to the buffer size means the path was cut off, so it is treated as unknown.
    if (length == 0 || length >= sizeof path) return String("", 0);
    String program(path, static_cast<int>(length));
    int parent = ParentLength(program);
    return parent < 0 ? String("", 0) : program.Left(parent);
}

String Prefix() {
    String directory = ProgramDirectory();
    int prefix = ParentLength(directory);
    return prefix < 0 ? String("", 0) : directory.Left(prefix);
}

String BuiltinDirectory() {
    String result = Prefix();
    if (result.Length() == 0) return result;
    // The root prefix "/" already ends in '/', which gives "/lib/zirk" rather than "//lib/zirk".
    if (result.Length() > 1) result += "/";
    result += kBuiltinSubdirectory;
    return result;
}

String SettingsFileOfPrefix(const String& prefix) {
    // The settings of /usr live in /etc; the root's too.
    const char* text = prefix.Text();
    bool system = std::strcmp(text, "/usr") == 0 || std::strcmp(text, "/") == 0;
    String result = system ? String("", 0) : prefix;
    result += "/etc/";
    result += kSettingsSubpath;
    return result;
}

String SettingsFile() {
    String prefix = Prefix();
    return prefix.Length() == 0 ? prefix : SettingsFileOfPrefix(prefix);
}

}  // namespace InstallLayout
