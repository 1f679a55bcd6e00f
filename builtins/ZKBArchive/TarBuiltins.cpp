// tar_directory, tar_extract, tar_create and tar_last_error. Every path is relative to the
// script or data directory a location argument picks; the engine's file functions keep it there.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "builtins/BuiltinGuard.h"
#include "builtins/ZKBArchive/ArchiveBuiltins.h"
#include "builtins/ZKBArchive/TarArchive.h"
#include "builtins/ZKBFile/FileArguments.h"
#include "core/String.h"

namespace {

constexpr char kErrorKey[] = "Zirk-Tar-Error";
constexpr int kErrorKeyLength = sizeof kErrorKey - 1;
constexpr int kErrorSize = 1024;
constexpr int kDirectoryMode = 0755;
// Archives carry only permission bits; set-id and sticky bits of a foreign archive are dropped.
constexpr int kPermissionBits = 0777;

// Formats the last error of the tar builtins (cut to 1023 bytes) and keeps it for the program.
__attribute__((format(printf, 2, 3))) void SetTarError(zkProgram program, const char* format, ...) {
    auto* text = static_cast<char*>(zkProgram_Allocate(program, kErrorSize));
    if (text == nullptr) return;
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, kErrorSize, format, arguments);
    va_end(arguments);
    zkProgram_Register_Persistent(program, kErrorKey, kErrorKeyLength, text, zkProgram_Free);
}

void SetTarError(zkProgram program, const String& text) { SetTarError(program, "%s", text.Text()); }

// A call that threw: the reason becomes the last error; result 0.
void TarCallFailed(zkProgram program, zkVariable result, const char* reason) {
    SetTarError(program, "%s", reason);
    zkVariable_SetValue_Integer(result, 0);
}

std::string HostError(zkProgram program) {
    const char* text = zkFile_Error(program, nullptr, nullptr);
    return text ? text : "";
}

void SetMember(zkVariable entry, const char* name, const char* text) {
    zkVariable member = zkVariable_Struct_Member(name, -1, entry, 1);
    zkVariable_SetValue(member, text, -1);
}

void SetMember(zkVariable entry, const char* name, int value) {
    zkVariable member = zkVariable_Struct_Member(name, -1, entry, 1);
    zkVariable_SetValue_Integer(member, value);
}

void ListEntry(const TarEntry& e, int index, zkVariable output) {
    zkVariable entry = zkVariable_Allocate("", 0, "", 0);
    SetMember(entry, "name", e.name.c_str());
    SetMember(entry, "mode", e.mode);
    SetMember(entry, "uid", e.uid);
    SetMember(entry, "gid", e.gid);
    // Sizes up to the 4 GiB limit: those past the largest integer go in a double, which holds
    // them exactly, instead of wrapping to negative numbers.
    if (e.size > static_cast<uint32_t>(INT32_MAX)) {
        zkVariable_SetValue_Double(zkVariable_Struct_Member("size", -1, entry, 1), e.size);
    } else {
        SetMember(entry, "size", static_cast<int>(e.size));
    }
    SetMember(entry, "timestamp", e.time);
    SetMember(entry, "type", e.type);
    SetMember(entry, "link", e.link.c_str());
    SetMember(entry, "user", e.user);
    SetMember(entry, "group", e.group);
    SetMember(entry, "majordev", e.major);
    SetMember(entry, "minordev", e.minor);
    zkVariable_Set_Array_Element(index, entry, output);
    zkVariable_Free(entry);
}

// A name that is absolute or has a ".." component would put the entry outside the target
// directory. Backslashes count as separators too, as the engine's paths may treat them so. A NUL
// (possible in a long name) would end the name early on the way to the host.
bool IsSafeEntryName(const std::string& name) {
    if (name.find('\0') != std::string::npos) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    for (const char* start = name.c_str();;) {
        const char* end = start;
        while (*end != '\0' && *end != '/' && *end != '\\') end++;
        if (end - start == 2 && start[0] == '.' && start[1] == '.') return false;
        if (*end == '\0') return true;
        start = end + 1;
    }
}

// The host's mode carries the POSIX type bits of a symbolic link for a name that is one.
bool IsSymbolicLink(zkProgram program, int location, const std::string& path) {
    int mode = zkFile_Mode(program, location, path.c_str(), static_cast<int>(path.size()));
    return mode >= 0 && TarArchive::IsSymbolicLinkMode(mode);
}

// Extracting one archive below a directory. An entry that cannot go where its name says, or
// cannot be created or written there, is skipped with the reason as the last error, and the
// extraction goes on, as GNU tar goes on; only an archive that cannot be read further ends it.
// Directory modes are set when the extraction ends, so that a read-only directory still takes
// its contents.
class Extraction {
   public:
    enum class Outcome { kDone, kSkipped, kFailed };

