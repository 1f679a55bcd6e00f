// The code generator of zkc1. It implements the tag scanner's events: tags
// opening and closing, attribute names and values, expression tokens, tag
// completion, literal text, the start and end of files. Code goes out through
// the current opcode queue and the back-end output operations, which the
// subclasses implement (FileCompilerParser writes assembly text).
//
// One main parser compiles every input file of a run, so its tables, labels
// and constants carry over from one file to the next. Sub-parsers compile a
// single attribute text and share the main parser's variable tables.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "compiler/AttributeValue.h"
#include "compiler/AttributeValueList.h"
#include "compiler/Parser.h"
#include "compiler/ResolutionInfo.h"
#include "compiler/SymbolTable.h"

class CompilerOutput;
class ExternalCallManager;
class FilterParser;
class OpcodeQueue;
class StringOutput;

// Operands counted in one open subexpression.
struct SubexpressionStatistic {
    int balance;         // values left on the run-time stack so far
    int constant_class;  // 0 none, 1 numeric, 2 text, 4 mixed
    int kind;            // 1 call arguments, 2 parenthesis, 3 bracket, 4 whole expression
};

// An operator waiting to be emitted.
struct Operator {
    int id;
    int precedence;  // effective: table precedence plus the base when pushed
    int arity;
    int flags;
};

class CompilerParser : public Parser {
   public:
    // Label kinds.
    static constexpr int kLabelEnd = 0;
    static constexpr int kLabelStart = 1;
    static constexpr int kLabelLoop = 2;

    // Minor numbers of `.version` needs.
    static constexpr int kVersionFunctionAccess = 12;

    // The loop stacks, one per kind of loop block.
    static constexpr int kLoopWhile = 0;
    static constexpr int kLoopImport = 1;
    static constexpr int kLoopCommerce = 2;
    static constexpr int kLoopPop = 3;
    static constexpr int kLoopLockFile = 4;
    static constexpr int kLoopCall = 5;
    static constexpr int kLoopForEach = 6;
    static constexpr int kLoopFor = 7;

    // Kinds of conditional-compilation blocks.
    static constexpr int kConditionalDefined = 0;     // <ZkIFDEF>
    static constexpr int kConditionalNotDefined = 1;  // <ZkIFNDEF>

    CompilerParser(Tokenizer* tokenizer, ExternalCallManager* external_calls,
                   CompilerApplication* application, int default_output_level, int default_access,
                   int sub_parser, SymbolTable* current_local, SymbolTable* global,
                   SymbolTable* system);
    ~CompilerParser() override;

    // A parser compiling an attribute's text for another one (see
    // ShareConstants) reports and counts lines where that parser stands.
    int Report(int code, const std::string& message, int line = -1,
               const char* file = nullptr) override;
    int CurrentLine() override;

    // --- scanner events ---
    int ResetExpression() override;
    int BeginExpression() override;
    int EndExpression() override;
    int RestoreOutput() override;
    int OpenTag(int tag_id, int closing, int required, int optional, const char* name) override;
    int AttributeName(const char* text, int length) override;
    int AttributeValueText(const char* text, int length) override;
    int CompleteTag(int self_closing) override;
    int WriteHTML(const char* text, int length) override;
    int WriteText(const char* text, int length) override;
    int PushVariable(const char* name, int name_length, int scope, const char* alias,
                     int alias_length, const char* whole, int whole_length) override;
    int PushOperator(int id, int precedence, int arity, int operand_class, int flags) override;
    int OpenParenthesis() override;
    int BeginFunctionCall(const char* name, int length, int inline_call) override;
    int CloseParenthesis() override;
    int PushString(const char* text, int length) override;
    int PushInteger(const char* text, int length) override;
    int PushFloat(const char* text, int length) override;
    int PushMemberName(const char* text, int length) override;
    int BeginFile() override;
    int EndOfInput(int had_errors) override;
    void SetOutputLevel(int level) override;
    OpcodeQueue* Opcodes() override { return opcodes_; }
    int InternVariable(const char* name, int length, int scope) override;
    std::string SourceDigest() override { return std::string(source_digest_, 32); }
    void WriteVariableOpcode(int pop, int id, int scope, int alias_id, int reference) override = 0;
    void DropOperand() override;

    // --- compiler operations ---
    virtual int ScratchVariable(const char* prefix, int number);
    virtual void FlushOpcodes();
    // Replaces the current opcode queue by one of the mode (flushing it).
    void SelectOpcodeMode(int mode);
    virtual int WriteLiteral(const char* text, int length, int opcode);
    virtual int CloseSubexpression(int* count, int expected);
    virtual int EmitOperator(const Operator& op);
    virtual int CloseBracket(int inline_call);
    virtual int PopOperatorsThrough(int id);
    virtual int PopOperators(int precedence);
    virtual int EmitIncrement(int id, int flags);
    int RecordOperandClass(int operand_class);
    int EnsureCondition();
    int InternString(const char* text, int length, int mode);

