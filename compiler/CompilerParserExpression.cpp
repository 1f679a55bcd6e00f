// Expression compilation: an operator-precedence compiler that emits stack
// machine code in postfix order while counting the values each subexpression
// leaves on the run-time stack, so that malformed expressions are reported.
#include <string>

#include "assembler/Opcode.h"
#include "compiler/CompilerApplication.h"
#include "compiler/CompilerParser.h"
#include "compiler/OpcodeQueue.h"
#include "compiler/Tokenizer.h"

namespace {

// Operator ids of the operator table.
enum {
    // SimpleOpcode maps most ids straight to an opcode. Close bracket, comma, the increments, open
    // bracket, call and member get their own handling in PushOperator and EmitOperator.
    kMod = 0,
    kBitsr = 1,
    kCloseBracket = 3,
    kEq = 4,
    kPlus = 5,
    kMinus = 6,
    kDivide = 7,
    kNe = 8,
    kComma = 9,
    kDecrement = 10,
    kGe = 11,
    kLt = 12,
    kGt = 13,
    kConcat = 14,
    kPow = 15,
    kBitxor = 16,
    kOr = 17,
    kTimes = 18,
    kAnd = 19,
    kBitoc = 20,
    kIn = 21,
    kOpenBracket = 22,
    kCrypt = 24,
    kEcin = 25,
    kBitsl = 26,
    kLe = 27,
    kRound = 28,
    kIncrement = 29,
    kNot = 30,
    kIsnull = 31,
    kCin = 32,
    kBitand = 33,
    kEin = 34,
    kCall = 35,
    kBitor = 36,
    kMember = 37,
};

// Subexpression kinds.
constexpr int kArguments = 1;
// Kinds of statistics_ entries: BeginFunctionCall and each comma push kArguments, OpenParenthesis
// pushes kParenthesis, and '[' pushes kBracket. The closing token checks the kind it finds.
constexpr int kParenthesis = 2;
constexpr int kBracket = 3;

// The operand class that comparison_count_ counts when it occurs outside every parenthesis and
// call.
constexpr int kComparisonClass = 3;
// Flag bits of PushOperator. kPrefix marks the prefix form of ++ and --; kInlineBracket marks a
// ']' that emits no element access.
constexpr int kPrefix = 2;
constexpr int kInlineBracket = 1;
// Added to the precedence base per open parenthesis and per open argument list. Example: '+' at
// precedence p inside one parenthesis gets 100 + p, which ranks it above operators pending from
// before the '('.
constexpr int kParenthesisBase = 100;
constexpr int kCallBase = 10000;
// Escape modes passed to InternString. Strings and member names use mode 1, which decodes
// backslash escapes; call names use mode 2 and source paths mode 0, which keep the text as
// written.
constexpr int kTextMode = 1;
constexpr int kCallTextMode = 2;
constexpr int kPathMode = 0;
// The version that the store-based increment sequence passes to WriteVersion.
constexpr int kVersionStoreIncrement = 9;
// Target engines older than this get the increment sequence that goes through a scratch local and
// refer.
constexpr double kStoreIncrementEngine = 5.17;

// The opcode of an operator that maps to one opcode, or 0.
int SimpleOpcode(int id) {
    switch (id) {
        case kMod:
            return kOpMod;
        case kBitsr:
            return kOpBitsr;
        case kEq:
            return kOpEq;
        case kNe:
            return kOpNe;
        case kGe:
            return kOpGe;
        case kLt:
            return kOpLt;
        case kGt:
            return kOpGt;
        case kLe:
            return kOpLe;
        case kPlus:
            return kOpAdd;
        case kMinus:
            return kOpSub;
        case kTimes:
            return kOpMul;
        case kDivide:
            return kOpDiv;
        case kConcat:
            return kOpCat;
        case kPow:
            return kOpPow;
        case kRound:
            return kOpRounds;
        case kBitxor:
            return kOpBitxor;
        case kBitoc:
            return kOpBitoc;
        case kBitsl:
            return kOpBitsl;
        case kBitand:
            return kOpBitand;
        case kBitor:
            return kOpBitor;
        case kOr:
            return kOpOr;
        case kAnd:
            return kOpAnd;
        case kNot:
            return kOpNot;
        case kIsnull:
            return kOpIsnull;
        case kIn:
            return kOpIn;
        case kCin:
            return kOpCin;
        case kEin:
            return kOpEin;
        case kEcin:
            return kOpEcin;
        case kCrypt:
            return kOpCrypt;
        default:
            return 0;
    }
}

// balance is the number of values a subexpression left. Below 1 means operators took too many
// values; above 1 means values were left over. Example: balance 2 reads "too few operators".
std::string TooMany(int balance) {
    return std::string("Expression has too ") + (balance < 1 ? "many" : "few") + " operators";
}

}  // namespace

