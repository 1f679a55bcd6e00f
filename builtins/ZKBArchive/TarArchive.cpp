#include "builtins/ZKBArchive/TarArchive.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/ZKBArchive/TarFormat.h"

using namespace tar_format;

namespace {

// zkFile_Open modes.
constexpr int kOpenRead = 1;
// Write, create, exclusive: fails on anything already there, a link (even one to nothing)
// included, so that no byte goes through a link.
constexpr int kOpenWriteExclusive = 0x26;
// A file made now is its owner's alone (0600), where the host knows the bit.
constexpr int kOpenPrivate = 0x100;

// A numeric field, in either form GNU tar writes: octal digits after optional blanks, ended by
// a NUL or a blank or the field's end (a field that begins with a NUL is 0); or base-256, a first
// byte 0x80 (positive) or 0xFF (negative) and the value in the remaining bytes, big-endian. False
// for anything else, and for a value that does not fit 63 bits.
bool ParseNumber(const unsigned char* field, int length, int64_t* value) {
    if (field[0] == 0x80 || field[0] == 0xFF) {
        bool negative = field[0] == 0xFF;
        // Two's complement over the whole field: the value's high bits must all copy the sign.
        uint64_t bits = negative ? ~uint64_t{0} : 0;
        for (int i = 1; i < length; i++) {
            if ((bits >> 56) != (negative ? 0xFFu : 0u)) return false;
            bits = (bits << 8) | field[i];
        }
        auto signed_bits = static_cast<int64_t>(bits);
        if ((signed_bits < 0) != negative) return false;
        *value = signed_bits;
        return true;
    }
    int i = 0;
    if (field[0] == '\0') {
        *value = 0;
        return true;
    }
    while (i < length && std::isspace(field[i])) i++;
    int first_digit = i;
    int64_t number = 0;
    for (; i < length && field[i] >= '0' && field[i] <= '7'; i++) {
        if (number > (INT64_MAX >> 3)) return false;
        number = number * 8 + (field[i] - '0');
    }
    if (i == first_digit || (i < length && field[i] != '\0' && !std::isspace(field[i]))) {
        return false;
    }
    *value = number;
    return true;
}

// A numeric field that is no count of bytes, taken into 32 bits: a larger value is saturated,
// as a 32-bit strtol saturates.
bool NumberField(const unsigned char* header, int offset, int length, int32_t* value) {
    int64_t number = 0;
    if (!ParseNumber(header + offset, length, &number)) return false;
    *value = static_cast<int32_t>(std::clamp<int64_t>(number, INT32_MIN, INT32_MAX));
    return true;
}

// Copies a text field of up to `limit` bytes, NUL-terminated.
void TextField(char* out, const unsigned char* header, int offset, int length, int limit) {
    const auto* field = reinterpret_cast<const char*>(header + offset);
    size_t n = strnlen(field, static_cast<size_t>(length));
    if (n > static_cast<size_t>(limit)) n = static_cast<size_t>(limit);
    std::memcpy(out, field, n);
    out[n] = '\0';
}

// A text field up to its first NUL.
std::string TextOf(const unsigned char* header, int offset, int length) {
    const auto* field = reinterpret_cast<const char*>(header + offset);
    return std::string(field, strnlen(field, static_cast<size_t>(length)));
}

// The name of a header: the name field, behind the prefix field in a POSIX ustar header.
std::string HeaderName(const unsigned char* header) {
    std::string name = TextOf(header, kNameOffset, kNameLength);
    if (std::memcmp(header + kMagicOffset, kUstarMagic, sizeof kUstarMagic) != 0) return name;
    std::string prefix = TextOf(header, kPrefixOffset, kPrefixLength);
    return prefix.empty() ? name : prefix + "/" + name;
}

// What pax records say of the next entry (or, in a global header, of every later one).
struct PaxRecords {
    std::string path;
    bool has_path = false;
    std::string link;
    bool has_link = false;
    std::string size;  // decimal, in place of the header's size
    bool has_size = false;
};

// Takes "path", "linkpath" and "size" from pax records; false when the records are malformed.
bool ReadPaxRecords(const std::string& data, PaxRecords* records) {
    for (size_t at = 0; at < data.size();) {
        size_t length = 0, digits = at;
        while (digits < data.size() && data[digits] >= '0' && data[digits] <= '9' &&
               length <= kMaxExtendedData) {
            length = length * 10 + static_cast<size_t>(data[digits++] - '0');
        }
        size_t end = at + length;
        if (digits == at || digits >= data.size() || data[digits] != ' ' ||
            length > data.size() - at || length < digits - at + 2 || data[end - 1] != '\n') {
            // Zero bytes may pad the data to whole blocks.
            return data.find_first_not_of('\0', at) == std::string::npos;
        }
        size_t equals = data.find('=', digits + 1);
        if (equals == std::string::npos || equals >= end) return false;
        std::string key = data.substr(digits + 1, equals - digits - 1);
        std::string value = data.substr(equals + 1, end - 1 - equals - 1);
        if (key == "path") {
            records->path = value;
            records->has_path = true;
        } else if (key == "linkpath") {
            records->link = value;
            records->has_link = true;
        } else if (key == "size") {
            records->size = value;
            records->has_size = true;
        }
        at = end;
    }
    return true;
}

// A pax size: decimal digits only, at most 32 bits.
bool PaxSize(const std::string& text, uint32_t* size) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > UINT32_MAX) return false;
    *size = static_cast<uint32_t>(value);
    return true;
}