    // --- conditional compilation ---
    // A <ZkIFDEF> (kind 0) or <ZkIFNDEF> (kind 1) is complete: opens its block
    // and suspends code generation when the block is false.
    virtual int OpenConditional(int kind);
    // Its closing tag: closes the innermost block, resuming code generation at
    // the end of the outermost false one.
    virtual int CloseConditional(int kind);

    // --- end of input ---
    // Records a function defined by the sources, with its parameter count.
    void RecordDefinedFunction(const char* name, int length, int parameter_count);
    // Reports each block left on the stack (innermost first) as unclosed and
    // deletes it; 1 when there was one, else `result`.
    template <class Record>
    int ReportUnclosedBlocks(std::vector<std::unique_ptr<Record>>& stack, const char* name,
                             int result);
    virtual int ReportUnclosedConditionals(int result);

    // --- emission support ---
    virtual void DeclareFunctionCall(const char* name, int length, int argument_count);
    virtual void EmitExplicitLine(int line);
    virtual void EmitLineNumber();
    virtual void EndExplicitLines() { explicit_line_ = 0; }
    virtual void ForgetLastLine() { last_line_ = 0; }

    // --- back end ---
    virtual void WriteLabelName(int kind, int number) = 0;
    virtual void DeclareString(CompilerOutput* redirect, const char* text, int length, int id,
                               int mode) = 0;
    virtual void DeclareVariable(CompilerOutput* redirect, const char* name, int length, int id,
                                 int scope) = 0;
    virtual void WriteLabel(int kind, int number) = 0;
    virtual void WriteJump(int opcode, int kind, int number) = 0;
    virtual void WriteJumpWithOperand(int opcode, int kind, int number, int operand) = 0;
    virtual void WriteTextOperand(int opcode, const char* text, int length, int lowercase) = 0;
    virtual int WriteOpcode(int opcode, int operand, int operand2) = 0;
    virtual int WriteFloatOpcode(int opcode, double value) = 0;
    virtual int WriteVersion(int major, int minor) = 0;
    virtual void WriteLocalized(const char* language, int language_length, const char* key,
                                int key_length, const char* text, int text_length) = 0;
    virtual void BeginFunction(const char* name, int length, int flags, int output_level,
                               int error_level, int access) = 0;
    virtual void EndFunction() = 0;
    virtual void DeclareParameter(const char* name, int length, int id, int by_value) = 0;
    virtual void WriteIdent(CompilerOutput* redirect, const char* text, int length) = 0;
    virtual void DisableLogging() = 0;
    virtual void EndOfFileComment() = 0;
    virtual CompilerOutput* SetOutput(CompilerOutput* output) = 0;
    virtual CompilerOutput* CurrentOutput() const = 0;
    virtual void WriteCaptured(StringOutput* captured) = 0;

    // --- attribute model ---
    int ParseKeywordList(int* bits, const char* text, int length,
                         const struct KeywordListEntry* entries, int count, const char* label);
    int ParseTagErrorFlags(int* bits, const char* text, int length);
    int ParseOutputLevel(int* level, const char* text, int length);
    int CheckFilterExpression(const char* text, int length, const char* what);
    int CheckVariableList(const char* text, int length);
    int CheckVariableName(const char* text, int length);
    // Reports the slot's stored error.
    int ReportSlot(const AttributeValue& slot);

    // --- accessors ---
    ExternalCallManager* ExternalCalls() const { return external_calls_; }
    SymbolTable* GlobalTable() const { return global_table_; }
    SymbolTable* SystemTable() const { return system_table_; }
    SymbolTable* CurrentLocalTable() const { return current_local_table_; }
    AttributeValueList& Slots() { return *slots_; }
    int CurrentTagId() const { return current_tag_id_; }
    int ExpressionKind() const { return expression_kind_; }
    int IsSubParser() const { return mode_ == kExpressionMode; }
    int LabelCounter() const { return label_counter_; }
    int CurrentLevel() const { return current_level_; }
    int LastLine() const { return last_line_; }
    int InterpretFlag() const { return interpret_flag_; }
    int IncludeInterpretFlag() const { return include_interpret_flag_; }
    // Where directives written now end up in the main output.
    CompilerOutput* DeclarationTarget() const {
        return DeclarationOutput() != nullptr ? DeclarationOutput() : CurrentOutput();
    }
    // False inside a false conditional-compilation region.
    bool GeneratingCode() const;
    // Makes this sub-parser intern its string constants in `owner`'s pool and
    // declare them (and new variables) where `owner` declares, so that ids stay
    // unique in the one output file.
    void ShareConstants(CompilerParser* owner, CompilerOutput* declarations);

