/*
 * Turns the parser's back-end calls into assembly text on a borrowed CompilerOutput, which
 * SetOutput can swap and Finish flushes at the end of a run. Instruction heads come from
 * kKnownInstructions, a slot table built once from two code lists, so WriteOpcode and WriteJump
 * find each opcode without searching. String, variable, parameter, ident and localized directives
 * all pass their text through WriteQuotedString, whose mode decides how backslashes are read.
 * Features newer than the target engine are checked by WriteVersion against kMinimumEngine,
 * reported, and still written; the read-only access opcodes are instead downgraded when the target
 * is too old.
 */
#include "compiler/FileCompilerParser.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "assembler/Opcode.h"
#include "assembler/OpcodeTable.h"
#include "compiler/AssemblyLine.h"
#include "compiler/CompilerApplication.h"
#include "compiler/CompilerOutput.h"
#include "compiler/StringOutput.h"
#include "compiler/Tokenizer.h"
#include "core/NumberConversion.h"

namespace {

// Target version used by TargetEngineVersion when there is no application.
constexpr double kDefaultEngineVersion = 5.52;
// The version minor written after the read-only element and member opcodes; they are kept only
// when the target is newer than kReadOnlyAccessEngine, and otherwise WriteOpcode writes the plain
// element or member opcode.
constexpr int kVersionReadOnlyAccess = 3;
constexpr double kReadOnlyAccessEngine = 4.06;

const double kMinimumEngine[] = {0,    4.00, 4.03, 4.07, 4.11, 4.15, 4.1506, 4.1509,
                                 5.07, 5.17, 5.18, 5.24, 5.35, 5.51, 0};
constexpr int kVersionCount = static_cast<int>(sizeof(kMinimumEngine) / sizeof(kMinimumEngine[0]));

// Indexed by label kind; WriteLabelName puts the prefix before the number, so kind 2 and number 5
// give L_loop_5, and a kind outside the table writes the bare number.
const char* const kLabelPrefixes[] = {
    "L_end_",
    "L_start_",
    "L_loop_",
    "L_versiontest_a_new_",
    "L_versiontest_a_loop_",
    "L_versiontest_b_new_",
    "L_versiontest_b_loop_",
};

// The instructions WriteOpcode writes; the push and pop families, the label
// instructions, pushf and call have writers of their own.
const int kWrittenCodes[] = {
    kOpPushn,       kOpPop,        kOpPopn,       kOpSpush,       kOpSpop,       kOpOut,
    kOpAdd,         kOpSub,        kOpCat,        kOpBitand,      kOpBitor,      kOpBitxor,
    kOpBitoc,       kOpBitsl,      kOpBitsr,      kOpDiv,         kOpMul,        kOpMod,
    kOpRounds,      kOpCrypt,      kOpPow,        kOpCmp,         kOpAnd,        kOpOr,
    kOpIn,          kOpCin,        kOpEin,        kOpEcin,        kOpEq,         kOpNe,
    kOpGe,          kOpLe,         kOpLt,         kOpGt,          kOpNot,        kOpDup,
    kOpRet,         kOpRetn,       kOpElem,       kOpElemRo,      kOpMemb,       kOpMembRo,
    kOpStore,       kOpExit,       kOpDoFile,     kOpDoFunction,  kOpHide,       kOpLockfile,
    kOpLockfileEnd, kOpOutComp,    kOpErrmsg,     kOpPoprn,       kOpRefer,      kOpCapture,
    kOpCaptureEnd,  kOpIsnull,     kOpSwap,       kOpExport,      kOpPop3Delete, kOpSmtpEnd,
    kOpAsyncEnd,    kOpDbopen,     kOpDbclose,    kOpDbskip,      kOpDbgo,       kOpDbadd,
    kOpDbupdate,    kOpDbdelete,   kOpDbundelete, kOpDbprimary,   kOpDbfind,     kOpDbsetindex,
    kOpDbmakeindex, kOpDbpack,     kOpDbreindex,  kOpDbcreate,    kOpDbopenview, kOpDbcloseview,
    kOpDbquery,     kOpDbfilter,   kOpDbrevealdb, kOpDbrevealagg, kOpDbopenf,    kOpDbcommit,
    kOpDbrollback,  kOpDbtransact, kOpDbcommand,  kOpPushc,       kOpPushi,      kOpPushs,
    kOpPushg,       kOpPushl,      kOpPushnc,     kOpPopl,        kOpLineno,     kOpSourcefile,
    kOpErroutput,   kOpLocalize,   kOpLocalizev,  kOpStdoutput,   kOpPoprl,      kOpPushdc,
    kOpTagerror,    kOpSwapn,
};

// The shortest decimal text that reads back as the value, without exponent.
std::string FormatDouble(double value) {
    // DoubleToText hands back a new[] buffer and its length through the out-parameter; the text is
    // copied out and the buffer freed here.
    int length = 0;
    char* text = DoubleToText(value, &length, nullptr);
    std::string result(text, length);
    delete[] text;
    return result;
}

// The label instructions, written by WriteJump.
const int kLabelCodes[] = {
    kOpJmp,      kOpJmpEq,        kOpJmpLt,        kOpJmpGt,      kOpJmpLe,      kOpJmpGe,
    kOpJmpNe,    kOpImport,       kOpImportf,      kOpImportLoop, kOpImportStop, kOpPop3,
    kOpPop3Loop, kOpPop3Stop,     kOpSmtp,         kOpHttp,       kOpHttpLoop,   kOpHttpStop,
    kOpCommerce, kOpCommerceLoop, kOpCommerceStop, kOpHttpCf,     kOpAsync,      kOpHttpn,
    kOpSmtpn,    kOpAsyncn,
};

// The prefix of the symbol space the first operand names, matching the declarations: s_ for string
// ids, sys_ for system variables, l_ for local and global variables; any other operand is a plain
// number.
const char* OperandPrefix(int code) {
    switch (code) {
        case kOpPushc:
        case kOpPushnc:
        case kOpSourcefile:
        case kOpLocalize:
        case kOpLocalizev:
            return "s_";
        case kOpPushs:
            return "sys_";
        case kOpPushg:
        case kOpPushl:
        case kOpPopl:
        case kOpPoprl:
            return "l_";
        default:
            return "";
    }
}

// What the back end knows of an opcode, found in constant time: the codes
// use four values of the top nibble and four of the next one. A written
// instruction comes with the text its line starts with.
class Instructions {
   public:
    // Kind bits; a code listed in both tables gets both.
    static constexpr unsigned char kWritten = 1;
    static constexpr unsigned char kLabel = 2;
    // A line feed, a tab, the mnemonic and, for an instruction with operands,
    // a tab and the first operand's prefix.
    struct Head {
        // Not NUL-terminated: length says how many of the 32 bytes are used.
        char text[32];
        int length;
    };