// When this parser compiles text for another parser, errors go to that owner so they carry its
// file and line. A nonzero result also counts in this parser's own error_count_.
int CompilerParser::Report(int code, const std::string& message, int line, const char* file) {
    if (constant_owner_ == this) return Parser::Report(code, message, line, file);
    int result = constant_owner_->Report(code, message, line, file);
    if (result != 0) error_count_++;
    return result;
}

int CompilerParser::CurrentLine() {
    return constant_owner_ == this ? Parser::CurrentLine() : constant_owner_->CurrentLine();
}

// The innermost statistic's balance counts the values its subexpression leaves on the run-time
// stack. With no open subexpression, nothing is counted.
void CompilerParser::AddOperand() {
    if (!statistics_.empty()) statistics_.back().balance++;
}

// Element and member access use the writable opcodes for an assignment target and while any call's
// argument list is open. Otherwise they use the read-only ones.
bool CompilerParser::WritableAccess() const {
    return expression_kind_ == AttributeValue::kTargetVariable || !pending_calls_.empty();
}

// Gives the operator its effective precedence, base plus its own. The operator is then emitted at
// once (postfix ++ and --), handled as a separator or barrier, or left pending after the operators
// it completes are emitted. Example: in a + b * c, '*' pops nothing because '+' ranks lower, so
// add is emitted after mul.
int CompilerParser::PushOperator(int id, int precedence, int arity, int operand_class, int flags) {
    int effective = precedence_base_ + precedence;
    if (id == kCloseBracket) return CloseBracket(flags & kInlineBracket);
    // A member access completes before anything that follows it.
    if (!pending_operators_.empty() && pending_operators_.back().id == kMember) {
        Operator member = pending_operators_.back();
        pending_operators_.pop_back();
        int result = EmitOperator(member);
        if (result != 0) return result;
    }
    switch (id) {
        // A comma ends one argument: the operators inside it are emitted, its statistic is closed,
        // and a fresh kArguments statistic opens for the next. A comma whose innermost
        // subexpression is a parenthesis or bracket is error 114 and returns 2.
        case kComma: {
            if (!statistics_.empty() && statistics_.back().kind != kArguments) {
                Report(114, "Comma outside of function call in expression");
                return 2;
            }
            int result = PopOperators(effective);
            if (result != 0) return result;
            int count = 0;
            result = CloseSubexpression(&count, 1);
            if (result != 0) return result;
            statistics_.push_back({0, 0, kArguments});
            return 0;
        }
        case kDecrement:
        case kIncrement:
            // A postfix form follows an operand already on the stack, so it is emitted now. A
            // prefix form waits for its operand like any one-operand operator.
            if ((flags & kPrefix) == 0) return EmitIncrement(id, flags);
            break;
        // '[' opens a statistic that must hold exactly one index value when ']' closes it.
        case kOpenBracket:
            statistics_.push_back({0, 0, kBracket});
            break;
        // A member access waits only until the next operator or closing token, which emits it
        // first.
        case kMember:
            pending_operators_.push_back({kMember, effective, arity, 0});
            return 0;
        default:
            break;
    }
    // Only comparisons at the outer level count; the base is 0 only outside every parenthesis and
    // call.
    if (precedence_base_ == 0 && operand_class == kComparisonClass) comparison_count_++;
    // A one-operand operator stands before its operand: it completes nothing
    // pending, so it pops nothing (`1 + bitoc 2` must not emit the `add`
    // before `bitoc 2` is there).
    if (arity != 1 || id == kOpenBracket) {
        int result = PopOperators(effective);
        if (result != 0) return result;
    }
    pending_operators_.push_back({id, effective, arity, flags});
    return RecordOperandClass(operand_class);
}

