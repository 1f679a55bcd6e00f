// Loads a compiled file with the readers of every section and checks it as a whole.
#include "CompiledFileChecker.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "assembler/FunctionManager.h"
#include "assembler/IdentList.h"
#include "assembler/LocalizedDictionary.h"
#include "assembler/LocalizedLanguages.h"
#include "assembler/OpcodeTable.h"
#include "core/ConsoleApplication.h"
#include "core/win32/Win32FileManager.h"
#include "values/Dictionary.h"
#include "values/Segment.h"
#include "values/SegmentManager.h"
#include "values/TaggedFile.h"
#include "values/VariableHash.h"

namespace {

// Argument vector of count 1 for the console application; the arrays are mutable because the
// constructor takes char pointers.
char program_name[] = "checker";
char* arguments[] = {program_name, nullptr};

// A console application that takes no options and reads through Win32FileManager, so TaggedFile
// opens the checked file from disk.
class CheckerApplication : public ConsoleApplication {
   public:
    CheckerApplication() : ConsoleApplication(1, arguments), files_(this) {}
    FileManager* GetFileManager() override { return &files_; }
    int LongOptionTakesArgument(const char*) override { return 0; }
    int ShortOptionTakesArgument(char) override { return 0; }
    int HandleShortOption(char, const char*) override { return 0; }
    int HandleLongOption(const char*, const char*) override { return 0; }
    const char* SystemErrorText() override { return files_.SystemErrorText(); }

   private:
    Win32FileManager files_;
};

// A variable table whose entries' name indexes can be looked at.
class InspectedVariableHash : public VariableHash {
   public:
    // name_id exposes each entry's name index so the checker can test it against the dictionary.
    explicit InspectedVariableHash(Dictionary* dictionary) : VariableHash(dictionary, 12, 512, 0) {}
    int32_t NameId(int32_t index) const { return entries_[index].name_id; }
};

// Reads the four bytes at at as a little-endian unsigned value; callers must make sure at + 4 fits
// within bytes.
uint32_t U32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

class Checker {
   public:
    explicit Checker(const std::string& path) : path_(path) {}

    // The table checks run only when the layout check found nothing, since they find sections
    // through the directory that check vouched for. Returns all collected problem lines.
    std::string Run() {
        CheckLayout();
        if (problems_.str().empty()) CheckTables();
        return problems_.str();
    }

   private:
    // Streams every part with a fold expression and ends the line, so each call adds exactly one
    // problem line.
    template <class... Parts>
    void Problem(const Parts&... parts) {
        (problems_ << ... << parts) << '\n';
    }

    // Header, sections back to back from offset 32 in directory order, directory last.
    void CheckLayout() {
        // Reads the whole file into memory; a missing file yields an empty string and so the
        // header problem.
        std::ifstream in(path_, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.size() < 32 || bytes.compare(0, 4, "Zirk") != 0) {
            return Problem("no compiled-file header");
        }
        // The header fields sit at fixed offsets: the version at 4, the directory offset at 24 and
        // the directory entry count at 28.
        uint32_t version = U32(bytes, 4);
        uint32_t directory = U32(bytes, 24);
        uint32_t entries = U32(bytes, 28);
        if (version < 0x10001 || version > 0x1000D) Problem("version ", version);
        // Each directory entry is 12 bytes and the directory must be exactly the file's tail;
        // 64-bit sums keep a huge count from wrapping. Passing this check also keeps every entry
        // read below inside bytes.
        if (uint64_t{directory} + 12 * uint64_t{entries} != bytes.size()) {
            return Problem("directory does not end the file");
        }
        uint64_t expected = 32;
        // Sections must follow one another with no gap: with sizes 10 and 6 they start at 32 and
        // 42, the directory at 48, and the file ends at 72.
        for (uint32_t i = 0; i < entries; ++i) {
            uint32_t offset = U32(bytes, directory + 12 * i + 4);
            uint32_t size = U32(bytes, directory + 12 * i + 8);
            if (offset != expected) Problem("section ", i, " at ", offset, ", expected ", expected);
            // An offset or size with the top bit set would read as negative in a 32-bit signed
            // field.
            if ((offset | size) & 0x80000000u) Problem("section ", i, " top bit set");
            expected = uint64_t{offset} + size;
        }
        if (expected != directory) Problem("directory at ", directory, ", sections end ", expected);
    }

    // An index is valid when the dictionary returns a text for it.
    bool Valid(int32_t index) {
        int32_t length = 0;
        return dictionary_.Get(index, &length) != nullptr;
    }