    // Each listed code must fall in a slot that Slot accepts, since Enter indexes with the result
    // unchecked.
    Instructions() {
        for (int code : kWrittenCodes) Enter(code, kWritten);
        for (int code : kLabelCodes) Enter(code, kLabel);
    }

    // The opcode's row when it has the kind, else null.
    const OpcodeInfo* Find(int code, unsigned char kind) const {
        int slot = Slot(code);
        // Codes in neither list have no kind bits, so they also come back null.
        if (slot < 0 || (kinds_[slot] & kind) == 0) return nullptr;
        return rows_[slot];
    }
    // The head of a written instruction, or null.
    const Head* FindHead(int code) const {
        int slot = Slot(code);
        if (slot < 0 || (kinds_[slot] & kWritten) == 0) return nullptr;
        return &heads_[head_index_[slot]];
    }

   private:
    // Packs the four accepted top nibbles and group values 0 to 3 into 16 blocks of 256 slots. For
    // example 0x4123 has top 1 and group 1, so its slot is (1*4+1)*256+0x23 = 1315; any other top
    // nibble or a group above 3 gives -1.
    static int Slot(int code) {
        int top;
        switch (code >> 12) {
            case 0x0:
                top = 0;
                break;
            case 0x4:
                top = 1;
                break;
            case 0x5:
                top = 2;
                break;
            case 0x8:
                top = 3;
                break;
            default:
                return -1;
        }
        int group = (code >> 8) & 0xF;
        if (group > 3 || code < 0 || code > 0xFFFF) return -1;
        return (top * 4 + group) * 256 + (code & 0xFF);
    }
    void Enter(int code, unsigned char kind) {
        int slot = Slot(code);
        // A code in both lists is entered twice; the row found is the same each time.
        rows_[slot] = OpcodeByCode(static_cast<uint32_t>(code));
        kinds_[slot] |= kind;
        // Heads are numbered in the order of kWrittenCodes, which fills heads_ exactly.
        if (kind == kWritten) {
            head_index_[slot] = static_cast<unsigned char>(head_count_);
            heads_[head_count_++] = MakeHead(code, rows_[slot]);
        }
    }
    static Head MakeHead(int code, const OpcodeInfo* info) {
        std::string text = "\n\t";
        text.append(info->mnemonic, info->mnemonic_length);
        // The operand flags are bits of the opcode value itself, as WriteOpcode also tests them.
        if (code & (kOpcodeIntOperand | kOpcodeFloatOperand)) {
            text += '\t';
            // pushdc has no OperandPrefix case, so its first operand gets the s_ prefix here.
            if (code == kOpPushdc) text += "s_";
            text += OperandPrefix(code);
        }
        Head head{};
        // Longer text is cut to the 32-byte buffer.
        head.length = static_cast<int>(std::min(text.size(), sizeof head.text));
        std::memcpy(head.text, text.data(), static_cast<size_t>(head.length));
        return head;
    }