    Extraction(zkProgram program, TarArchive* archive, const HostPath& directory, int location)
        : program_(program),
          archive_(archive),
          directory_(directory.Text(), static_cast<size_t>(directory.Length())),
          location_(location) {}
    Extraction(const Extraction&) = delete;
    Extraction& operator=(const Extraction&) = delete;

    Outcome ExtractEntry();
    // Sets the delayed directory modes, deepest first.
    void Finish();

   private:
    Outcome Skip(const char* reason);
    Outcome MakeAncestors(const std::string& path, size_t first);
    // Makes the directory of a directory entry, in place of a link or other non-directory.
    Outcome MakeDirectory(const std::string& path);
    // Removes a symbolic link, other non-directory or empty directory where a new file goes:
    // the file is then made new, and what could not be removed makes its creation fail instead
    // of being written through.
    void RemoveOld(const std::string& path);
    Outcome CreateFailed(const std::string& path);
    // Whether path names a directory itself, not through a link.
    bool IsOwnDirectory(const std::string& path) const;

    struct DelayedMode {
        std::string path;
        int mode;
    };

    zkProgram program_;
    TarArchive* archive_;
    std::string directory_;
    int location_;
    std::vector<DelayedMode> modes_;
};

Extraction::Outcome Extraction::Skip(const char* reason) {
    SetTarError(program_, "Refusing to extract \"%s\": %s", archive_->Entry().name.c_str(), reason);
    return Outcome::kSkipped;
}

Extraction::Outcome Extraction::CreateFailed(const std::string& path) {
    SetTarError(program_, "Failed to create directory \"%s\": %s", path.c_str(),
                HostError(program_).c_str());
    return Outcome::kSkipped;
}

bool Extraction::IsOwnDirectory(const std::string& path) const {
    int length = static_cast<int>(path.size());
    return !IsSymbolicLink(program_, location_, path) &&
           zkFile_IsDirectory(program_, location_, path.c_str(), length);
}

// Creates each missing ancestor directory of path with mode 0755. Ancestors from byte `first`
// on come from the entry's name: one that is a symbolic link is not passed through. Below a
// directory this call made there is nothing to look at, so those levels are only made: each
// host call resolves its whole path, and each call a level makes costs the square of the depth
// over a deep name (2,047 levels fit in the longest path).
Extraction::Outcome Extraction::MakeAncestors(const std::string& path, size_t first) {
    bool made = false;
    for (size_t i = 1; i + 1 < path.size(); i++) {
        if (path[i] != '/') continue;
        std::string prefix = path.substr(0, i);
        int length = static_cast<int>(prefix.size());
        if (!made) {
            if (i > first && IsSymbolicLink(program_, location_, prefix)) {
                return Skip("a directory of its name is a symbolic link");
            }
            if (zkFile_Exists(program_, location_, prefix.c_str(), length)) continue;
        }
        if (zkFile_MakeDirectory(program_, location_, prefix.c_str(), length) < 0) {
            return CreateFailed(path);
        }
        made = true;
        zkFile_Change_Mode(program_, location_, prefix.c_str(), length, kDirectoryMode);
    }
    return Outcome::kDone;
}

void Extraction::RemoveOld(const std::string& path) {
    int length = static_cast<int>(path.size());
    if (IsOwnDirectory(path)) {
        // Only an empty one goes; a directory with contents stays and the file is not made.
        zkFile_RemoveDirectory(program_, location_, path.c_str(), length);
    } else {
        // Also a link whose target is missing, which the checks above cannot see.
        zkFile_Delete(program_, location_, path.c_str(), length);
    }
}

Extraction::Outcome Extraction::MakeDirectory(const std::string& path) {
    int length = static_cast<int>(path.size());
    // A link or file where a directory goes is replaced, as GNU tar replaces it; a link that
    // cannot be is not passed through.
    if (IsSymbolicLink(program_, location_, path)) {
        zkFile_Delete(program_, location_, path.c_str(), length);
        if (IsSymbolicLink(program_, location_, path)) return Skip("its name is a symbolic link");
    } else if (zkFile_Exists(program_, location_, path.c_str(), length) &&
               !zkFile_IsDirectory(program_, location_, path.c_str(), length)) {
        zkFile_Delete(program_, location_, path.c_str(), length);
    }
    if (!zkFile_Exists(program_, location_, path.c_str(), length) &&
        zkFile_MakeDirectory(program_, location_, path.c_str(), length) < 0) {
        return CreateFailed(path);
    }
    // What could not be replaced never takes the directory's mode.
    if (!IsOwnDirectory(path)) return CreateFailed(path);
    return Outcome::kDone;
}