// Two-operand operators associate to the left, one-operand operators to the
// right; call markers and '[' are barriers.
int CompilerParser::PopOperators(int precedence) {
    // Example: in a - b - c the second '-' has equal precedence, so the first is emitted before
    // it, giving (a - b) - c. In not not x, the inner not has equal precedence and does not pop
    // the outer one. A call marker has arity 0, so it never pops.
    while (!pending_operators_.empty()) {
        const Operator& top = pending_operators_.back();
        if (top.id == kOpenBracket) break;
        bool pops = (top.arity == 2 && precedence <= top.precedence) ||
                    (top.arity == 1 && precedence < top.precedence);
        if (!pops) break;
        Operator op = top;
        pending_operators_.pop_back();
        int result = EmitOperator(op);
        if (result != 0) return result;
    }
    return 0;
}

// Emits every operator above the nearest one with this id, then that one. If no such entry exists,
// the whole pending stack is emitted and 0 is returned.
int CompilerParser::PopOperatorsThrough(int id) {
    while (!pending_operators_.empty() && pending_operators_.back().id != id) {
        Operator op = pending_operators_.back();
        pending_operators_.pop_back();
        int result = EmitOperator(op);
        if (result != 0) return result;
    }
    if (pending_operators_.empty()) return 0;
    Operator op = pending_operators_.back();
    pending_operators_.pop_back();
    return EmitOperator(op);
}

int CompilerParser::OpenParenthesis() {
    statistics_.push_back({0, 0, kParenthesis});
    precedence_base_ += kParenthesisBase;
    return 0;
}

// A ')' ends whichever subexpression is innermost. An argument list completes its call, a
// parenthesis restores the base, and a bracket is error 179.
int CompilerParser::CloseParenthesis() {
    if (statistics_.empty()) return Report(112, "Too many close parentheses");
    switch (statistics_.back().kind) {
        case kArguments: {
            // Closes the last argument, which may hold no value (an empty list) or one. The count
            // given to the pending call is that value plus what closing the outer of the two
            // argument statistics yields for the earlier arguments.
            int result = PopOperators(precedence_base_);
            if (result != 0) return result;
            int last = 0;
            result = CloseSubexpression(&last, -1);
            if (result != 0) return result;
            if (last < 0) return Report(178, "Expression has too many operators");
            if (last > 1) return Report(178, "Expression has too few operators");
            int earlier = 0;
            result = CloseSubexpression(&earlier, -1);
            if (result != 0) return result;
            if (pending_calls_.empty())
                return Report(113, "Internal error: CALL opcode without function stack");
            pending_calls_.back()->SetCount(last + earlier);
            AddOperand();  // the call's result
            precedence_base_ -= kCallBase;
            // With the base already lowered, PopOperatorsThrough emits what is left inside the
            // call and then the call marker itself, which runs EmitCallSequence.
            return PopOperatorsThrough(kCall);
        }
        case kParenthesis: {
            int result = PopOperators(precedence_base_);
            // The base drops even when emitting failed, so later operators rank as outside the
            // parenthesis.
            precedence_base_ -= kParenthesisBase;
            if (result != 0) return result;
            int balance = 0;
            return CloseSubexpression(&balance, 1);
        }
        case kBracket:
            return Report(179, "Found \")\" when expecting \"]\"");
        default:
            return Report(112, "Too many close parentheses");
    }
}

