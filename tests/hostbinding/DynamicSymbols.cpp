/*
 * Reads the whole file into memory and walks its ELF64 section headers to the first dynamic symbol
 * table, collecting the names of symbols that are defined, bound global or weak, and neither
 * hidden nor internal. Each record is copied out through ReadAt, which refuses any offset whose
 * record would reach past the loaded bytes, so a short or malformed file ends the walk instead of
 * reading beyond the vector. Names are taken from the string table that the symbol table's link
 * field names.
 */
#include "tests/hostbinding/DynamicSymbols.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// The parts of the ELF64 records read here, at their offsets in the file format.
struct ElfHeader {
    unsigned char ident[16];
    uint16_t type, machine;
    uint32_t version;
    uint64_t entry, program_headers, section_headers;
    uint32_t flags;
    uint16_t header_size, program_header_size, program_header_count;
    uint16_t section_header_size, section_header_count, section_names;
};
struct SectionHeader {
    uint32_t name, type;
    uint64_t flags, address, offset, size;
    uint32_t link, info;
    uint64_t alignment, entry_size;
};
struct Symbol {
    uint32_t name;
    unsigned char info, other;
    uint16_t section;
    uint64_t value, size;
};
// Records are copied from the file bytes with memcpy, field by field unconverted, so each struct
// must match its on-disk size exactly.
static_assert(sizeof(ElfHeader) == 64 && sizeof(SectionHeader) == 64 && sizeof(Symbol) == 24);

constexpr uint32_t kDynamicSymbolTable = 11;
constexpr unsigned kBindGlobal = 1, kBindWeak = 2;
constexpr unsigned kVisibilityHidden = 2, kVisibilityInternal = 1;

template <typename T>
bool ReadAt(const std::vector<char>& file, uint64_t offset, T* out) {
    // Subtracting instead of adding keeps offset plus size from wrapping: an offset near 2^64
    // fails the first test rather than overflowing into a small value.
    if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
    std::memcpy(out, file.data() + offset, sizeof(T));
    return true;
}

}  // namespace

bool ReadExportedSymbols(const std::string& path, std::set<std::string>* names,
                         std::string* error) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ElfHeader header;
    // Bytes 0 to 3 are the ELF magic, ident[4] == 2 marks the 64-bit class and ident[5] == 1
    // little-endian data; an empty or unreadable file fails the first ReadAt.
    if (!ReadAt(file, 0, &header) ||
        std::memcmp(header.ident,
                    "\x7f"
                    "ELF",
                    4) != 0 ||
        header.ident[4] != 2 || header.ident[5] != 1) {
        *error = path + ": not a 64-bit little-endian ELF file";
        return false;
    }
    for (uint16_t i = 0; i < header.section_header_count; i++) {
        SectionHeader table;
        // A section header lying outside the file ends the search, which then reports that there
        // is no dynamic symbol table.
        if (!ReadAt(file, header.section_headers + uint64_t{i} * sizeof table, &table)) break;
        if (table.type != kDynamicSymbolTable) continue;
        SectionHeader strings;
        if (!ReadAt(file, header.section_headers + uint64_t{table.link} * sizeof strings,
                    &strings)) {
            break;
        }
        // Only whole records are read: a table of size 50 yields the records at 0 and 24, and its
        // last 2 bytes are ignored.
        for (uint64_t at = 0; at + sizeof(Symbol) <= table.size; at += sizeof(Symbol)) {
            Symbol symbol;
            if (!ReadAt(file, table.offset + at, &symbol)) break;
            // Binding sits in the high four bits of info and visibility in the low two bits of
            // other; section 0 marks an undefined, imported symbol.
            unsigned bind = symbol.info >> 4;
            unsigned visibility = symbol.other & 3;
            if (symbol.section == 0 || (bind != kBindGlobal && bind != kBindWeak) ||
                visibility == kVisibilityHidden || visibility == kVisibilityInternal) {
                continue;
            }
            // A bad name index, or a string table reaching past the file, skips only that symbol.
            if (symbol.name >= strings.size || strings.offset + strings.size > file.size())
                continue;
            const char* name = file.data() + strings.offset + symbol.name;
            size_t length = 0;
            while (length < strings.size - symbol.name && name[length] != '\0') length++;
            names->insert(std::string(name, length));
        }
        // Only the first dynamic symbol table is read, and success is reported even when no name
        // qualified.
        return true;
    }
    *error = path + ": no dynamic symbol table";
    return false;
}