    // --- block structure and tag code ---
    // Function declaration flags.
    static constexpr int kFunctionUnresolved = 1;
    static constexpr int kFunctionExternal = 2;

    // Closes a loop-like block: the loop opcode back to its start, its end label.
    virtual int LoopClose(const char* name, int stack, int opcode);
    // Writes a function header; a function with a body starts its own source file.
    virtual int DeclareFunction(const char* name, int length, int flags, int output_level,
                                int error_level, int access);
    virtual int ParseParameter(const char* text, int length);
    virtual int ParseAccess(int* access, const char* text, int length);
    virtual int ParseErrorOutputLevel(int* bits, const char* text, int length);
    virtual int ParseStandardOutputLevel(int* bits, const char* text, int length);
    // The parser whose calls and version needs a checked expression text
    // records: this one, or for an expression filter the parser it serves.
    virtual CompilerParser* FilterOwner() { return this; }
    // Records a function called only inside a checked expression text, so that
    // the end of input resolves it.
    void RecordCheckedCall(const char* name, int length, const char* file);
    // The engine version the code is generated for (-C).
    double TargetEngine() const;
    std::string TargetEngineText() const;
    // The ID of a ZkLOCALIZED block.
    void AssignLocalizedId();
    void MakeUniqueLocalizedId(AttributeValue& slot, const std::string& text);

   protected:
    // The output that directives go to: the one saved while an expression is
    // compiled into its slot's buffer, else the current one.
    CompilerOutput* DeclarationOutput() const {
        return declaration_output_ != nullptr ? declaration_output_ : saved_expression_output_;
    }

    // Tag code of the plain tags; the rest is left to the tag methods.
    // 0 when the plain tag's code was emitted (or the tag has none), -1 when
    // the tag is not a plain one.
    int EmitTagCode(int tag_id, int* result);
    // 0 when the tag's required attributes are present, else the report's
    // result (at least 1).
    int CheckRequiredAttributes(int tag_id);
    bool SlotSet(int i) const;
    int IncludeFile();
    bool InFunction() const { return current_local_table_ == &function_table_; }
    int HandleOwnValue(const struct AttributeRule& rule, const char* text, int length);
    int StoreLiteral(const struct AttributeRule& rule, const char* text, int length);
    int StoreIndex(AttributeValue& slot, const char* text, int length, int kind);
    int OutputLiteralValue(const char* text, int length);
    // Puts the output saved when code generation was suspended back in place
    // and deletes the null output that replaced it.
    void ResumeCodeGeneration();
    // The parts of the end of the input: blocks still open, and the calls
    // resolved against the defined and the builtin functions.
    int ReportOpenBlocks(int result);
    int ResolveCalls(int result);
    void DeclareBuiltinFunctions();
    // The defined function of that name, or null.
    const Function_Resolution_Info* DefinedFunction(const std::string& name) const;
    // Gives a value-less attribute (EXACT, COPY, DISABLE-LOGGING) its value.
    void ApplyValuelessAttribute();
    int WriteOutputLevel(int level);

    // Tag code of the tags with methods of their own; -1 when the tag has none.
    int EmitTagMethod(int tag_id, int* result);
    int EmitStopTag(int tag_id);
    int EmitWhile();
    int EmitIf(int chain);
    int EmitElse();
    int EmitElseIf();
    int CloseIf();
    int EmitCommerce();
    int EmitImport();
    int EmitPop();
    int EmitHttpCall();
    int EmitAsynchronous();
    int EmitDo();
    int EmitFunction();
    int EndLocalizedText();
    int EmitFilterTag();
    int EmitMakeIndex();
    int EmitOpenView();
    int EmitQuery();
    int EmitRevealStructure();
    int EmitSkip();
    int EmitSmtpTag();
    int EmitCapture();
    int EmitLockFile();
    int EmitAssignmentTag(int tag_id);
    int EmitLoopHeader(int tag_id);
    // Opening and closing tags of the blocks.
    int OpenBlock(int tag_id);
    int CloseBlock(int tag_id, int result);
    int CloseArrayBlock(int tag_id);
    int CloseLocalized(int result);
    int CloseCapture();
    int CloseAsynchronous(int result);
    int CheckFunctionReturn();
    // A jump to a label of the top record of a loop stack, or the report.
    int JumpToTop(int stack, int opcode, int kind, int code, const char* message);
    // Pushes a record on a loop stack and writes the opening opcode and label.
    int OpenLoopLike(int stack, int opcode, int operand);
    // Reports the slot's error unless the operation succeeded.
    int ReportFailure(int result, const AttributeValue& slot);
    int EmitCallSequence();
    void AddOperand();
    bool WritableAccess() const;
    int CheckedFilterType(int slot, int* type);
    int CompileFilterSlot(int slot, int type);