// The blocks of data behind an entry's header. A directory or a hard link (by its type flag)
// has none whatever its size says, as both GNU tar and python read it: what follows is the next
// header. An old-style directory (a file flag and a name that ends in "/") keeps its data, as in
// GNU tar.
int64_t DataBlocks(const TarEntry& entry, char flag) {
    if (flag == kFlagDirectory || flag == kFlagHardLink) return 0;
    return (static_cast<int64_t>(entry.size) + kBlockSize - 1) / kBlockSize;
}

// `digits` octal digits with leading zeros, then a NUL.
void WriteOctal(unsigned char* header, int offset, int digits, uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*o", digits, value);
    std::memcpy(header + offset, text, static_cast<size_t>(digits) + 1);
}

uint32_t HeaderSum(const unsigned char* header) {
    uint32_t sum = kEmptyHeaderSum;
    for (int i = 0; i < kBlockSize; i++) {
        if (i < kChecksumOffset || i >= kChecksumOffset + kChecksumLength) sum += header[i];
    }
    return sum;
}

int TypeCode(char flag, const std::string& name) {
    switch (flag) {
        case '\0':
        case kFlagFile:
            return !name.empty() && name.back() == '/' ? TarEntry::kDirectory : TarEntry::kFile;
        case kFlagHardLink:
            return TarEntry::kHardLink;
        case kFlagSymbolicLink:
            return TarEntry::kSymbolicLink;
        case kFlagDirectory:
            return TarEntry::kDirectory;
        default:
            return TarEntry::kOther;
    }
}

// Reads until count bytes arrived, the data ended or an error came.
int ReadFully(TarFileIO* io, void* buffer, int count) {
    int done = 0;
    while (done < count) {
        int n = io->Read(static_cast<char*>(buffer) + done, count - done);
        if (n < 0) return n;
        if (n == 0) break;
        done += n;
    }
    return done;
}

}  // namespace

TarArchive::TarArchive(zkProgram program, const char* path, int length, int location)
    : program_(program), path_(path), length_(length), location_(location) {}

TarArchive::~TarArchive() {
    delete io_;
    // An archive not finished leaves the old one as it was.
    WholeFileEnd(&save_);
    if (file_) zkFile_Close(file_);
    delete[] header_;
}

bool TarArchive::Fail(const char* text) {
    error_.Assign(text);
    return false;
}

bool TarArchive::FailWith(const String& text) {
    error_.Assign(text.Text(), text.Length());
    return false;
}

bool TarArchive::OpenArchive() {
    file_ = zkFile_Open(program_, location_, path_, length_, kOpenRead);
    if (file_ == nullptr) return Fail("Failed to open archive");
    char signature[kSignatureLength];
    int n = zkFile_Read(file_, signature, kSignatureLength);
    if (n < 0) {
        const char* text = zkFile_Error(program_, file_, nullptr);
        return Fail(text ? text : "");
    }
    if (n > 0 && IsBzip2Signature(signature, static_cast<unsigned>(n))) {
        io_ = new TarFileIO_BZ2(program_, file_);
    } else {
        io_ = new TarFileIO(program_, file_);
    }
    if (!io_->Open()) return FailWith(io_->Error());
    if (zkFile_Seek(file_, 0) != 0) {
        const char* text = zkFile_Error(program_, file_, nullptr);
        return Fail(text ? text : "");
    }
    return true;
}