    // Sections are read in dependency order, the dictionary first, because every later table names
    // its texts by dictionary index.
    void CheckTables() {
        CheckerApplication application;
        TaggedFile file(application.GetFileManager());
        if (!file.Open(path_.c_str(), FileManager::kOpenRead)) {
            return Problem("open: ", file.Error().Text());
        }
        if (!dictionary_.Read(file)) return Problem("dict: ", dictionary_.Error().Text());
        InspectedVariableHash globals(&dictionary_);
        InspectedVariableHash system(&dictionary_);
        if (!globals.ReadSection(&file, TaggedFile::Tag("glbl"))) {
            return Problem("glbl: ", globals.Error().Text());
        }
        if (!system.ReadSection(&file, TaggedFile::Tag("syst"))) {
            return Problem("syst: ", system.Error().Text());
        }
        // Every variable of both the global and the system table must name an existing text.
        for (InspectedVariableHash* table : {&globals, &system}) {
            for (int32_t i = 0; i < table->Entries(); ++i) {
                if (!Valid(table->NameId(i))) Problem("variable ", i, " names no text");
            }
        }
        // These entry counts become the bounds for system, global and function operands in
        // CheckCode.
        globals_ = globals.Entries();
        system_ = system.Entries();
        FunctionManager functions(&dictionary_, 8);
        if (!functions.Read(file)) return Problem("func: ", functions.Error().Text());
        SegmentManager segments;
        if (!segments.Read(file)) return Problem("segs: ", segments.Error().Text());
        functions_ = functions.Count();
        CheckFunctions(functions, segments);
        CheckLocalization(application, file);
        // Files without an idnt section are allowed (the template compiler writes none).
        IdentList idents;
        // A missing idnt section makes SeekSection fail and skips the read; only a section that is
        // present and fails to read is a problem.
        int32_t size = 0;
        if (file.SeekSection(TaggedFile::Tag("idnt"), &size) && !idents.Read(file)) {
            Problem("idnt: ", idents.Error().Text());
        }
    }

    // Records for each segment how many locals its code may address; -1 marks a segment that no
    // function owns.
    void CheckFunctions(FunctionManager& functions, SegmentManager& segments) {
        std::vector<int32_t> locals_of_segment(static_cast<size_t>(segments.Count()), -1);
        // The start segment uses the globals as its locals.
        locals_of_segment[static_cast<size_t>(segments.Start())] = globals_;
        for (int32_t i = 0; i < functions.Count(); ++i) {
            Function* function = functions.At(i);
            // Find may return an earlier function with the same name; the check is only that the
            // name finds something.
            if (functions.Find(function->Name().Text(), function->Name().Length()) == nullptr) {
                Problem("function ", i, " not found by name");
            }
            List<FunctionParameter>& parameters = function->Parameters();
            for (FunctionParameter* p = parameters.First(); p; p = parameters.Next()) {
                if (!Valid(p->NameIndex())) Problem("parameter of function ", i, " names no text");
            }
            // Flag 0x01 marks an external function, which must have neither segment nor offset and
            // is not checked further.
            if (function->Flags() & 0x01) {
                if (function->Segment() != -1 || function->Offset() != -1) {
                    Problem("external function ", i, " has code");
                }
                continue;
            }
            int32_t segment = function->Segment();
            // Each defined function needs a segment of its own, and that segment can never be the
            // start segment.
            if (segment < 0 || segment >= segments.Count() || segment == segments.Start()) {
                Problem("function ", i, " in segment ", segment);
                continue;
            }
            if (locals_of_segment[static_cast<size_t>(segment)] != -1) {
                Problem("segment ", segment, " shared by two functions");
            }
            locals_of_segment[static_cast<size_t>(segment)] = function->Locals().Entries();
            Segment* code = segments.GetSegment(segment);
            int16_t last = 0;
            // A function must begin at offset 0 of its segment and end with retn, read from the
            // segment's last two bytes.
            if (function->Offset() != 0 || code->Size() < 2 ||
                code->ReadInt16(code->Size() - 2, last) < 0 || last != kOpRetn) {
                Problem("function ", i, " does not end with retn");
            }
        }
        // Every segment is decoded, including unowned ones, whose locals bound of -1 turns any
        // local operand into a problem.
        for (int32_t s = 0; s < segments.Count(); ++s) {
            CheckCode(*segments.GetSegment(s), locals_of_segment[static_cast<size_t>(s)]);
        }
    }

