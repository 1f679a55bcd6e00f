// Mutations of tag-language sources for the bounded fuzz runs: bytes
// flipped, pieces of tag language inserted, spans deleted, repeated or cut
// off. ZIRK_FUZZ_SEED in the environment varies the inputs.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../support/TempDir.h"

namespace fuzz {

// Fragments inserted by Mutate: single delimiters, operators, malformed numbers and opening or
// closing tags. Opening and closing tags are listed separately, so insertions can produce
// unbalanced nesting.
inline const char* const kPieces[] = {
    "<",
    ">",
    "\"",
    "'",
    "{",
    "}",
    "(",
    ")",
    "[",
    "]",
    "].",
    "\\",
    "/",
    "=",
    ":",
    ",",
    "-",
    "++",
    "--",
    ".",
    " ",
    "\n",
    "\0",
    "0x",
    "1.2.",
    "eq",
    "and",
    "not",
    "bitoc",
    "fmt",
    "$",
    "<ZkIF EXPR=\"{",
    "<ZkELSE>",
    "</ZkIF>",
    "<ZkWHILE EXPR=\"{l.i}\">",
    "</ZkWHILE>",
    "<ZkFOR COUNT=\"2\">",
    "</ZkFOR>",
    "<ZkFUNCTION NAME=\"f\">",
    "</ZkFUNCTION>",
    "<ZkASSIGNARRAY VALUE=\"1\" NAME=\"l.a\">",
    "</ZkASSIGNARRAY>",
    "<ZkDIMENSION INDEX=\"",
    "<ZkCALL ACTION=\"a\" METHOD=\"b\">",
    "</ZkCALL>",
    "<ZkSMTP TO=\"a\" FROM=\"b\" MAILHOST=\"c\">",
    "</ZkSMTP>",
    "<ZkLOCALIZED>",
    "<ZkLOCALIZED-TEXT LANGUAGE=\"en\">",
    "</ZkLOCALIZED-TEXT>",
    "</ZkLOCALIZED>",
    "<ZkIFDEF NAME=\"X\">",
    "</ZkIFDEF>",
    "<ZkCOMMENT>",
    "</ZkCOMMENT>",
    "<ZkEVAL EXPR=\"{",
    "}\">",
    "[l.f].g(",
    "l.a[1]",
    "l.s:m",
    "f(",
    "<ZkINCLUDE FILE=\"",
    "<ZkASYNC>",
    "</ZkASYNC>",
    "<ZkCAPTURE VARIABLE=\"",
};

// Reads every file with the `.zks` extension in ZIRK_CORPUS_DIR. Directory iteration order is
// unspecified, so the order of the returned sources may vary between systems.
inline std::vector<std::string> CorpusSources() {
    std::vector<std::string> sources;
    for (const auto& entry : std::filesystem::directory_iterator(ZIRK_CORPUS_DIR)) {
        if (entry.path().extension() == ".zks")
            sources.push_back(TempDir::Read(entry.path().string()));
    }
    return sources;
}

inline unsigned Seed() {
    const char* seed = std::getenv("ZIRK_FUZZ_SEED");
    // The value is parsed in base 10, so text that is not a number yields 0. Without the variable,
    // a fixed seed keeps runs repeatable.
    return seed != nullptr ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : 20261212u;
}

// Applies 1 to 4 random edits in a row, each working on the previous edit's result. Given the same
// generator state and source, the output is the same, since every random draw happens in a fixed
// order.
inline std::string Mutate(const std::string& source, std::mt19937& random) {
    std::string text = source;
    int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; e++) {
        // The position may equal the length, so inserts can append; an edit that needs an existing
        // byte skips itself there.
        size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        switch (random() % 5) {
            case 0:
                if (at < text.size()) text[at] = static_cast<char>(random() % 256);
                break;
            case 1: {
                const char* piece = kPieces[random() % (sizeof(kPieces) / sizeof(kPieces[0]))];
                // The "\0" piece would give an empty std::string if built from the char pointer,
                // so a string of one zero byte is built explicitly.
                text.insert(at, piece[0] == '\0' ? std::string(1, '\0') : std::string(piece));
                break;
            }
            case 2:
                if (at < text.size()) text.erase(at, 1 + random() % 16);
                break;
            case 3:
                if (at < text.size()) text.insert(at, text.substr(at, 1 + random() % 24));
                break;
            default:
                // Truncation may leave the text empty, after which every later edit works at
                // position 0.
                text = text.substr(0, at);
                break;
        }
    }
    return text;
}

}  // namespace fuzz