    static constexpr int kWrittenCount = static_cast<int>(std::size(kWrittenCodes));
    static_assert(kWrittenCount < 256, "head indexes are bytes");

    const OpcodeInfo* rows_[16 * 256] = {};
    unsigned char kinds_[16 * 256] = {};
    unsigned char head_index_[16 * 256] = {};
    Head heads_[kWrittenCount] = {};
    int head_count_ = 0;
};

// Built when the program starts, from the constant opcode rows: the back end
// looks it up for every instruction it writes.
const Instructions kKnownInstructions;

// Whether one of the eight bytes at `text` is a double quote, a NUL or a
// backslash: the bytes a quoted string writes escaped.
bool HasQuotedByte(const char* text) {
    // Zero-byte test: (x - ones) & ~x & high is nonzero exactly when some byte of x is zero. XOR
    // with a repeated quote or backslash turns those bytes into zero, so one OR of three tests
    // covers all three bytes. The caller must have eight readable bytes at text; memcpy avoids an
    // unaligned load.
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    uint64_t word;
    memcpy(&word, text, sizeof word);
    auto zero_byte = [](uint64_t x) { return (x - kOnes) & ~x & kHighBits; };
    return (zero_byte(word) | zero_byte(word ^ (kOnes * '"')) | zero_byte(word ^ (kOnes * '\\'))) !=
           0;
}

}  // namespace

// Only keeps the borrowed output; everything else goes to CompilerParser.
FileCompilerParser::FileCompilerParser(Tokenizer* tokenizer, CompilerOutput* output,
                                       ExternalCallManager* external_calls,
                                       CompilerApplication* application, int default_output_level,
                                       int default_access, int mode, SymbolTable* current_local,
                                       SymbolTable* global, SymbolTable* system)
    : CompilerParser(tokenizer, external_calls, application, default_output_level, default_access,
                     mode, current_local, global, system),
      output_(output) {}

FileCompilerParser::~FileCompilerParser() = default;

void FileCompilerParser::Finish() {
    // A false conditional block left open writes into a null output.
    ResumeCodeGeneration();
    // A null output is tolerated here, unlike in Put, which writes through it unchecked.
    if (output_ != nullptr) output_->Flush();
}

double FileCompilerParser::MinimumEngineVersion(int minor) {
    // Minors outside the table read as no requirement.
    if (minor < 0 || minor >= kVersionCount) return 0;
    return kMinimumEngine[minor];
}

double FileCompilerParser::TargetEngineVersion() const {
    return application_ != nullptr ? application_->TargetEngineVersion() : kDefaultEngineVersion;
}

void FileCompilerParser::Put(const char* text, int length) { output_->Append(text, length); }

void FileCompilerParser::Put(const char* text) {
    output_->Append(text, static_cast<int>(strlen(text)));
}

void FileCompilerParser::PutInt(int value) {
    char digits[16];
    // WriteDecimal returns the end of the digits it wrote; 16 bytes hold any int with its sign.
    output_->Append(digits, static_cast<int>(AssemblyLine::WriteDecimal(digits, value) - digits));
}

