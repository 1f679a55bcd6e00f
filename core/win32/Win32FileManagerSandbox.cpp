// Win32FileManager: the configured directories, resolution of relative paths inside them, and
// path normalisation.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "core/win32/Win32FileManager.h"
#include "platform/PathBeneath.h"
#include "platform/WinFileAt.h"

namespace {

// The four error texts for one kind of configured directory: ConfigureDirectory uses the first
// three while checking the configured text, and Locate uses `outside` when a relative path leaves
// its base.
struct DirectoryMessages {
    const char* not_qualified;
    const char* reserved;
    const char* missing;
    const char* outside;
};

// One message set per directory kind. A temporary location that falls back to the data directory
// keeps the data set.
constexpr DirectoryMessages kDataMessages = {
    "The configured data directory is not a fully qualified path",
    "The configured data directory references a reserved Windows device name",
    "The configured data directory does not exist, or is not a directory",
    "The specified path references a path outside the configured data directory",
};
constexpr DirectoryMessages kScriptMessages = {
    "The configured script directory is not a fully qualified path",
    "The configured script directory references a reserved Windows device name",
    "The configured script directory does not exist, or is not a directory",
    "The specified path references a path outside the configured script directory",
};
constexpr DirectoryMessages kTemporaryMessages = {
    "The configured temporary directory is not a fully qualified path",
    "The configured temporary directory references a reserved Windows device name",
    "The configured temporary directory does not exist, or is not a directory",
    "The specified path references a path outside the configured temporary directory",
};

// The longest relative path the system takes (PATH_MAX, its terminating NUL included).
constexpr std::size_t kPathLimit = 4096;

// Both '/' and '\\' separate components, as in Win32FilePath.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Leading separators are skipped, so "/a" or "\\a" is read as "a" below the base rather than as a
// rooted path. Empty input gives back the pointer to its NUL.
const char* SkipSeparators(const char* path) {
    while (*path != '\0' && IsSeparator(*path)) path++;
    return path;
}

// True when the base's retained components begin the path's retained components. Components are
// compared byte for byte: Linux names differing only in case are different directories.
bool IsInside(Win32FilePath& base, Win32FilePath& path) {
    // Compares retained components, so ".." has already been applied. Example: base "/data"
    // retains (root, "data"); "/data/../etc" retains (root, "etc"). At k = 1 the lengths are 4 and
    // 3, so the result is false.
    int count = base.NormalisedCount();
    // Fewer retained components than the base means the path climbed above it.
    if (path.NormalisedCount() < count) return false;
    for (int k = 0; k < count; k++) {
        int base_length = 0;
        int path_length = 0;
        const char* a = base.NormalisedComponent(k, &base_length);
        const char* b = path.NormalisedComponent(k, &path_length);
        if (base_length != path_length || std::memcmp(a, b, static_cast<size_t>(base_length))) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Returns a reference to the pointer member, so ConfigureDirectory can delete and replace it in
// place. Any other kind falls to the data directory.
Win32FilePath*& Win32FileManager::DirectoryOf(DirectoryKind kind) {
    switch (kind) {
        case DirectoryKind::kScript:
            return script_directory_;
        case DirectoryKind::kTemporary:
            return temporary_directory_;
        case DirectoryKind::kData:
        default:
            return data_directory_;
    }
}

// Order matters here: the old path and root are dropped before any check. A failed call therefore
// leaves this kind unconfigured rather than keeping the previous directory.
bool Win32FileManager::ConfigureDirectory(DirectoryKind kind, const char* text) {
    const DirectoryMessages& messages = kind == DirectoryKind::kData     ? kDataMessages
                                        : kind == DirectoryKind::kScript ? kScriptMessages
                                                                         : kTemporaryMessages;
    Win32FilePath*& slot = DirectoryOf(kind);
    delete slot;
    slot = nullptr;
    RootOf(kind).Close();
    // A null text becomes "", which is not rooted and so fails with not_qualified.
    auto* path = new Win32FilePath(text ? text : "");
    // Only a text that begins with a separator counts as rooted.
    if (!path->IsRooted()) {
        delete path;
        return FailWithText(messages.not_qualified);
    }
    int name_length = 0;
    // Name points into the path's text with a length, so it is copied into a String to get its own
    // terminator. Example: "/srv/COM1.txt" gives "COM1.txt", which is refused.
    const char* name_text = path->Name(&name_length);
    String name(name_text, name_length);
    if (IsReservedDeviceName(name.Text())) {
        delete path;
        return FailWithText(messages.reserved);
    }
    // Normalised before opening, so the stored text matches the opened root. Locate relies on this
    // when it skips base->Length() characters of a normalised resolved path.
    path->Normalise();
    // Links in the configured text are the administrator's: the directory is opened through
    // them, once, and every walk starts at that descriptor.
    if (!RootOf(kind).Open(path->Text())) {
        delete path;
        return FailWithText(messages.missing);
    }
    // The slot is filled only after every check and the open succeed.
    slot = path;
    return true;
}

BeneathRoot& Win32FileManager::RootOf(DirectoryKind kind) {
    if (kind == DirectoryKind::kScript) return script_root_;
    return kind == DirectoryKind::kTemporary ? temporary_root_ : data_root_;
}

// Builds the open roots of the configured directories in data, script, temporary order and reports
// the base's index in `start`. Example: only data and temporary configured, base is temporary:
// roots = [data, temporary], start = 1. A base matching none leaves start at 0.
std::vector<const BeneathRoot*> Win32FileManager::Roots(const Win32FilePath* base,
                                                        std::size_t* start) {
    std::vector<const BeneathRoot*> roots;
    *start = 0;
    const std::pair<const Win32FilePath*, const BeneathRoot*> kinds[] = {
        {data_directory_, &data_root_},
        {script_directory_, &script_root_},
        {temporary_directory_, &temporary_root_},
    };
    for (const auto& [directory, root] : kinds) {
        if (directory == nullptr) continue;
        if (directory == base) *start = roots.size();
        roots.push_back(root);
    }
    return roots;
}

bool Win32FileManager::SetScriptDirectory(const char* directory) {
    return ConfigureDirectory(DirectoryKind::kScript, directory);
}

bool Win32FileManager::SetDataDirectory(const char* directory) {
    return ConfigureDirectory(DirectoryKind::kData, directory);
}

bool Win32FileManager::SetTemporaryDirectory(const char* directory) {
    return ConfigureDirectory(DirectoryKind::kTemporary, directory);
}

// The short form follows a link in the last place.
bool Win32FileManager::Resolve(int location, const char* path, Win32FilePath** result) {
    return Resolve(location, path, result, LastLink::kFollow);
}

// On failure *result stays null; on success the caller owns a new path built from the place's
// text.
bool Win32FileManager::Resolve(int location, const char* path, Win32FilePath** result,
                               LastLink last) {
    *result = nullptr;
    BeneathPlace place;
    if (!Locate(location, path, last, &place)) return false;
    *result = new Win32FilePath(place.Text().c_str());
    return true;
}

bool Win32FileManager::Locate(int location, const char* path, LastLink last, BeneathPlace* place) {
    // Reset first, so an early failure leaves an empty place.
    place->Reset();
    Win32FilePath* base = nullptr;
    const DirectoryMessages* messages = &kDataMessages;
    switch (location) {
        case kLocationData:
            base = data_directory_;
            break;
        case kLocationScript:
            base = script_directory_;
            messages = &kScriptMessages;
            // The script location has no fallback directory.
            if (base == nullptr) return FailWithText("There is no configured script directory");
            break;
        case kLocationTemporary:
            base = temporary_directory_;
            if (base != nullptr) {
                messages = &kTemporaryMessages;
            } else {
                // An unconfigured temporary directory falls back to the data directory, keeping
                // the data messages.
                base = data_directory_;
            }
            break;
        default: {
            String message("Invalid file location ");
            message += location;
            SetError(message);
            return false;
        }
    }
    // Covers both an unconfigured data location and a temporary location whose fallback is also
    // unconfigured.
    if (base == nullptr) return FailWithText("There is no configured data directory");
    // A null path resolves like "", which names the base itself.
    const char* relative = SkipSeparators(path ? path : "");
    // No name this long reaches the system's calls: refused before any work on it.
    if (std::strlen(relative) >= kPathLimit) return FailWithText("File name too long");

    // The text is base + '/' + relative.
    Win32FilePath resolved(base->Text(), relative);
    int name_length = 0;
    const char* name_text = resolved.Name(&name_length);
    String name(name_text, name_length);
    // A lexical check made before touching the file system: ".." that climbs above the base fails
    // here.
    if (!IsInside(*base, resolved)) return FailWithText(messages->outside);
    // Only the last name is searched for ':'. memchr bounds the search by the String's length.
    if (std::memchr(name.Text(), ':', static_cast<size_t>(name.Length())) != nullptr) {
        return FailWithText("The specified path references an NTFS alternate data stream");
    }
    // Example: "logs/nul.txt" has the last name "nul.txt", which is refused.
    if (IsReservedDeviceName(name.Text())) {
        return FailWithText("The specified path references a Windows reserved device name");
    }
    resolved.Normalise();
    // The links below the base are followed by hand, on descriptors, so that none leads out of
    // the configured directories; they may lead into any of them, as scripts may go there.
    const char* below = resolved.Text() + base->Length();
    std::size_t start = 0;
    std::vector<const BeneathRoot*> roots = Roots(base, &start);
    BeneathResult outcome = WalkBeneath(roots, start, below, last == LastLink::kFollow, place);
    // With kCheck the walk keeps a final link. If that name is a reparse point, a second walk that
    // follows it decides the outcome. Its place is thrown away, so `place` still names the link
    // itself.
    if (outcome == BeneathResult::kResolved && last == LastLink::kCheck && place->parent >= 0) {
        // A link kept in the last place must lead inside too.
        DWORD attributes = GetFileAttributesAt(place->parent, place->name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            BeneathPlace followed;
            outcome = WalkBeneath(roots, start, below, true, &followed);
        }
    }
    // Leaving the configured directories gets the directory's own message; any other failed walk
    // reports the system error.
    if (outcome == BeneathResult::kOutside) return FailWithText(messages->outside);
    if (outcome != BeneathResult::kResolved) return FailWithSystemError();
    return true;
}

// True only for an existing directory whose device and file identity one of the three roots
// IsOrHolds. A failed lookup or a non-directory gives false.
bool Win32FileManager::NamesConfiguredDirectory(const BeneathPlace& place) {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool is_directory = false;
    if (place.parent < 0 ||
        !GetFileIdentityAt(place.parent, place.name.c_str(), &device, &file, &is_directory) ||
        !is_directory) {
        return false;
    }
    for (const BeneathRoot* root : {&data_root_, &script_root_, &temporary_root_}) {
        if (root->IsOrHolds(device, file)) return true;
    }
    return false;
}

// Succeeds unless the place names a configured directory; in that case it reports
// kNamesConfiguredDirectory.
bool Win32FileManager::MayReplace(const BeneathPlace& place) {
    if (!NamesConfiguredDirectory(place)) return true;
    return FailWithText(kNamesConfiguredDirectory);
}

// Case-insensitive match. Examples: "con.txt" and "lpt9.log" are reserved; "CONSOLE", "COM0" and
// "COM10" are not, because the character after the stem must be NUL or '.'.
bool Win32FileManager::IsReservedDeviceName(const char* name) {
    if (name == nullptr) return false;
    // The unsigned char cast keeps bytes above 127 a valid argument for toupper.
    auto upper = [name](int i) { return std::toupper(static_cast<unsigned char>(name[i])); };
    auto starts = [&](const char* word) {
        for (int i = 0; i < 3; i++) {
            // Stops at the NUL, so a short name such as "CO" is never read past its end.
            if (name[i] == '\0' || upper(i) != word[i]) return false;
        }
        return true;
    };
    int length = 0;
    if (starts("AUX") || starts("CON") || starts("NUL") || starts("PRN")) {
        length = 3;
    } else if ((starts("COM") || starts("LPT")) && name[3] >= '1' && name[3] <= '9') {
        length = 4;
    } else {
        return false;
    }
    return name[length] == '\0' || name[length] == '.';
}

// The first argument is unused. Leading separators are skipped, so the result is relative.
// Example: "/a/b/../c" gives "a/c", and "" gives ".". The caller owns the block; length and size
// may be null.
char* Win32FileManager::NormalizePath(std::int32_t, const char* path, std::int32_t* length,
                                      std::int32_t* size) {
    Win32FilePath normalised(SkipSeparators(path ? path : ""));
    int text_length = 0;
    int text_size = 0;
    char* text = normalised.NormalisedText(&text_length, &text_size);
    if (length) *length = text_length;
    if (size) *size = text_size;
    return text;
}