    // Every segment is a run of whole instructions whose operands name existing entries.
    void CheckCode(const Segment& code, int32_t locals) {
        // Holds one flag per byte offset plus one for the end, so a jump to the segment's end
        // counts as landing on an instruction start.
        std::vector<bool> starts(static_cast<size_t>(code.Size()) + 1, false);
        std::vector<std::pair<int32_t, int32_t>> jumps;  // instruction end, target
        int32_t position = 0;
        // Stops at the first unknown opcode or cut instruction, since the rest of the segment can
        // no longer be split into instructions.
        while (position < code.Size()) {
            starts[static_cast<size_t>(position)] = true;
            int16_t raw = 0;
            code.ReadInt16(position, raw);
            const OpcodeInfo* row = OpcodeByCode(static_cast<uint16_t>(raw));
            if (row == nullptr) {
                return Problem("segment ", code.Index(), ": no opcode ", static_cast<uint16_t>(raw),
                               " at ", position);
            }
            int32_t end = position + InstructionLength(row->code);
            if (end > code.Size()) return Problem("segment ", code.Index(), ": cut instruction");
            int32_t operand = position + 2;
            // An opcode has at most two operands, and a negative kind ends the list early.
            for (int32_t kind : {row->first_kind, row->second_kind}) {
                if (kind < 0) break;
                // Float and integer operands hold values rather than indexes, so they are only
                // stepped over.
                if (kind == kOperandFloat) {
                    operand += 8;
                    continue;
                }
                if (kind == kOperandInteger) {
                    operand += 4;
                    continue;
                }
                int32_t value = 0;
                code.ReadInt32(operand, value);
                operand += 4;
                // Each index operand is bounded by the count of the table it names; a kind with no
                // table gets -1, so any value of that kind is reported.
                int32_t limit = kind == kOperandString     ? dictionary_.Count()
                                : kind == kOperandSystem   ? system_
                                : kind == kOperandGlobal   ? globals_
                                : kind == kOperandLocal    ? locals
                                : kind == kOperandFunction ? functions_
                                                           : -1;
                // A label is relative to the instruction's end: an instruction at 10 that ends at
                // 16 with operand -16 jumps to 0. Targets are checked after the walk, because
                // forward jumps reach instructions not yet marked.
                if (kind == kOperandLabel) {
                    jumps.emplace_back(end, end + value);
                } else if (value < 0 || value >= limit) {
                    Problem("segment ", code.Index(), ": operand ", value, " of ", row->mnemonic,
                            " at ", position, " out of range");
                }
            }
            position = end;
        }
        starts[static_cast<size_t>(code.Size())] = true;
        for (const auto& jump : jumps) {
            // A target must lie within 0..Size and on a marked instruction start.
            if (jump.second < 0 || jump.second > code.Size() ||
                !starts[static_cast<size_t>(jump.second)]) {
                Problem("segment ", code.Index(), ": jump from ", jump.first, " to ", jump.second);
            }
        }
    }

    // Reads locd and then locl. Each language must be found again by its own name, and each
    // entry's chain head must be -1 for an empty chain or an index into the pieces.
    void CheckLocalization(ZirkApplication& application, TaggedFile& file) {
        LocalizedDictionary pieces;
        if (!pieces.Read(file, &dictionary_)) return Problem("locd: ", pieces.Error().Text());
        LocalizedLanguages languages(&application, &dictionary_, &file, 12, 8);
        if (!languages.Read()) return Problem("locl: ", languages.Error().Text());
        for (int32_t n = 0; n < languages.Count(); ++n) {
            int32_t length = 0;
            const char* name = dictionary_.Get(languages.LanguageAt(n)->name, &length);
            LocalizedLanguages::Language* language = languages.FindLanguage(name, length);
            if (language == nullptr) {
                Problem("language ", n, ": ", languages.Error().Text());
                continue;
            }
            for (int32_t e = 0; e < language->index->Count(); ++e) {
                int32_t head = language->index->EntryAt(e)->chain_head;
                if (head < -1 || head >= pieces.Count()) Problem("language ", n, ": chain ", head);
            }
        }
    }

    std::string path_;
    std::ostringstream problems_;
    Dictionary dictionary_;
    int32_t globals_ = 0;
    int32_t system_ = 0;
    int32_t functions_ = 0;
};

}  // namespace

// Builds a new Checker for each call, so no problems or counts carry over from one file to the
// next.
std::string CheckCompiledFile(const std::string& path) { return Checker(path).Run(); }