// For example, in mode 0 the text a"b is written as a tab and "a\22b". In mode 1 the bytes a,
// backslash, n, b give "anb".
void FileCompilerParser::WriteQuotedString(CompilerOutput* output, const char* text, int length,
                                           int mode) {
    output->Append("\t\"", 2);
    // Plain bytes are not copied one by one: run_start marks the first byte not yet written, and
    // each escaped byte first flushes the run before it.
    int run_start = 0;
    int i = 0;
    while (i < length) {
        // Runs of plain bytes are passed over eight at a time.
        if (i + 8 <= length && !HasQuotedByte(text + i)) {
            i += 8;
            continue;
        }
        char c = text[i];
        if (c != '"' && c != '\0' && c != '\\') {
            i++;
            continue;
        }
        if (i > run_start) output->Append(text + run_start, i - run_start);
        if (c == '"') {
            output->Append("\\22", 3);
        } else if (c == '\0') {
            output->Append("\\00", 3);
        } else if (mode != 1) {
            output->Append("\\5c", 3);
        } else if (i + 1 < length && text[i + 1] == '\\') {
            output->Append("\\5c", 3);
            i++;
        }
        // A single backslash in mode 1 is dropped; the byte after it is handled
        // by the next round.
        i++;
        run_start = i;
    }
    // Writes the plain run left after the last escape, or the whole text when nothing was escaped.
    if (length > run_start) output->Append(text + run_start, length - run_start);
    output->Append("\"", 1);
}

int FileCompilerParser::EndOfInput(int had_errors) {
    // Only the file marked by SetLastFile gets the base end-of-input processing; earlier files
    // return the error flag as given.
    if (!last_file_) return had_errors;
    return CompilerParser::EndOfInput(had_errors);
}

CompilerOutput* FileCompilerParser::SetOutput(CompilerOutput* output) {
    // The previous output is returned so that the caller can put it back after redirecting.
    CompilerOutput* previous = output_;
    output_ = output;
    return previous;
}

void FileCompilerParser::WriteCaptured(StringOutput* captured) {
    // A null capture writes nothing.
    if (captured != nullptr) captured->CopyTo(output_);
}

// --- directives -----------------------------------------------------------------

void FileCompilerParser::DeclareString(CompilerOutput* redirect, const char* text, int length,
                                       int id, int mode) {
    // A redirect sends the declaration somewhere other than the current output. For example id 7
    // with text hi writes a line feed, .string, a tab, s_7, then a tab and "hi".
    CompilerOutput* out = redirect != nullptr ? redirect : output_;
    AssemblyLine head;
    head.Add("\n.string\ts_");
    head.AddInt(id);
    out->Append(head.Data(), head.Size());
    WriteQuotedString(out, text, length, mode);
}

// A backslash in a variable name escapes the byte after it, as in a string
// literal, and the name is quoted like every string, so that the assembler
// reads back exactly the name meant.
void FileCompilerParser::DeclareVariable(CompilerOutput* redirect, const char* name, int length,
                                         int id, int scope) {
    CompilerOutput* out = redirect != nullptr ? redirect : output_;
    const char* head;
    // Local and global variables share the l_ prefix; scope 3 writes no directive at all.
    switch (scope) {
        case 0:
            head = "\n.local\tl_";
            break;
        case 1:
            head = "\n.global\tl_";
            break;
        case 2:
            head = "\n.system\tsys_";
            break;
        case 3:
            return;
        default:
            head = "\n; variable directive not done yet";
            break;
    }
    out->Append(head, static_cast<int>(strlen(head)));
    char digits[16];
    out->Append(digits, static_cast<int>(AssemblyLine::WriteDecimal(digits, id) - digits));
    WriteQuotedString(out, name, length, 1);
}

void FileCompilerParser::WriteIdent(CompilerOutput* redirect, const char* text, int length) {
    CompilerOutput* out = redirect != nullptr ? redirect : output_;
    out->Append("\n.ident", 7);
    // Mode 0: every backslash of the ident text is kept and written as \5c.
    WriteQuotedString(out, text, length, 0);
}

void FileCompilerParser::WriteLocalized(const char* language, int language_length, const char* key,
                                        int key_length, const char* text, int text_length) {
    Put("\n.localized");
    // Language and key are read with source escapes (mode 1), while the text in mode 0 keeps every
    // backslash.
    WriteQuotedString(output_, language, language_length, 1);
    WriteQuotedString(output_, key, key_length, 1);
    WriteQuotedString(output_, text, text_length, 0);
}

void FileCompilerParser::DisableLogging() { Put("\n.disable_logging"); }

