#include "builtins/WholeFileSave.h"

#include <cstring>
#include <string>

#include "platform/RandomName.h"

// How the work file gets its mode. The host is asked for a work file with 0x200 (and 0x100 for
// a new private file); a host that knows those bits makes it with the mode it needs from the
// start, hidden and locked, and hands back a name of the work-file form (HostMadeWorkFile). A
// host that does not makes a plain temporary file, `name.N` with the usual mode of a new file,
// which every other user may have opened while it was empty: a mode changed afterwards does not
// close their descriptor, and they would read every byte written later. So, where the work
// file must have a mode of its own:
// - The host must tell and set permission bits: the file, still empty, is made 0600
//   (zkFile_Change_Mode) and must then say so (zkFile_Mode). A host that knows no more than a
//   read-only flag (0666 or 0444 for every file) cannot show whether a byte would be readable
//   by others, nor what mode the target has: the save is refused. A refused save keeps the old
//   file; an exposed one cannot be taken back.
// - A mode it was made with that gave the group and others nothing the wanted mode does not
//   give them: the file is kept, and given the wanted mode (checked) before the first byte.
// - Any other such file is removed unwritten. The save makes a directory beside the target
//   under a name of its own, gives it mode 0700 and checks that it has it, and only then makes
//   a plain temporary file inside it. Whoever opened the directory before it became 0700 finds
//   nothing in it, and can look up nothing in it afterwards: a directory's mode is checked at
//   each lookup, so it keeps out everyone else whatever the file's own mode is meanwhile. The
//   file gets the wanted mode there (checked), and leaves the directory only by the rename that
//   makes it the target; bytes copied in place never leave it. (A directory that others may
//   write and rename in would let them swap the directory; there they could swap the target
//   itself as well.)
// The sweep of leftovers and the lock are the host's (0x200): a plain host's work files have
// names of their own (made exclusively) that no other save uses, and a save killed under such a
// host leaves its file (or directory) behind.
namespace {

constexpr int kOpenRead = 1;
constexpr int kOpenWrite = 2;
constexpr int kOpenPrivate = 0x100;
constexpr int kOpenReplacing = 0x200;
constexpr int kDevice = 020000;
constexpr int kSymbolicLink = 0120000;
constexpr int kFileType = 0170000;
constexpr int kPermissions = 0777;
constexpr int kGroupAndOthers = 077;
constexpr int kOwnerOnly = 0600;
constexpr int kOwnerOnlyDirectory = 0700;
// A work file made as 0x200 asks: its name ends in this mark and 16 hexadecimal digits.
constexpr const char* kWorkFileMark = ".zksave~";
constexpr size_t kWorkFileDigits = 16;
// The directory of its own: beside the target, this mark and 16 hexadecimal digits.
constexpr const char* kDirectoryMark = ".zksave~";
// Bytes of the target's name kept in the name of a work file in a directory of its own.
constexpr size_t kNameKept = 200;
// Names drawn for the directory before giving up on a directory where each is taken.
constexpr int kDirectoryTries = 16;
constexpr const char* kCreateFailed = "Unable to create output file:";
constexpr const char* kWriteFailed = "Unable to write output file:";
// The host cannot give the work file, or the directory it is made in, the mode it needs.
constexpr const char* kNoMode = "The host cannot give the work file the mode it needs";

bool WriteAll(zkFile file, const unsigned char* bytes, int32_t size) {
    int32_t done = 0;
    while (done < size) {
        int n = zkFile_Write(file, bytes + done, size - done);
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

// The host's text of the last failure of `file`, or of the program's file functions.
const char* HostText(zkProgram program, zkFile file) {
    const char* text = zkFile_Error(program, file, nullptr);
    return text != nullptr ? text : "";
}

void Report(WholeFileReport report, zkProgram program, zkVariable result, const char* message,
            const char* reason) {
    if (report != nullptr) report(program, result, message, reason);
}

bool SameOwner(zkFile a, zkFile b) {
    return zkFile_OwnerID(a) == zkFile_OwnerID(b) && zkFile_GroupID(a) == zkFile_GroupID(b);
}

char* Copy(const std::string& text) {
    char* block = new char[text.size() + 1];
    std::memcpy(block, text.c_str(), text.size() + 1);
    return block;
}

// The permission bits of a file or directory of the save's location; below 0 on failure.
int PermissionsOf(const WholeFileWork* work, const char* path, int length) {
    int mode = zkFile_Mode(work->program, work->location, path, length);
    return mode < 0 ? mode : mode & kPermissions;
}

// Gives the work file the permission bits `wanted` and checks that it has them. Null, else why
// not.
const char* ChangeWorkMode(WholeFileWork* work, int wanted) {
    if (zkFile_Change_Mode(work->program, work->location, work->work, work->work_length, wanted) <
        0) {
        return HostText(work->program, nullptr);
    }
    return PermissionsOf(work, work->work, work->work_length) == wanted ? nullptr : kNoMode;
}

// Makes the work file in a directory of its own beside the target, made its owner's alone
// before anything is in it (where the file must have a mode). `old` is the file replaced, or
// null. Null, else why not.
const char* MakeInOwnDirectory(WholeFileWork* work, int wanted, zkFile old) {
    std::string name(work->name, static_cast<size_t>(work->name_length));
    size_t separator = name.find_last_of("/\\");
    std::string beside = separator == std::string::npos ? "" : name.substr(0, separator + 1);
    std::string directory;
    for (int attempt = 0;; ++attempt) {
        directory = beside + kDirectoryMark + RandomNameDigits();
        int length = static_cast<int>(directory.size());
        if (zkFile_MakeDirectory(work->program, work->location, directory.c_str(), length) >= 0) {
            break;
        }
        if (attempt + 1 == kDirectoryTries ||
            zkFile_Exists(work->program, work->location, directory.c_str(), length) != 1) {
            return HostText(work->program, nullptr);
        }
    }
    work->directory = Copy(directory);
    work->directory_length = static_cast<int>(directory.size());
    if (wanted >= 0) {
        if (zkFile_Change_Mode(work->program, work->location, work->directory,
                               work->directory_length, kOwnerOnlyDirectory) < 0) {
            return HostText(work->program, nullptr);
        }
        if (PermissionsOf(work, work->directory, work->directory_length) != kOwnerOnlyDirectory) {
            return kNoMode;
        }
    }
    // Named as the target (its first bytes, so that the counter fits), which tells whose it is.
    std::string prefix = directory + "/" + name.substr(beside.size(), kNameKept);
    work->file = zkFile_MakeTemporary(work->program, work->location, prefix.c_str(),
                                      static_cast<int>(prefix.size()), kOpenRead | kOpenWrite,
                                      &work->work, &work->work_length);
    if (work->file == nullptr) return HostText(work->program, nullptr);
    // A directory's group may differ from the one beside it: then the file keeps its group.
    if (old != nullptr && !SameOwner(work->file, old)) work->in_place = true;
    // Bytes copied in place never leave the directory; a file renamed out of it takes its mode.
    if (work->in_place || wanted < 0) return nullptr;
    return ChangeWorkMode(work, wanted);
}

// Whether the host made the work file 0x200 asks for: its name (the last component) is
// "." + the target's name or a hash of it + ".zksave~" + 16 hexadecimal digits. A plain
// temporary file's name ends in "." and at most 8 digits.
bool HostMadeWorkFile(const WholeFileWork* work) {
    std::string made(work->work, static_cast<size_t>(work->work_length));
    size_t separator = made.find_last_of("/\\");
    std::string last = separator == std::string::npos ? made : made.substr(separator + 1);
    size_t marker = std::strlen(kWorkFileMark);
    if (last.size() < 1 + marker + kWorkFileDigits || last[0] != '.') return false;
    size_t digits = last.size() - kWorkFileDigits;
    if (last.compare(digits - marker, marker, kWorkFileMark) != 0) return false;
    return last.find_first_not_of("0123456789abcdef", digits) == std::string::npos;
}

// Sees that the work file the host made has the permission bits `wanted` (below 0: the usual
// mode of a new file, whatever it is) before its first byte, as the comment at the top tells.
// Null, else why not.
const char* SettleMode(WholeFileWork* work, int wanted, zkFile old) {
    if (wanted < 0 || HostMadeWorkFile(work)) return nullptr;
    // A plain temporary file. Its mode as the host tells it; then whether the host tells and
    // sets modes at all (a host may know no more than a read-only flag): the file, still empty,
    // made its owner's alone, must say so.
    int made = PermissionsOf(work, work->work, work->work_length);
    if (made < 0) return HostText(work->program, nullptr);
    const char* refused = ChangeWorkMode(work, kOwnerOnly);
    if (refused != nullptr) return refused;
    if ((made & kGroupAndOthers & ~wanted) == 0) {
        return wanted == kOwnerOnly ? nullptr : ChangeWorkMode(work, wanted);
    }
    zkFile_Delete(work->program, work->location, work->work, work->work_length);
    zkFile_Close(work->file);
    work->file = nullptr;
    delete[] work->work;
    work->work = nullptr;
    work->work_length = 0;
    return MakeInOwnDirectory(work, wanted, old);
}

}  // namespace

bool WholeFileBegin(zkProgram program, int location, const char* path, int length, SavedFile kind,
                    WholeFileReport report, zkVariable result, WholeFileWork* work) {
    *work = WholeFileWork{};
    if (path == nullptr || length < 0) length = 0;
    if (path == nullptr) path = "";
    // The mode of the name itself: a link is told from what it leads to. Below 0 for a name
    // that is free, or a link that leads nowhere or out of the storage (replaced by the file).
    int mode = zkFile_Mode(program, location, path, length);
    // A link keeps leading where it did, and a device, FIFO or socket is never replaced: the
    // bytes go into what the name leads to, in place (the host refuses a device there).
    bool in_place = mode >= 0 && ((mode & kFileType) == kSymbolicLink || (mode & kDevice) != 0);
    // Only a file the program may write is replaced.
    zkFile old = mode >= 0 ? zkFile_Open(program, location, path, length, kOpenWrite) : nullptr;
    if (mode >= 0 && old == nullptr) {
        Report(report, program, result, kCreateFailed, HostText(program, nullptr));
        return false;
    }
    int work_mode = kOpenRead | kOpenWrite | kOpenReplacing;
    if (kind == SavedFile::kPrivate && mode < 0) work_mode |= kOpenPrivate;
    work->program = program;
    work->location = location;
    work->name = path;
    work->name_length = length;
    work->file = zkFile_MakeTemporary(program, location, path, length, work_mode, &work->work,
                                      &work->work_length);
    // A file of another owner or group keeps them when it is written in place.
    if (work->file != nullptr && old != nullptr && !SameOwner(work->file, old)) in_place = true;
    work->in_place = in_place;
    // The mode the work file must have: what only the target's readers may read is only the
    // owner's while it is a work file; -1 for the usual mode of a new file.
    int wanted = -1;
    if (in_place || (kind == SavedFile::kPrivate && mode < 0)) {
        wanted = kOwnerOnly;
    } else if (mode >= 0) {
        wanted = mode & kPermissions;
    }
    const char* refused = nullptr;
    std::string failure;
    if (work->file != nullptr) {
        refused = SettleMode(work, wanted, old);
    } else {
        // A host that names its temporary files after the target adds to the name, which may
        // then be too long for the system: the directory of its own names its file shorter.
        // Where the host fails there too, its first reason is told.
        failure = HostText(program, nullptr);
        refused = MakeInOwnDirectory(work, wanted, old);
        if (refused != nullptr && refused != kNoMode) {
            refused = failure.c_str();
        }
    }
    if (old != nullptr) zkFile_Close(old);
    if (refused != nullptr) {
        Report(report, program, result, kCreateFailed, refused);
        WholeFileEnd(work);
        return false;
    }
    return true;
}

bool WholeFileCommit(WholeFileWork* work, WholeFileReport report, zkVariable result) {
    if (work->in_place) {
        if (zkFile_Copy(work->program, work->location, work->work, work->work_length,
                        work->location, work->name, work->name_length) >= 0) {
            return true;
        }
        Report(report, work->program, result, kWriteFailed, HostText(work->program, nullptr));
        return false;
    }
    // Renamed while it is still open and locked, so that no other save takes it for a leftover.
    work->renamed = zkFile_Rename(work->program, work->location, work->work, work->work_length,
                                  work->location, work->name, work->name_length) >= 0;
    if (!work->renamed) {
        Report(report, work->program, result, kCreateFailed, HostText(work->program, nullptr));
    }
    return work->renamed != 0;
}

void WholeFileEnd(WholeFileWork* work) {
    if (work->file != nullptr) {
        // Removed while it is still open and locked, for the same reason.
        if (!work->renamed) {
            zkFile_Delete(work->program, work->location, work->work, work->work_length);
        }
        zkFile_Close(work->file);
    }
    if (work->directory != nullptr) {
        zkFile_RemoveDirectory(work->program, work->location, work->directory,
                               work->directory_length);
        delete[] work->directory;
    }
    delete[] work->work;
    *work = WholeFileWork{};
}

bool SaveWholeFile(zkProgram program, int location, const char* path, int length,
                   const unsigned char* bytes, int32_t size, SavedFile kind, WholeFileReport report,
                   zkVariable result) {
    WholeFileWork work;
    if (!WholeFileBegin(program, location, path, length, kind, report, result, &work)) {
        return false;
    }
    bool saved = WriteAll(work.file, bytes, size);
    // The file's own text goes with it when it closes.
    if (!saved) Report(report, program, result, kWriteFailed, HostText(program, work.file));
    saved = saved && WholeFileCommit(&work, report, result);
    WholeFileEnd(&work);
    return saved;
}
