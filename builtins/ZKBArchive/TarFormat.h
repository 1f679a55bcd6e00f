// The tar format read and written by the archive builtins: one 512-byte header block per entry,
// then the entry's data in 512-byte blocks, the last padded with zero bytes. Offsets below are
// into the header block. Numbers are octal text; the magic is the old GNU form "ustar  \0".
#pragma once

#include <cstdint>

namespace tar_format {

constexpr int kBlockSize = 512;

constexpr int kNameOffset = 0;
constexpr int kNameLength = 100;
constexpr int kModeOffset = 100;
constexpr int kModeLength = 8;
constexpr int kUidOffset = 108;
constexpr int kUidLength = 8;
constexpr int kGidOffset = 116;
constexpr int kGidLength = 8;
constexpr int kSizeOffset = 124;
constexpr int kSizeLength = 12;
constexpr int kTimeOffset = 136;
constexpr int kTimeLength = 12;
constexpr int kChecksumOffset = 148;
constexpr int kChecksumLength = 8;
constexpr int kTypeOffset = 156;
constexpr int kLinkOffset = 157;
constexpr int kLinkLength = 100;
constexpr int kMagicOffset = 257;
constexpr int kMagicLength = 8;
constexpr int kUserOffset = 265;
constexpr int kUserLength = 32;
constexpr int kGroupOffset = 297;
constexpr int kGroupLength = 32;
constexpr int kMajorOffset = 329;
constexpr int kMajorLength = 8;
constexpr int kMinorOffset = 337;
constexpr int kMinorLength = 8;

constexpr char kMagic[kMagicLength] = {'u', 's', 't', 'a', 'r', ' ', ' ', '\0'};
// POSIX ustar archives ("ustar\0" and version "00") keep the leading components of a long name
// in a prefix field, joined to the name field with a "/". The old GNU form above uses those
// bytes for other fields.
constexpr char kUstarMagic[] = {'u', 's', 't', 'a', 'r', '\0', '0', '0'};
constexpr int kPrefixOffset = 345;
constexpr int kPrefixLength = 155;

// Digits written into the numeric fields, each followed by a NUL.
constexpr int kModeDigits = 7;      // kModeLength - 1
constexpr int kSizeDigits = 11;     // kSizeLength - 1
constexpr int kChecksumDigits = 7;  // kChecksumLength - 1
// Names are stored with at most this many bytes, so that a NUL always follows.
constexpr int kStoredNameLimit = kNameLength - 1;

// The checksum is the sum of the header's bytes with its own field counted as eight blanks;
// a header of zero bytes sums to exactly this and marks the end of the archive.
constexpr uint32_t kEmptyHeaderSum = kChecksumLength * ' ';

// Type flags and the entry type codes they give.
constexpr char kFlagFile = '0';
constexpr char kFlagHardLink = '1';
constexpr char kFlagSymbolicLink = '2';
constexpr char kFlagDirectory = '5';
// Entries that describe the next entry instead of being one: a GNU long name and long link name
// (the data is the name, NUL-terminated), and pax extended headers for the next entry and for
// all later ones (the data is records "<length> <key>=<value>\n", length counting the whole
// record). Of the records, "path" and "linkpath" are read.
constexpr char kFlagLongName = 'L';
constexpr char kFlagLongLink = 'K';
constexpr char kFlagPaxHeader = 'x';
constexpr char kFlagPaxGlobal = 'g';
// The most data such an entry may have; a longer one is taken as damage.
constexpr uint32_t kMaxExtendedData = 1 << 20;

// A bzip2-compressed archive begins "BZh" and a block-size digit 1-9.
constexpr int kSignatureLength = 4;

}  // namespace tar_format