    TagLookup attribute_tag_lookup_;

    // Environment.
    ExternalCallManager* external_calls_;
    int default_output_level_;
    int default_access_;
    // The current opcode queue: one of the two the parser keeps.
    OpcodeQueue* opcodes_ = nullptr;
    std::unique_ptr<OpcodeQueue> pass_through_queue_;
    std::unique_ptr<OpcodeQueue> buffering_queue_;
    char source_digest_[32];
    std::string digested_path_;  // the path source_digest_ was made from

    // Symbol tables. The constant pool is keyed by the escape mode and the
    // text together; a sub-parser may use its owner's pool.
    SymbolTable own_constant_pool_{false};
    int own_constant_counter_ = 0;
    SymbolTable* constant_pool_ = &own_constant_pool_;
    int* constant_counter_ = &own_constant_counter_;
    CompilerParser* constant_owner_ = this;
    CompilerOutput* declaration_output_ = nullptr;
    std::string constant_key_;
    SymbolTable* global_table_ = nullptr;
    SymbolTable* system_table_ = nullptr;
    SymbolTable* current_local_table_ = nullptr;
    SymbolTable function_table_{true};
    SymbolTable file_scratch_table_{true};
    SymbolTable function_scratch_table_{true};
    SymbolTable* current_scratch_table_ = nullptr;
    bool created_global_ = false;
    bool created_system_ = false;

    // Function records.
    std::vector<std::unique_ptr<Function_Resolution_Info>> call_records_;
    std::vector<Function_Resolution_Info*> called_names_;
    SymbolTable called_name_index_{true};
    std::vector<Function_Resolution_Info*> call_list_;
    SymbolTable reported_names_{true};
    std::vector<std::unique_ptr<Function_Resolution_Info>> defined_functions_;
    SymbolTable defined_function_index_{true};
    std::vector<std::unique_ptr<Function_Resolution_Info>> pending_calls_;

    // Tag state.
    int current_tag_id_ = -1;
    const char* current_tag_name_ = nullptr;
    int current_attribute_code_ = 0;
    int error_tag_id_ = 0;
    std::unique_ptr<AttributeValueList> slots_;
    AttributeValue spare_slot_;
    int expression_kind_ = 0;
    int array_block_kind_ = 0;
    int dimension_count_ = 0;
    std::unique_ptr<AttributeValueList> dimension_list_;
    int include_interpret_flag_ = 1;
    int interpret_flag_ = 1;

    // Nesting state.
    int label_counter_ = 1;
    std::vector<std::unique_ptr<Resolution_Info>> loop_stacks_[8];
    std::vector<std::unique_ptr<If_Resolution_Info>> if_stack_;
    std::vector<std::unique_ptr<Ifdef_Resolution_Info>> conditional_stack_;
    std::vector<std::unique_ptr<Capture_Resolution_Info>> capture_stack_;
    std::unique_ptr<Resolution_Info> open_mail_block_;
    std::unique_ptr<Resolution_Info> open_async_block_;
    int async_depth_ = 0;

    // Output levels.
    int current_level_ = 3;
    int function_saved_level_ = 0;
    int localized_saved_level_ = 3;
    int localized_text_level_ = 3;
    int localized_text_count_ = 0;
    int capture_saved_level_ = -1;

    // Localization.
    SymbolTable localized_ids_{true};
    int localized_id_counter_ = 0;
    std::unique_ptr<std::string> localized_text_;

    // Lines and output redirection.
    int last_line_ = 0;
    int explicit_line_ = 0;
    CompilerOutput* saved_expression_output_ = nullptr;
    CompilerOutput* saved_suspended_output_ = nullptr;
    // The null output made for a suspension, owned until generation resumes (or the parser
    // ends inside the false block).
    std::unique_ptr<CompilerOutput> suspended_null_output_;
    // Where the real output stood when code generation was suspended: the last
    // line it got a `lineno` for, and the source file.
    int suspended_last_line_ = 0;
    std::string suspended_file_;

    // Expression bookkeeping.
    std::vector<SubexpressionStatistic> statistics_;
    std::vector<Operator> pending_operators_;
    int precedence_base_ = 0;
    int comparison_count_ = 0;

    // Checks expression texts that the engine compiles at run time; made on
    // first use.
    FilterParser* filter_checker_ = nullptr;
};

// One keyword of an attribute that takes a list of words.
struct KeywordListEntry {
    const char* name;
    int length;
    int bits;
    int set;        // 1 sets the bits, 0 clears them
    int no_effect;  // accepted but without effect in compiled code
};
