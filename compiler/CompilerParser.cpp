// Compiler state: construction, the end of every expression and its checks,
// literal text, the start of a file and the output level.
#include "compiler/CompilerParser.h"

#include <cstring>

#include "assembler/Opcode.h"
#include "compiler/CompilerApplication.h"
#include "compiler/CompilerOutput.h"
#include "compiler/FilterParser.h"
#include "compiler/OpcodeQueue.h"
#include "compiler/Tokenizer.h"
#include "core/MD5.h"

namespace {

// Both values go to the AttributeValueList constructor, together with the parser pointer, when the
// slot list is created.
constexpr int kSlotCapacity = 15;
constexpr int kSlotGrowth = 10;
// BeginFile divides the source length by this; a 25,600-byte source reserves 100 constant-pool
// entries.
constexpr int kSourceBytesPerConstant = 256;

}  // namespace

// A null global or system table makes the parser create its own, and the destructor deletes only
// those. A null current local table falls back to the global one.
CompilerParser::CompilerParser(Tokenizer* tokenizer, ExternalCallManager* external_calls,
                               CompilerApplication* application, int default_output_level,
                               int default_access, int sub_parser, SymbolTable* current_local,
                               SymbolTable* global, SymbolTable* system)
    : Parser(tokenizer, application, sub_parser ? kExpressionMode : kSourceMode),
      external_calls_(external_calls),
      default_output_level_(default_output_level),
      default_access_(default_access) {
    // The created_ flags keep a sub-parser from deleting tables that were handed to it by the main
    // parser.
    if (global == nullptr) {
        global = new SymbolTable(true);
        created_global_ = true;
    }
    global_table_ = global;
    if (system == nullptr) {
        system = new SymbolTable(true);
        created_system_ = true;
    }
    system_table_ = system;
    current_local_table_ = current_local != nullptr ? current_local : global_table_;
    current_scratch_table_ = &file_scratch_table_;
    slots_ = std::make_unique<AttributeValueList>(this, kSlotCapacity, kSlotGrowth);
    pass_through_queue_ = std::make_unique<OpcodeQueueOutput>(this);
    buffering_queue_ = std::make_unique<OpcodeQueueQueue>(this);
    // Both queues stay owned by their unique_ptrs; opcodes_ only points at whichever one is
    // current.
    opcodes_ = pass_through_queue_.get();
    // Until BeginFile computes a digest, SourceDigest returns 32 ASCII '0' characters.
    memset(source_digest_, '0', sizeof(source_digest_));
}

CompilerParser::~CompilerParser() {
    // filter_checker_ is made on first use, so it may still be null here.
    delete filter_checker_;
    if (created_global_) delete global_table_;
    if (created_system_) delete system_table_;
}

// Copying owner->constant_owner_ rather than owner means a chain of sub-parsers all resolve to the
// same root pool. Call this before any string is interned.
void CompilerParser::ShareConstants(CompilerParser* owner, CompilerOutput* declarations) {
    constant_owner_ = owner->constant_owner_;
    constant_pool_ = owner->constant_pool_;
    constant_counter_ = owner->constant_counter_;
    declaration_output_ = declarations;
}

// Generation is suspended exactly while an output is saved for a suspension.
bool CompilerParser::GeneratingCode() const { return saved_suspended_output_ == nullptr; }

int CompilerParser::ResetExpression() {
    statistics_.clear();
    pending_operators_.clear();
    pending_calls_.clear();
    comparison_count_ = 0;
    precedence_base_ = 0;
    return 0;
}

// Pops the operators still pending, most recently pushed first, and stops at the first one that
// fails. It then checks parenthesis balance and operand balance. A main parser outside any tag
// ends with an output opcode.
int CompilerParser::EndExpression() {
    int result = 0;
    int emitted = 0;
    bool reported = false;
    while (!pending_operators_.empty()) {
        Operator op = pending_operators_.back();
        pending_operators_.pop_back();
        int failed = EmitOperator(op);
        if (failed != 0) {
            result = failed;
            reported = true;
            break;
        }
        emitted++;
    }
    FlushOpcodes();
    // A positive base means opening parentheses were left unclosed; a negative one means too many
    // were closed.
    if (precedence_base_ != 0) {
        result = Report(112, std::string("Too many ") + (precedence_base_ > 0 ? "open" : "close") +
                                 " parentheses");
        reported = true;
    }
    if (!statistics_.empty()) {
        SubexpressionStatistic top = statistics_.back();
        statistics_.pop_back();
        if (top.balance == 0 && emitted == 0) {
            result = Report(183, "Expression is empty");
            reported = true;
        }
        // A complete expression leaves exactly one value. For example, "a + b" leaves 1, while "a
        // b" leaves 2 and is reported as having too few operators.
        if (top.balance != 1) {
            result = Report(178, std::string("Expression has too ") +
                                     (top.balance < 1 ? "many" : "few") + " operators");
            reported = true;
        }
        if (top.constant_class == 4) {
            result = Report(3,
                            "Operator type does not match constant type; inefficiency or "
                            "unexpected rounding may occur");
        }
    }
    // Levels still stacked are unclosed subexpressions. They are reported only when nothing was
    // reported yet.
    if (!statistics_.empty()) {
        statistics_.clear();
        if (!reported) result = Report(112, "Expression has too many open parens");
    }
    if (current_tag_id_ == -1 && !IsSubParser()) opcodes_->Opcode(kOpOut, 0, 0);
    RestoreOutput();
    return result;
}