Extraction::Outcome Extraction::ExtractEntry() {
    const TarEntry& entry = archive_->Entry();
    if (!IsSafeEntryName(entry.name)) return Skip("the name leads outside the directory");
    if (entry.name.empty()) return Skip("the name is empty");
    std::string path = directory_;
    if (!path.empty() && path.back() != '/') path += '/';
    size_t first = path.size();
    path += entry.name;
    int length = static_cast<int>(path.size());
    Outcome made = MakeAncestors(path, first);
    if (made != Outcome::kDone) return made;
    int mode = entry.mode & kPermissionBits;
    if (entry.type == TarEntry::kDirectory) {
        // "x/" names the directory x; with the "/" a file x would look like nothing at all.
        while (path.size() > first + 1 && path.back() == '/') path.pop_back();
        made = MakeDirectory(path);
        if (made == Outcome::kDone) modes_.push_back({path, mode});
        return made;
    }
    RemoveOld(path);
    TarArchive::ExtractResult written = archive_->ExtractFile(path.c_str(), length, location_);
    if (written != TarArchive::ExtractResult::kWritten) {
        SetTarError(program_, archive_->Error());
        return written == TarArchive::ExtractResult::kFailed ? Outcome::kFailed : Outcome::kSkipped;
    }
    zkFile_Change_Mode(program_, location_, path.c_str(), length, mode);
    return Outcome::kDone;
}

void Extraction::Finish() {
    for (auto it = modes_.rbegin(); it != modes_.rend(); ++it) {
        // A later entry may have put a file or link where the directory was.
        if (!IsOwnDirectory(it->path)) continue;
        zkFile_Change_Mode(program_, location_, it->path.c_str(), static_cast<int>(it->path.size()),
                           it->mode);
    }
    modes_.clear();
}

// The path's components joined by "/", without empty and "." components.
std::string PathComponents(const std::string& path) {
    std::string joined;
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string component = path.substr(start, end - start);
        if (!component.empty() && component != ".") {
            if (!joined.empty()) joined += '/';
            joined += component;
        }
        start = end + 1;
    }
    return joined;
}

struct CollectedFile {
    std::string path;
    std::string name;  // relative to the top directory, "/" between components
};

// Every file below directory, depth first in listing order, leaving out names that begin with
// "."; false when its listing fails. Devices, FIFOs and sockets, and names the host refuses (such
// as a Windows device name or one with a ":"), are left out by their type, before any open, and
// named in the archive's list of left-out files.
bool CollectFiles(zkProgram program, int location, const std::string& directory,
                  size_t prefix_length, TarArchive* archive, std::vector<CollectedFile>* files) {
    zkVariableList list = zkVariableList_Allocate();
    int count = zkDirectory_Listing(program, location, directory.c_str(),
                                    static_cast<int>(directory.size()), list);
    std::vector<std::string> names;
    for (zkVariable v = zkVariableList_First(list); v; v = zkVariableList_Next(list)) {
        int length = 0;
        const char* name = zkVariable_Value(v, &length);
        if (name != nullptr && length > 0 && name[0] != '.') names.emplace_back(name, length);
    }
    zkVariableList_Free(list);
    if (count < 0) return false;
    for (const std::string& name : names) {
        std::string path = directory;
        if (!path.empty() && path.back() != '/') path += '/';
        path += name;
        int length = static_cast<int>(path.size());
        int mode = zkFile_Mode(program, location, path.c_str(), length);
        if (mode < 0) {
            archive->LeaveOut(path, HostError(program).c_str());
        } else if (TarArchive::IsSpecialFileMode(mode)) {
            archive->LeaveOut(path, TarArchive::kNotRegularFile);
        } else if (zkFile_IsDirectory(program, location, path.c_str(), length)) {
            // A directory reached through a symbolic link may be this one again, an ancestor
            // (a walk without end) or lie outside the location's directory: never entered.
            if (TarArchive::IsSymbolicLinkMode(mode)) continue;
            // A directory that cannot be listed is left out like a file; the walk goes on.
            if (!CollectFiles(program, location, path, prefix_length, archive, files)) {
                archive->LeaveOut(path, HostError(program).c_str());
            }
        } else {
            files->push_back({path, path.substr(prefix_length)});
        }
    }
    return true;
}

// flags selects bzip2 when it is exactly "bz2" or "compress", in any case.
bool WantsCompression(zkVariable flags) {
    int length = 0;
    const char* text = zkVariable_Value(flags, &length);
    if (text == nullptr) return false;
    return (length == 3 && CompareNoCase(text, "bz2", 3) == 0) ||
           (length == 8 && CompareNoCase(text, "compress", 8) == 0);
}

}  // namespace