void FileCompilerParser::BeginFunction(const char* name, int length, int flags, int output_level,
                                       int error_level, int access) {
    Put("\n\n.function ");
    // The function name is always written in lower case.
    output_->WriteLowercase(name, length);
    // Flag bit 2 marks an external function and bit 1 an unresolved one; both markers can appear
    // together.
    if (flags & 2) Put("\texternal");
    if (flags & 1) Put("\tunresolved");
    // -1 leaves the error output level unset; otherwise only bit 0 chooses on or off.
    if (error_level != -1)
        Put((error_level & 1) ? "\terroroutputlevelon" : "\terroroutputleveloff");
    // -1 is checked first, so it wins over the compress bit it also carries.
    if (output_level == -1) {
        Put("\tstdoutinherit");
    } else if (output_level & kCompressWhitespace) {
        Put("\tcompresswhitespace");
    }
    // A private function also gets a version directive, which is reported when the target engine
    // is too old.
    if (access != -1 && (access & 2)) {
        Put("\tprivate");
        WriteVersion(1, kVersionFunctionAccess);
    }
}

void FileCompilerParser::DeclareParameter(const char* name, int length, int id, int by_value) {
    Put("\n.parameter\tl_");
    PutInt(id);
    WriteQuotedString(output_, name, length, 0);
    // Only a by-reference parameter is marked; a by-value one gets no marker.
    if (by_value == 0) Put("\treference");
}

void FileCompilerParser::EndFunction() { Put("\n.endfunction"); }

void FileCompilerParser::WriteLabelName(int kind, int number) {
    AssemblyLine name;
    if (kind >= 0 && kind < static_cast<int>(std::size(kLabelPrefixes)))
        name.Add(kLabelPrefixes[kind]);
    name.AddInt(number);
    Put(name.Data(), name.Size());
}

// Defines the label on its own line with a colon; WriteJump refers to it by the same name.
void FileCompilerParser::WriteLabel(int kind, int number) {
    Put("\n", 1);
    WriteLabelName(kind, number);
    Put(":", 1);
}

void FileCompilerParser::EndOfFileComment() {
    EmitLineNumber();
    // A non-empty include stack means the tokenizer is inside an included file, whose name goes
    // into the comment.
    if (!IncludeStack().empty()) {
        Put("\n; end of included file ");
        const std::string& name = tokenizer_->FileName();
        Put(name.data(), static_cast<int>(name.size()));
        Put("\n", 1);
    } else {
        Put("\n; end of compiled file\n");
    }
}

int FileCompilerParser::WriteVersion(int major, int minor) {
    // A minor outside the table is an internal error: it is reported and no directive is written.
    if (minor >= kVersionCount || minor < 0) {
        return Report(113, "Internal error: Minor file version " + std::to_string(minor) +
                               " exceeds engine version array size");
    }
    int result = 0;
    double target = TargetEngineVersion();
    // A too-new feature is reported, but the directive below is still written and the report's
    // value is returned. For example minor 3 with target 4.05 fails because 4.07 is higher, and
    // .version, a tab and 1.3 are still written.
    if (kMinimumEngine[minor] > target) {
        result =
            Report(13, "Tag implements features that are not supported by Zirk Lanthor version v" +
                           FormatDouble(target));
    }
    Put("\n.version\t");
    PutInt(major);
    Put(".", 1);
    PutInt(minor);
    return result;
}

// --- instructions ----------------------------------------------------------------

int FileCompilerParser::Assembly(const char* text, int length) {
    // The inline text is copied raw between line feeds, after the pending line number.
    EmitLineNumber();
    Put("\n", 1);
    Put(text, length);
    Put("\n", 1);
    // After the raw text the line tracking is reset, and a sourcefile instruction names the
    // current file again by its interned string id.
    ForgetLastLine();
    const std::string& name = tokenizer_->FileName();
    int id = InternString(name.data(), static_cast<int>(name.size()), 0);
    Put("\n\tsourcefile\ts_");
    PutInt(id);
    return 0;
}

