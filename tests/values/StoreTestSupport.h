// Helpers for the compiled-file store tests: little-endian byte builders and
// a compiled file made of given sections in the in-memory file layer.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/MemoryFile.h"
#include "values/TaggedFile.h"

// Appends little-endian integers and raw text to a byte vector.
class ByteWriter {
   public:
    ByteWriter& U8(uint32_t value) {
        bytes_.push_back(uint8_t(value));
        return *this;
    }
    ByteWriter& U16(uint32_t value) { return U8(value).U8(value >> 8); }
    ByteWriter& U32(uint32_t value) { return U16(value).U16(value >> 16); }
    ByteWriter& Text(const std::string& text) {
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    ByteWriter& Raw(const Bytes& bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    const Bytes& bytes() const { return bytes_; }
    operator Bytes() const { return bytes_; }

   private:
    Bytes bytes_;
};

struct Section {
    const char* tag;
    Bytes bytes;
};

// A whole compiled file laid out by hand: header, sections, directory.
inline Bytes CompiledFile(const std::vector<Section>& sections, uint32_t version = 0x1000D) {
    ByteWriter body;
    ByteWriter directory;
    uint32_t offset = TaggedFile::kHeaderSize;
    for (const Section& section : sections) {
        body.Raw(section.bytes);
        directory.Text(std::string(section.tag, 4)).U32(offset).U32(uint32_t(section.bytes.size()));
        offset += uint32_t(section.bytes.size());
    }
    ByteWriter file;
    file.Text("Zirk").U32(version);
    for (int i = 0; i < TaggedFile::kSignatureSize; ++i) file.U8(0);
    file.U32(offset).U32(uint32_t(sections.size())).Raw(body).Raw(directory);
    return file;
}

// Stores the bytes as path in the manager and opens them for reading.
inline bool OpenBytes(MemoryFileManager& files, TaggedFile& reader, const Bytes& bytes,
                      const std::string& path = "input.zkc") {
    files.SetContents(path, bytes);
    return reader.Open(path.c_str(), FileManager::kOpenRead);
}