// Emits pending operators down to '[' whatever their own errors, then checks the bracket's
// statistic. Each later report replaces the result, so the last error found is the one returned.
int CompilerParser::CloseBracket(int inline_call) {
    static const char kUnmatched[] = "Found \"]\" with no matching \"[\" ";
    if (statistics_.empty()) return Report(168, kUnmatched);
    int result = 0;
    bool found = false;
    while (!pending_operators_.empty()) {
        if (pending_operators_.back().id == kOpenBracket) {
            found = true;
            break;
        }
        Operator op = pending_operators_.back();
        pending_operators_.pop_back();
        EmitOperator(op);
    }
    if (found) {
        pending_operators_.pop_back();
    } else {
        result = Report(168, kUnmatched);
    }
    if (!statistics_.empty()) {
        SubexpressionStatistic bracket = statistics_.back();
        statistics_.pop_back();
        // Exactly one index value must remain inside the brackets.
        if (bracket.balance != 1) result = Report(178, TooMany(bracket.balance));
        if (bracket.kind != kBracket) result = Report(179, "Found \")\" when expecting \"]\"");
        // A constant class of 4 inside the brackets carries over to the enclosing subexpression.
        if (bracket.constant_class == 4 && !statistics_.empty())
            statistics_.back().constant_class = 4;
    }
    // An inline ']' emits no element opcode.
    if (!inline_call) opcodes_->Opcode(WritableAccess() ? kOpElem : kOpElemRo, 0, 0);
    return result;
}

// A normal call pushes two kArguments statistics, which CloseParenthesis reads as the last
// argument and the earlier ones. It then leaves an arity-0 call marker at the current base and
// raises the base by kCallBase. The inline form pushes the name as a constant, counts it as one
// operand and runs do_function at once.
int CompilerParser::BeginFunctionCall(const char* name, int length, int inline_call) {
    if (!inline_call) {
        statistics_.push_back({0, 0, kArguments});
        statistics_.push_back({0, 0, kArguments});
        // A parser compiling an attribute's text for another one records the
        // call where that parser stands.
        CompilerParser* owner = constant_owner_;
        const char* file =
            owner->tokenizer_ != nullptr ? owner->tokenizer_->FileName().c_str() : "";
        pending_calls_.push_back(
            std::make_unique<Function_Resolution_Info>(owner->CurrentLine(), name, length, file));
        pending_operators_.push_back({kCall, precedence_base_, 0, 0});
        precedence_base_ += kCallBase;
        return 0;
    }
    int result = CheckFilterExpression(name, length, "external function parameter");
    if (result != 0) return result;
    opcodes_->Opcode(kOpPushc, InternString(name, length, kCallTextMode), 0);
    AddOperand();
    opcodes_->Opcode(kOpDoFunction, 0, 0);
    return 0;
}

// balance gains 1 - arity, so a two-operand operator lowers it by one, a one-operand operator
// leaves it unchanged, and arity-0 markers don't touch it. Example: 1 + 2 gives 1 + 1 - 1 = 1.
int CompilerParser::EmitOperator(const Operator& op) {
    if (statistics_.empty()) return Report(113, "Internal error: Expression stack count is empty");
    if (op.arity != 0) statistics_.back().balance += 1 - op.arity;
    int opcode = SimpleOpcode(op.id);
    if (opcode != 0) return opcodes_->Opcode(opcode, 0, 0);
    switch (op.id) {
        case kMember:
            return opcodes_->Opcode(WritableAccess() ? kOpMemb : kOpMembRo, 0, 0);
        case kComma:
            return 0;
        case kIncrement:
        case kDecrement:
            opcodes_->ClearReadOnly();
            return EmitIncrement(op.id, op.flags);
        // A '[' still pending when operators are drained means its bracket was never closed.
        case kOpenBracket:
            return Report(112, "Too many open square brackets");
        case kCall:
            return EmitCallSequence();
        default:
            Report(113, "Internal error: Unexpected operator number " + std::to_string(op.id));
            return 1;
    }
}