TarArchive::HeaderResult TarArchive::FirstEntry() {
    next_header_ = 0;
    return ReadHeader();
}

TarArchive::HeaderResult TarArchive::NextEntry() { return ReadHeader(); }

TarArchive::HeaderResult TarArchive::ReadHeader() {
    PaxRecords records;
    for (;;) {
        int64_t header_at = next_header_;
        HeaderResult read = ReadBlock();
        if (read != HeaderResult::kEntry || entry_.type == TarEntry::kEnd) return read;
        char flag = static_cast<char>(header_[kTypeOffset]);
        if (flag != kFlagLongName && flag != kFlagLongLink && flag != kFlagPaxHeader &&
            flag != kFlagPaxGlobal) {
            if (records.has_path) {
                entry_.name = records.path;
                entry_.type = TypeCode(flag, records.path);
            }
            if (records.has_link) entry_.link = records.link;
            // The data, and so the next header, end where the record says, as GNU tar and
            // python read it.
            if (records.has_size && !PaxSize(records.size, &entry_.size)) {
                return Fail("Invalid entry size"), HeaderResult::kFailed;
            }
            next_header_ = header_at + kBlockSize + DataBlocks(entry_, flag) * kBlockSize;
            return HeaderResult::kEntry;
        }
        if (entry_.size > kMaxExtendedData) {
            return Fail("Extended header too long"), HeaderResult::kFailed;
        }
        std::string data(entry_.size, '\0');
        int n = ReadFully(io_, data.data(), static_cast<int>(data.size()));
        if (n < 0) return FailWith(io_->Error()), HeaderResult::kFailed;
        if (n < static_cast<int>(data.size())) {
            return Fail("Unexpected end of archive data"), HeaderResult::kFailed;
        }
        if (flag == kFlagPaxGlobal) {
            // Settings for all later entries are not kept: of them only names would matter here,
            // and a name shared by every entry makes no archive. A size for every entry cannot
            // be read alike by all readers; such an archive is taken as damage.
            PaxRecords global;
            if (!ReadPaxRecords(data, &global)) {
                return Fail("Invalid extended header"), HeaderResult::kFailed;
            }
            if (global.has_size) return Fail("Invalid entry size"), HeaderResult::kFailed;
        } else if (flag == kFlagPaxHeader) {
            if (!ReadPaxRecords(data, &records)) {
                return Fail("Invalid extended header"), HeaderResult::kFailed;
            }
        } else {
            std::string& text = flag == kFlagLongName ? records.path : records.link;
            text.assign(data.c_str());  // up to the terminating NUL
            (flag == kFlagLongName ? records.has_path : records.has_link) = true;
        }
    }
}

TarArchive::HeaderResult TarArchive::ReadBlock() {
    if (header_ == nullptr) header_ = new unsigned char[kBlockSize];
    int64_t reached = io_->SkipTo(next_header_);
    if (reached < 0) return FailWith(io_->Error()), HeaderResult::kFailed;
    if (reached != next_header_) {
        return Fail("Unexpected end of archive data"), HeaderResult::kFailed;
    }
    int n = ReadFully(io_, header_, kBlockSize);
    if (n < 0) return FailWith(io_->Error()), HeaderResult::kFailed;
    if (n == 0) return HeaderResult::kEndOfData;
    // Bytes too few for a block after the last entry end the archive, as in GNU tar; an archive
    // that is shorter than one block is none.
    if (n < kBlockSize) {
        if (next_header_ > 0) return HeaderResult::kEndOfData;
        return Fail("Unexpected end of archive data"), HeaderResult::kFailed;
    }

    uint32_t sum = HeaderSum(header_);
    if (sum == kEmptyHeaderSum) {
        entry_ = TarEntry{};
        entry_.type = TarEntry::kEnd;
        next_header_ += kBlockSize;
        return HeaderResult::kEntry;
    }
    int64_t stored_sum = 0;
    if (!ParseNumber(header_ + kChecksumOffset, kChecksumLength, &stored_sum) ||
        stored_sum != sum) {
        return Fail("Checksum mismatch"), HeaderResult::kFailed;
    }
    // The size says where the next header is: one read any other way than GNU tar reads it
    // would take the entry's data for headers. Sizes past 32 bits are not supported.
    int64_t size = 0;
    if (!ParseNumber(header_ + kSizeOffset, kSizeLength, &size) || size < 0 ||
        size > int64_t{UINT32_MAX}) {
        return Fail("Invalid entry size"), HeaderResult::kFailed;
    }

    entry_ = TarEntry{};
    entry_.name = HeaderName(header_);
    entry_.size = static_cast<uint32_t>(size);
    const struct {
        int offset;
        int length;
        int32_t* value;
        const char* failure;
    } numbers[] = {
        {kModeOffset, kModeLength, &entry_.mode, "Invalid entry mode"},
        {kUidOffset, kUidLength, &entry_.uid, "Invalid entry owner"},
        {kGidOffset, kGidLength, &entry_.gid, "Invalid entry group"},
        {kTimeOffset, kTimeLength, &entry_.time, "Invalid entry time"},
    };
    for (const auto& number : numbers) {
        if (!NumberField(header_, number.offset, number.length, number.value)) {
            return Fail(number.failure), HeaderResult::kFailed;
        }
    }
    entry_.type = TypeCode(static_cast<char>(header_[kTypeOffset]), entry_.name);
    entry_.link = TextOf(header_, kLinkOffset, kLinkLength - 1);
    TextField(entry_.user, header_, kUserOffset, kUserLength, kUserLength - 1);
    TextField(entry_.group, header_, kGroupOffset, kGroupLength, kGroupLength - 1);
    // Device numbers matter only to device entries, which are never extracted; as GNU tar does
    // for other entries, what is not a number there is taken as 0.
    if (!NumberField(header_, kMajorOffset, kMajorLength, &entry_.major)) entry_.major = 0;
    if (!NumberField(header_, kMinorOffset, kMinorLength, &entry_.minor)) entry_.minor = 0;

    int64_t blocks = (static_cast<int64_t>(entry_.size) + kBlockSize - 1) / kBlockSize;
    next_header_ += kBlockSize + blocks * kBlockSize;
    return HeaderResult::kEntry;
}