static void TarDirectory(zkProgram program, zkVariableHash parameters, zkVariable result, void**) {
    HostPath file(program, Parameter(parameters, 0));
    int location = LocationCode(Parameter(parameters, 1));
    zkVariable output = Parameter(parameters, 2);
    TarArchive archive(program, file.Text(), file.Length(), location);
    if (!archive.OpenArchive()) {
        SetTarError(program, archive.Error());
        zkVariable_SetValue_Integer(result, 0);
        return;
    }
    int count = 0;
    TarArchive::HeaderResult read = archive.FirstEntry();
    for (; read == TarArchive::HeaderResult::kEntry && archive.Entry().type != TarEntry::kEnd;
         read = archive.NextEntry()) {
        ListEntry(archive.Entry(), ++count, output);
    }
    // The entries before a damaged header are listed; the damage is still reported.
    if (read == TarArchive::HeaderResult::kFailed) SetTarError(program, archive.Error());
    zkVariable_SetValue_Integer(result, count);
}

static void TarExtract(zkProgram program, zkVariableHash parameters, zkVariable result, void**) {
    HostPath file(program, Parameter(parameters, 0));
    int file_location = LocationCode(Parameter(parameters, 1));
    HostPath directory(program, Parameter(parameters, 2));
    int location = LocationCode(Parameter(parameters, 3));
    TarArchive archive(program, file.Text(), file.Length(), file_location);
    if (!archive.OpenArchive()) {
        SetTarError(program, archive.Error());
        zkVariable_SetValue_Integer(result, 0);
        return;
    }
    Extraction extraction(program, &archive, directory, location);
    bool complete = true;
    TarArchive::HeaderResult read = archive.FirstEntry();
    for (; read == TarArchive::HeaderResult::kEntry && archive.Entry().type != TarEntry::kEnd;
         read = archive.NextEntry()) {
        int type = archive.Entry().type;
        if (type != TarEntry::kFile && type != TarEntry::kDirectory) continue;
        Extraction::Outcome outcome = extraction.ExtractEntry();
        if (outcome == Extraction::Outcome::kFailed) {
            complete = false;
            break;
        }
        if (outcome == Extraction::Outcome::kSkipped) complete = false;
    }
    extraction.Finish();
    if (read == TarArchive::HeaderResult::kFailed) {
        SetTarError(program, archive.Error());
        complete = false;
    }
    zkVariable_SetValue_Integer(result, complete ? 1 : 0);
}

static void TarCreate(zkProgram program, zkVariableHash parameters, zkVariable result, void**) {
    HostPath file(program, Parameter(parameters, 0));
    int file_location = LocationCode(Parameter(parameters, 1));
    HostPath directory_text(program, Parameter(parameters, 2));
    int location = LocationCode(Parameter(parameters, 3));
    bool compress = WantsCompression(Parameter(parameters, 4));

    std::string directory(directory_text.Text(), static_cast<size_t>(directory_text.Length()));
    size_t prefix_length = directory.size();
    if (!directory.empty() && directory.back() != '/') prefix_length++;
    TarArchive archive(program, file.Text(), file.Length(), file_location);
    std::vector<CollectedFile> files;
    if (!CollectFiles(program, location, directory, prefix_length, &archive, &files)) {
        zkVariable_SetValue_Integer(result, 0);
        return;
    }
    // The archive may lie in the directory it is made of: its old content is not packed.
    std::string archive_path =
        file_location == location ? PathComponents(std::string(file.Text(), file.Length())) : "";
    bool ok = archive.CreateTemporary(compress);
    for (size_t i = 0; ok && i < files.size(); i++) {
        const CollectedFile& f = files[i];
        if (!archive_path.empty() && PathComponents(f.path) == archive_path) continue;
        ok = archive.AddFile(f.path.c_str(), static_cast<int>(f.path.size()), f.name.c_str(),
                             static_cast<int>(f.name.size()), location);
    }
    if (ok) ok = archive.FinishArchive();
    if (!ok) {
        SetTarError(program, archive.Error());
    } else if (!archive.LeftOut().empty()) {
        // The archive holds the rest; that it lacks some files is a failure all the same.
        SetTarError(program, "Left out of the archive: %s", archive.LeftOut().c_str());
        ok = false;
    }
    zkVariable_SetValue_Integer(result, ok ? 1 : 0);
}

static void TarLastError(zkProgram program, zkVariableHash, zkVariable result, void**) {
    if (program == nullptr) return;
    const char* text =
        static_cast<const char*>(zkProgram_Lookup_Persistent(program, kErrorKey, kErrorKeyLength));
    zkVariable_SetValue(result, text ? text : "", -1);
}

ZIRK_GUARDED_BUILTIN(bi_tar_directory, TarDirectory, TarCallFailed)
ZIRK_GUARDED_BUILTIN(bi_tar_extract, TarExtract, TarCallFailed)
ZIRK_GUARDED_BUILTIN(bi_tar_create, TarCreate, TarCallFailed)
ZIRK_GUARDED_BUILTIN(bi_tar_last_error, TarLastError, TarCallFailed)