// The call of a script function whose argument list just closed. A parser
// compiling an attribute's text for another one (a FILTER variable) records
// the call in that parser, so that the end of the input resolves it, and
// names that parser's source file and line after it.
int CompilerParser::EmitCallSequence() {
    if (pending_calls_.empty())
        return Report(113, "Internal error: CALL opcode without function stack");
    CompilerParser* owner = constant_owner_;
    std::unique_ptr<Function_Resolution_Info> record = std::move(pending_calls_.back());
    pending_calls_.pop_back();
    Function_Resolution_Info* call = record.get();
    owner->call_records_.push_back(std::move(record));
    if (!owner->GeneratingCode()) return 0;
    const std::string& name = call->Name();
    int length = static_cast<int>(name.size());
    int result = 0;
    if (application_ != nullptr) {
        int index = owner->called_name_index_.Find(name.data(), length);
        if (index < 0) {
            owner->called_names_.push_back(call);
            owner->called_name_index_.Add(name.data(), length,
                                          static_cast<int>(owner->called_names_.size()) - 1);
        } else {
            const Function_Resolution_Info* first = owner->called_names_[index];
            if (first->Line() != -1 && first->Count() != call->Count()) {
                result =
                    owner->Report(191, "Function \"" + name + "\" called here with " +
                                           std::to_string(call->Count()) + " parameters but with " +
                                           std::to_string(first->Count()) + " parameters at line " +
                                           std::to_string(first->Line()));
            }
        }
    }
    opcodes_->TextOperand(kOpCall, name.data(), length, 1);
    std::string path = owner->tokenizer_ != nullptr ? owner->tokenizer_->FileName() : std::string();
    opcodes_->Opcode(kOpSourcefile,
                     InternString(path.data(), static_cast<int>(path.size()), kPathMode), 0);
    opcodes_->Opcode(kOpLineno, owner->CurrentLine(), 0);
    owner->call_list_.push_back(call);
    return result;
}

// `++` and `--`: the value changed is an element or variable reference on
// the stack; the prefix forms leave the new value, the postfix ones the old.
int CompilerParser::EmitIncrement(int id, int flags) {
    opcodes_->ClearReadOnly();
    if (id != kIncrement && id != kDecrement) {
        return Report(113, "Internal error: Unexpected operator number " + std::to_string(id));
    }
    int op = id == kIncrement ? kOpAdd : kOpSub;
    bool prefix = (flags & kPrefix) != 0;
    // Older engines get the refer sequence. Every increment shares the one scratch local that
    // ScratchVariable makes for incdec and number 0, and the result is written to it last.
    if (application_ != nullptr && application_->TargetEngineVersion() < kStoreIncrementEngine) {
        // A scratch local bound to the target by `refer` writes through it.
        int scratch = ScratchVariable("incdec", 0);
        opcodes_->Opcode(kOpDup, 0, 0);
        opcodes_->VariableOpcode(0, scratch, AttributeValue::kLocalScope, -1, 0);
        opcodes_->Opcode(kOpRefer, 0, 0);
        if (!prefix) {
            opcodes_->TextOperand(kOpPushi, "0", 1, 0);
            opcodes_->Opcode(kOpAdd, 0, 0);
        }
        if (prefix) {
            opcodes_->TextOperand(kOpPushi, "1", 1, 0);
            opcodes_->Opcode(op, 0, 0);
            opcodes_->Opcode(kOpDup, 0, 0);
        } else {
            opcodes_->Opcode(kOpDup, 0, 0);
            opcodes_->TextOperand(kOpPushi, "1", 1, 0);
            opcodes_->Opcode(op, 0, 0);
        }
        opcodes_->VariableOpcode(1, scratch, AttributeValue::kLocalScope, -1, 0);
        return 0;
    }
    // A failing version check returns before any opcode of the sequence is emitted.
    int result = WriteVersion(1, kVersionStoreIncrement);
    if (result != 0) return result;
    opcodes_->Opcode(kOpDup, 0, 0);
    if (prefix) {
        opcodes_->TextOperand(kOpPushi, "1", 1, 0);
        opcodes_->Opcode(op, 0, 0);
        opcodes_->Opcode(kOpDup, 0, 0);
        opcodes_->Opcode(kOpSwapn, 0, 2);
        opcodes_->Opcode(kOpStore, 0, 0);
    } else {
        opcodes_->TextOperand(kOpPushi, "0", 1, 0);
        opcodes_->Opcode(kOpAdd, 0, 0);
        opcodes_->Opcode(kOpSwap, 0, 0);
        opcodes_->Opcode(kOpDup, 0, 0);
        opcodes_->TextOperand(kOpPushi, "1", 1, 0);
        opcodes_->Opcode(op, 0, 0);
        opcodes_->Opcode(kOpSwap, 0, 0);
        opcodes_->Opcode(kOpStore, 0, 0);
    }
    return 0;
}