TarArchive::ExtractResult TarArchive::ExtractFile(const char* path, int length, int location) {
    // The host sets no mode but read-only afterwards: an entry that others may not read is made
    // its owner's alone from the start, so that none of its bytes is ever readable by them.
    int mode = kOpenWriteExclusive | ((entry_.mode & 04) == 0 ? kOpenPrivate : 0);
    zkFile out = zkFile_Open(program_, location, path, length, mode);
    if (out == nullptr) {
        error_.Assign("Failed to open file \"");
        error_.Append(path, length);
        error_.Append("\" for writing");
        return ExtractResult::kNotWritten;
    }
    // The pending block serves as the piece: an archive being read is not written.
    if (pending_.empty()) pending_.resize(kIoSize);
    char* piece = pending_.data();
    ExtractResult result = ExtractResult::kWritten;
    // The next header is found by its offset: data left unread after a failed write is skipped.
    for (uint32_t left = entry_.size; left > 0 && result == ExtractResult::kWritten;) {
        int want = left < static_cast<uint32_t>(kIoSize) ? static_cast<int>(left) : kIoSize;
        int n = ReadFully(io_, piece, want);
        if (n < 0) {
            FailWith(io_->Error());
            result = ExtractResult::kFailed;
        } else if (n > 0 && zkFile_Write(out, piece, n) != n) {
            const char* text = zkFile_Error(program_, out, nullptr);
            Fail(text ? text : "");
            result = ExtractResult::kNotWritten;
        } else if (n < want) {
            // The file keeps what arrived, but the archive was cut short.
            Fail("Unexpected end of archive data");
            result = ExtractResult::kFailed;
        }
        left -= static_cast<uint32_t>(want);
    }
    zkFile_Close(out);
    return result;
}

bool TarArchive::CreateTemporary(bool compress) {
    if (!WholeFileBegin(program_, location_, path_, length_, SavedFile::kUsual, nullptr, nullptr,
                        &save_)) {
        return Fail("Failed to create temporary file");
    }
    if (compress) {
        io_ = new TarFileIO_BZ2(program_, save_.file);
    } else {
        io_ = new TarFileIO(program_, save_.file);
    }
    if (!io_->Open()) return FailWith(io_->Error());
    return true;
}

void TarArchive::LeaveOut(const std::string& path, const char* reason) {
    if (left_out_.size() >= kMaxLeftOut) return;
    if (!left_out_.empty()) left_out_ += ", ";
    left_out_ += "\"" + path + "\" (" + reason + ")";
}