int FileCompilerParser::WriteOpcode(int opcode, int operand, int operand2) {
    const Instructions::Head* head = kKnownInstructions.FindHead(opcode);
    if (head == nullptr) return Report(113, "Internal error: Opcode not implemented");
    // The line and source-file instructions skip the line-number step that every other written
    // instruction takes first.
    if (opcode != kOpLineno && opcode != kOpSourcefile) EmitLineNumber();
    int version = 0;
    // The read-only element and member opcodes need a target newer than 4.06; for older targets
    // they become the plain opcodes with no version directive. For example target 4.0 turns
    // kOpElemRo into kOpElem and looks up its head again.
    if (opcode == kOpElemRo || opcode == kOpMembRo) {
        if (TargetEngineVersion() > kReadOnlyAccessEngine) {
            version = kVersionReadOnlyAccess;
        } else {
            opcode = opcode == kOpElemRo ? kOpElem : kOpMemb;
            head = kKnownInstructions.FindHead(opcode);
        }
    }
    AssemblyLine line;
    line.AddPadded(head->text, head->length);
    // The second operand is written only when its flag is also set; for pushdc with 3 and 9 the
    // line ends in s_3, s_9.
    if (opcode & (kOpcodeIntOperand | kOpcodeFloatOperand)) {
        line.AddInt(operand);
        if (opcode & (kOpcodeSecondOperand | 0x2000)) {
            line.Add(opcode == kOpPushdc ? ", s_" : ", ");
            line.AddInt(operand2);
        }
    }
    Put(line.Data(), line.Size());
    // The version directive follows the instruction it belongs to.
    if (version != 0) return WriteVersion(1, version);
    return 0;
}

void FileCompilerParser::WriteTextOperand(int opcode, const char* text, int length, int lowercase) {
    const char* head;
    // Only these three opcodes take a text operand; their heads are fixed here instead of coming
    // from kKnownInstructions.
    switch (opcode) {
        case kOpPushi:
            head = "\n\tpushi\t";
            break;
        case kOpCall:
            head = "\n\tcall\t";
            break;
        case kOpPushf:
            head = "\n\tpushf\t";
            break;
        default:
            Report(113, "Internal error: Opcode not implemented");
            return;
    }
    EmitLineNumber();
    Put(head);
    if (lowercase) {
        output_->WriteLowercase(text, length);
    } else {
        Put(text, length);
    }
}

int FileCompilerParser::WriteFloatOpcode(int opcode, double value) {
    // Only pushf takes a double.
    if (opcode != kOpPushf)
        return Report(113, "Internal error: Opcode not implemented in File output( int, double )");
    EmitLineNumber();
    Put("\n\tpushf\t");
    // For example 0.5 is written as pushf, a tab and 0.5.
    std::string text = FormatDouble(value);
    Put(text.data(), static_cast<int>(text.size()));
    return 0;
}

void FileCompilerParser::WriteJump(int opcode, int kind, int number) {
    // Only codes from kLabelCodes are found; any other opcode passed here is reported as not
    // implemented.
    const OpcodeInfo* info = kKnownInstructions.Find(opcode, Instructions::kLabel);
    if (info == nullptr) {
        Report(113, "Internal error: Opcode not implemented");
        return;
    }
    EmitLineNumber();
    Put("\n\t", 2);
    Put(info->mnemonic, info->mnemonic_length);
    Put("\t", 1);
    // For kind 0 and number 12 the operand is L_end_12.
    WriteLabelName(kind, number);
}

void FileCompilerParser::WriteJumpWithOperand(int opcode, int kind, int number, int operand) {
    // The extra operand follows the label after a comma: label kind 2, number 3 and operand 2 end
    // in L_loop_3, 2.
    WriteJump(opcode, kind, number);
    Put(", ", 2);
    PutInt(operand);
}

void FileCompilerParser::WriteVariableOpcode(int pop, int id, int scope, int alias_id,
                                             int reference) {
    AssemblyLine line;
    // The mnemonic is built from two parts: push, popr or pop, then a scope suffix. For example
    // pop 0, scope 1 and id 4 give pushg, a tab and l_4.
    line.Add(pop == 0 ? "\n\tpush" : (reference ? "\n\tpopr" : "\n\tpop"));
    switch (scope) {
        case 0:
            line.Add("l\tl_");
            break;
        case 1:
            line.Add("g\tl_");
            break;
        case 2:
            line.Add("s\tsys_");
            break;
        // Scope 3 writes the alias id first and the id second: push with alias 2 and id 5 gives
        // pushdc, a tab and s_2, s_5.
        case 3:
            line.Add("dc\ts_");
            line.AddInt(alias_id);
            line.Add(", s_");
            break;
        case 4:
            line.Add("lvnc\ts_");
            break;
        // Any other scope, negative or above 4, is written in the nc form.
        default:
            line.Add("nc\ts_");
            break;
    }
    line.AddInt(id);
    Put(line.Data(), line.Size());
}