// The operand is counted before the scope is examined, so an unknown scope, which returns 1, has
// still been counted. With an alias, a database name pushes alias and name as two constants;
// without one, it pushes the whole text as one.
int CompilerParser::PushVariable(const char* name, int name_length, int scope, const char* alias,
                                 int alias_length, const char* whole, int whole_length) {
    AddOperand();
    switch (scope) {
        case AttributeValue::kLocalScope:
        case AttributeValue::kGlobalScope:
        case AttributeValue::kSystemScope:
            opcodes_->VariableOpcode(0, InternVariable(name, name_length, scope), scope, -1, 0);
            return 0;
        case AttributeValue::kDatabaseScope:
            if (alias != nullptr && alias_length > 0) {
                int alias_id = InternString(alias, alias_length, kTextMode);
                opcodes_->Opcode(kOpPushdc, alias_id, InternString(name, name_length, kTextMode));
            } else {
                opcodes_->Opcode(kOpPushnc, InternString(whole, whole_length, kTextMode), 0);
            }
            return 0;
        case AttributeValue::kUnscoped:
            opcodes_->Opcode(kOpPushnc, InternString(name, name_length, kTextMode), 0);
            return 0;
        default:
            return 1;
    }
}

int CompilerParser::PushInteger(const char* text, int length) {
    opcodes_->TextOperand(kOpPushi, text, length, 0);
    AddOperand();
    // RecordOperandClass gets class 1 for numbers and class 2 for strings.
    return RecordOperandClass(1);
}

int CompilerParser::PushFloat(const char* text, int length) {
    opcodes_->TextOperand(kOpPushf, text, length, 0);
    AddOperand();
    return RecordOperandClass(1);
}

// The member name is pushed as a constant without counting an operand.
int CompilerParser::PushMemberName(const char* name, int length) {
    opcodes_->Opcode(kOpPushc, InternString(name, length, kTextMode), 0);
    return 0;
}

// With -O the literal is cut into pieces joined at run time, so that it
// never stands whole in the compiled file; an escape pair is never cut.
int CompilerParser::PushString(const char* text, int length) {
    // Example: with 3-byte pieces, abcdefg becomes pushc abc, pushc def, cat, pushc g, cat. A
    // piece ending on a backslash takes one more byte. For example, the five bytes a\nbc with
    // 2-byte pieces split as a\n and bc.
    int piece = application_ != nullptr ? application_->ObfuscationBytes() : 0;
    if (piece <= 0 || length == 0 || length <= piece) {
        opcodes_->Opcode(kOpPushc, InternString(text, length, kTextMode), 0);
    } else {
        int position = 0;
        bool escaped = false;
        for (int j = 1; j <= length; j++) {
            // A backslash starts an escape only if the byte before it did not, so a doubled
            // backslash forms one pair.
            escaped = !escaped && text[j - 1] == '\\';
            if (j - position != piece) continue;
            int end = j;
            if (escaped && j < length) {
                end = j + 1;
                escaped = false;  // the pair is complete: the next byte starts afresh
            }
            opcodes_->Opcode(kOpPushc, InternString(text + position, end - position, kTextMode), 0);
            if (position != 0) opcodes_->Opcode(kOpCat, 0, 0);
            position = end;
            // j jumps to the piece's end, so the next piece's length counts from there.
            j = end;
        }
        if (position < length) {
            opcodes_->Opcode(kOpPushc, InternString(text + position, length - position, kTextMode),
                             0);
            opcodes_->Opcode(kOpCat, 0, 0);
        }
    }
    AddOperand();
    return RecordOperandClass(2);
}