// With expected -1, any count is accepted and the enclosing level's balance is left as it is.
// Otherwise the count must match and is added to that level; expected 2 with a popped balance of 3
// reports too few operators.
int CompilerParser::CloseSubexpression(int* count, int expected) {
    if (statistics_.empty()) {
        if (count != nullptr) *count = 0;
        return Report(112, "Too many close parentheses");
    }
    SubexpressionStatistic popped = statistics_.back();
    statistics_.pop_back();
    if (count != nullptr) *count = popped.balance;
    if (expected == -1 || expected == popped.balance) {
        if (statistics_.empty()) return Report(178, "Expression has too few operands");
        SubexpressionStatistic& below = statistics_.back();
        if (expected != -1) below.balance += popped.balance;
        // A mixed-constant mark carries outward, so EndExpression can still warn about it.
        if (popped.constant_class == 4) below.constant_class = 4;
        return 0;
    }
    return Report(178, std::string("Expression has too ") +
                           (popped.balance < expected ? "many" : "few") + " operators");
}

void CompilerParser::DropOperand() {
    if (!statistics_.empty()) statistics_.back().balance--;
}

// Class 0 is ignored and class 3 clears the class. A second, different class marks the level mixed
// (4); for example, numeric 1 followed by text 2 gives 4.
int CompilerParser::RecordOperandClass(int operand_class) {
    if (operand_class == 0) return 0;
    if (statistics_.empty())
        return Report(113, "Internal error: Expression statistic stack is empty");
    SubexpressionStatistic& top = statistics_.back();
    if (operand_class == 3) {
        top.constant_class = 0;
    } else if (top.constant_class == 0) {
        top.constant_class = operand_class;
    } else if (top.constant_class != operand_class) {
        top.constant_class = 4;
    }
    return 0;
}

int CompilerParser::RestoreOutput() {
    if (saved_expression_output_ != nullptr) {
        SetOutput(saved_expression_output_);
        saved_expression_output_ = nullptr;
    }
    return 0;
}

int CompilerParser::BeginFile() {
    const std::string& path = tokenizer_->FileName();
    // Every function of a file begins it again: its digest is made once.
    if (digested_path_.empty() || path != digested_path_) {
        unsigned char digest[16];
        MD5::Digest(path.data(), static_cast<int>(path.size()), digest);
        MD5::ToHex(digest, source_digest_);
        digested_path_ = path;
    }
    // Sub-parsers may share their owner's pool and emit no source-file opcode.
    if (!IsSubParser()) {
        // A source holds a new text every few hundred bytes: the pool makes room
        // for those of the largest file at once instead of growing on the way.
        constant_pool_->Reserve(tokenizer_->Length() / kSourceBytesPerConstant);
        int id = InternString(path.data(), static_cast<int>(path.size()), 0);
        opcodes_->Opcode(kOpSourcefile, id, 0);
    }
    return 0;
}

void CompilerParser::SetOutputLevel(int level) {
    // current_level_ is kept in step with the base class's level, because ParseOutputLevel reads
    // it back.
    current_level_ = level;
    Parser::SetOutputLevel(level);
}

int CompilerParser::ParseOutputLevel(int* level, const char* text, int length) {
    // The entries set the bits 1, 2 and 4.
    static const KeywordListEntry kLevels[] = {
        {"html", 4, 1, 1, 0},
        {"text", 4, 2, 1, 0},
        {"compresswhitespace", 18, 4, 1, 0},
    };
    int bits = 0;
    int result = ParseKeywordList(&bits, text, length, kLevels, 3, "STANDARDOUTPUTLEVEL");
    if (result == 0) SetOutputLevel(bits);
    *level = current_level_;
    return result;
}

int CompilerParser::WriteHTML(const char* text, int length) {
    return WriteLiteral(text, length, kOpOut);
}

int CompilerParser::WriteText(const char* text, int length) {
    return WriteLiteral(text, length, kOpOutComp);
}

int CompilerParser::WriteLiteral(const char* text, int length, int opcode) {
    EmitExplicitLine(last_line_);
    if (localized_text_ != nullptr) {
        localized_text_->append(text, length);
        EndExplicitLines();
        return 0;
    }
    int piece = application_ != nullptr ? application_->ObfuscationBytes() : 0;
    if (piece <= 0) piece = length;
    int result = 0;
    for (int start = 0; start < length; start += piece) {
        int size = length - start < piece ? length - start : piece;
        int id = InternString(text + start, size, 0);
        opcodes_->Opcode(kOpPushc, id, 0);
        int written = opcodes_->Opcode(opcode, 0, 0);
        // Keeps the first nonzero result from the output opcodes.
        if (written != 0 && result == 0) result = written;
    }
    EndExplicitLines();
    return result;
}

// When no comparison was recorded, pushes the integer 0 and emits kOpNe, so a plain value is
// compared with zero.
int CompilerParser::EnsureCondition() {
    if (comparison_count_ != 0) return 0;
    opcodes_->TextOperand(kOpPushi, "0", 1, 0);
    return opcodes_->Opcode(kOpNe, 0, 0);
}