bool TarArchive::AddFile(const char* path, int length, const char* name, int name_length,
                         int location) {
    auto host_failed = [&] {
        const char* text = zkFile_Error(program_, nullptr, nullptr);
        LeaveOut(std::string(path, static_cast<size_t>(length)), text ? text : "");
        return true;
    };
    // The type is looked at again before any open: the name may lead elsewhere by now.
    int mode = zkFile_Mode(program_, location, path, length);
    if (mode < 0) return host_failed();
    if (IsSpecialFileMode(mode)) {
        LeaveOut(std::string(path, static_cast<size_t>(length)), kNotRegularFile);
        return true;
    }
    zkFile in = zkFile_Open(program_, location, path, length, kOpenRead);
    if (in == nullptr) return host_failed();
    // The size of what was opened, without opening the name once more.
    int64_t size = zkFile_Length(in);
    if (size < 0) {
        const char* text = zkFile_Error(program_, in, nullptr);
        LeaveOut(std::string(path, static_cast<size_t>(length)), text ? text : "");
        zkFile_Close(in);
        return true;
    }
    if (size > static_cast<int64_t>(UINT32_MAX)) {
        zkFile_Close(in);
        error_.Assign("File \"");
        error_.Append(path, length);
        error_.Append("\" is too large for a tar archive");
        return false;
    }
    // A time the host cannot give (before 1970, after 2038) is written as 0.
    int time = zkFile_Time(program_, location, path, length);
    if (time < 0) time = 0;

    unsigned char header[kBlockSize] = {};
    int stored = name_length < kStoredNameLimit ? name_length : kStoredNameLimit;
    std::memcpy(header + kNameOffset, name, static_cast<size_t>(stored));
    WriteOctal(header, kModeOffset, kModeDigits, static_cast<uint32_t>(mode) & 0777);
    WriteOctal(header, kUidOffset, kModeDigits, 0);
    WriteOctal(header, kGidOffset, kModeDigits, 0);
    WriteOctal(header, kSizeOffset, kSizeDigits, static_cast<uint32_t>(size));
    WriteOctal(header, kTimeOffset, kSizeDigits, static_cast<uint32_t>(time));
    std::memcpy(header + kMagicOffset, kMagic, kMagicLength);
    WriteOctal(header, kChecksumOffset, kChecksumDigits, HeaderSum(header));

    bool ok = Emit(header, kBlockSize) && CopyIntoArchive(in, path, size);
    zkFile_Close(in);
    return ok;
}

bool TarArchive::Emit(const void* data, int count) {
    if (pending_.empty()) pending_.resize(kIoSize);
    for (const char* bytes = static_cast<const char*>(data); count > 0;) {
        if (pending_used_ == kIoSize && !Flush()) return false;
        int n = std::min(count, kIoSize - pending_used_);
        std::memcpy(pending_.data() + pending_used_, bytes, static_cast<size_t>(n));
        pending_used_ += n;
        bytes += n;
        count -= n;
    }
    return true;
}

bool TarArchive::Flush() {
    if (pending_used_ == 0) return true;
    int n = pending_used_;
    pending_used_ = 0;
    return io_->Write(pending_.data(), n) == n || FailWith(io_->Error());
}

// The file's bytes go straight into the room of the pending block, read as large as they come.
bool TarArchive::CopyIntoArchive(zkFile file, const char* path, int64_t size) {
    if (pending_.empty()) pending_.resize(kIoSize);
    for (int64_t left = size; left > 0;) {
        if (pending_used_ == kIoSize && !Flush()) return false;
        int room = kIoSize - pending_used_;
        int want = left < room ? static_cast<int>(left) : room;
        int n = zkFile_Read(file, pending_.data() + pending_used_, want);
        if (n < 0) {
            const char* text = zkFile_Error(program_, file, nullptr);
            return Fail(text ? text : "");
        }
        // The header already promised `size` bytes: a file that shrank meanwhile would leave
        // the archive unreadable.
        if (n == 0) {
            error_.Assign("File \"");
            error_.Append(path);
            error_.Append("\" changed while it was archived");
            return false;
        }
        pending_used_ += n;
        left -= n;
    }
    static const char kZeros[kBlockSize] = {};
    int tail = static_cast<int>(size % kBlockSize);
    return tail == 0 || Emit(kZeros, kBlockSize - tail);
}

bool TarArchive::FinishArchive() {
    if (!Flush()) return false;
    if (!io_->Finish()) return FailWith(io_->Error());
    if (!WholeFileCommit(&save_, nullptr, nullptr)) return Fail("Failed to rename temporary file");
    delete io_;
    io_ = nullptr;
    WholeFileEnd(&save_);
    return true;
}
