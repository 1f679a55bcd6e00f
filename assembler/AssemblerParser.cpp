// Directives, operands, function declarations and the end of the input.
#include "assembler/AssemblerParser.h"

#include <cstring>

#include "assembler/AssemblerApplication.h"
#include "assembler/Function.h"
#include "assembler/OpcodeInfo.h"
#include "assembler/OpcodeTable.h"
#include "core/NumberConversion.h"
#include "values/Segment.h"
#include "values/SegmentManager.h"
#include "values/VariableHash.h"

namespace {

// Each code appears as "AE_<code>" in the line ReportAssemblerError writes, after the input's name
// and the current line.
constexpr int kErrorInstructionInExternal = 301;
constexpr int kErrorUnknownString = 302;
constexpr int kErrorUnknownSystem = 303;
constexpr int kErrorUnknownGlobal = 304;
constexpr int kErrorInternal = 305;
constexpr int kErrorFunctionInExternal = 306;
constexpr int kErrorNestedFunction = 307;
constexpr int kErrorDuplicateFunction = 308;
constexpr int kErrorUnmatchedEnd = 309;
constexpr int kErrorParameterOutside = 310;
constexpr int kErrorDuplicateString = 311;
// Shared by the end-of-input failures: a function still open at the end and a call whose function
// was never declared.
constexpr int kErrorEndOfFile = 313;

// Bit of the dictionary's flags word that turns the program's logging off.
constexpr uint32_t kLoggingDisabled = 0x01;

// The text need not end in a NUL because its length is given; for example, prefix "Duplicate
// string identifier " and text "greet" with length 5 give: Duplicate string identifier "greet".
String Quoted(const char* prefix, const char* text, int length) {
    String message(prefix);
    message.Append('"');
    message.Append(text, length);
    message.Append('"');
    return message;
}

}  // namespace

AssemblerParser::AssemblerParser(AssemblerApplication* application, File* input,
                                 const char* file_name)
    : Parser(input),
      application_(application),
      languages_(application, &dictionary_, nullptr, kLanguageBucketBits, kLanguageCapacity),
      file_name_(file_name) {
    // Build runs after every member is initialised, so the tables it creates can be given the
    // address of dictionary_.
    Build();
}

AssemblerParser::AssemblerParser(AssemblerApplication* application, const char* text, int32_t size,
                                 const char* file_name)
    : Parser(text, size),
      application_(application),
      languages_(application, &dictionary_, nullptr, kLanguageBucketBits, kLanguageCapacity),
      file_name_(file_name) {
    Build();
}

void AssemblerParser::Build() {
    // Every text is shared again when the pool is compacted before it is written.
    dictionary_.SetSharing(false);
    segments_ = new SegmentManager();
    globals_ = new VariableHash(&dictionary_, kVariableBucketBits, kVariableCapacity, 0);
    system_ = new VariableHash(&dictionary_, kVariableBucketBits, kVariableCapacity, 0);
    functions_ = new FunctionManager(&dictionary_, kFunctionBucketBits);
    // The main context writes into the start segment and declares into global_identifiers_ and
    // globals_, so code outside every function belongs to the main program.
    main_context_ = std::make_unique<FunctionContext>(
        this, &dictionary_, nullptr, segments_->StartSegment(), &global_identifiers_, globals_);
    current_context_ = main_context_.get();
}

// The contexts are released before the managers and tables they were given are deleted;
// spare_code_ is freed here because no segment owns it while it waits.
AssemblerParser::~AssemblerParser() {
    delete[] spare_code_;
    function_context_.reset();
    main_context_.reset();
    delete functions_;
    delete system_;
    delete globals_;
    delete segments_;
}

// Always returns 1, so a caller can return this result directly as its own failure.
int AssemblerParser::ReportError(int code, const String& message) {
    application_->ReportAssemblerError(code, file_name_.Text(), Line(), message);
    return 1;
}

int AssemblerParser::ReportProgramError(const String& message) {
    application_->ReportError(message);
    return 1;
}

int AssemblerParser::DeclareGlobal(const char* identifier, int identifier_length, const char* name,
                                   int name_length) {
    return current_context_->DeclareVariable(globals_, &global_identifiers_, identifier,
                                             identifier_length, name, name_length);
}

int AssemblerParser::DeclareSystem(const char* identifier, int identifier_length, const char* name,
                                   int name_length) {
    return current_context_->DeclareVariable(system_, &system_identifiers_, identifier,
                                             identifier_length, name, name_length);
}

// Outside every function the current context's table and tree are the globals', so a .local
// there declares a global variable.
int AssemblerParser::DeclareLocal(const char* identifier, int identifier_length, const char* name,
                                  int name_length) {
    return current_context_->DeclareVariable(current_context_->Variables(),
                                             current_context_->Identifiers(), identifier,
                                             identifier_length, name, name_length);
}

// The identifier maps to dictionary_.Count(), the index Add gives the text next, because sharing
// is off and each Add makes a new entry; with 4 entries the name maps to 4 and the text becomes
// entry 4. A duplicate name adds nothing to the dictionary.
int AssemblerParser::DeclareString(const char* identifier, int identifier_length, const char* text,
                                   int text_length) {
    // The text becomes the dictionary's next entry, once the name is known to be new.
    if (!string_identifiers_.Insert(identifier, identifier_length, dictionary_.Count())) {
        return ReportError(kErrorDuplicateString,
                           Quoted("Duplicate string identifier ", identifier, identifier_length));
    }
    dictionary_.Add(text, text_length);
    return 0;
}

int AssemblerParser::AddIdent(const char* text, int length) {
    identification_texts_.Add(text, length);
    return 0;
}

int AssemblerParser::DisableLogging() {
    // OR-ing keeps the other flag bits, and repeating the directive leaves the flags as they are.
    dictionary_.SetFlags(dictionary_.Flags() | kLoggingDisabled);
    return 0;
}

// The major part goes in the high 16 bits and the minor part in the low 16: "1.8" gives 0x10008,
// and "2" without a dot gives 0x20000.
int AssemblerParser::SetVersion(const char* text, int length) {
    const char* dot = static_cast<const char*>(std::memchr(text, '.', static_cast<size_t>(length)));
    int major_length = dot != nullptr ? static_cast<int>(dot - text) : length;
    int major = TextToInt(text, major_length, nullptr);
    int minor = dot != nullptr ? TextToInt(dot + 1, length - major_length - 1, nullptr) : 0;
    int32_t candidate =
        static_cast<int32_t>((static_cast<uint32_t>(major) << 16) | static_cast<uint32_t>(minor));
    // A directive can only raise the version, never lower it below kFirstVersion or an earlier
    // directive's value.
    if (candidate > file_version_) file_version_ = candidate;
    return 0;
}

int AssemblerParser::EmitOpcode(int code, int /*operand_count*/) {
    current_opcode_ = code;
    // The operand counter restarts at each opcode, so ResolveOperand numbers that opcode's
    // operands from 1.
    operand_number_ = 0;
    if (in_external_declaration_) {
        return ReportError(
            kErrorInstructionInExternal,
            String("Only parameter directives are valid inside an external function declaration"));
    }
    current_context_->EmitOpcode(code);
    return 0;
}

int AssemblerParser::ResolveIdentifier(const IdentifierTable& table, const char* text, int length,
                                       int code, const char* what) {
    // A found value is written into the current code as a 32-bit number; a missing one gives, for
    // example, "String constant identifier foo not found".
    const int32_t* value = table.Find(text, length);
    if (value == nullptr) {
        String message(what);
        message.Append(text, length);
        message += " not found";
        return ReportError(code, message);
    }
    current_context_->EmitInt32(*value);
    return 0;
}

int AssemblerParser::ResolveOperand(const char* text, int length, int /*operands_to_come*/,
                                    int kind) {
    ++operand_number_;
    switch (kind) {
        case kOperandInteger:
            // A text that is no number assembles as 0; conversion errors are not reported.
            current_context_->EmitInt32(TextToInt(text, length, nullptr));
            return 0;
        case kOperandFloat:
            current_context_->EmitFloat64(TextToDouble(text, length, length, nullptr));
            return 0;
        case kOperandString:
            return ResolveIdentifier(string_identifiers_, text, length, kErrorUnknownString,
                                     "String constant identifier ");
        case kOperandSystem:
            return ResolveIdentifier(system_identifiers_, text, length, kErrorUnknownSystem,
                                     "System variable identifier ");
        case kOperandGlobal:
            return ResolveIdentifier(global_identifiers_, text, length, kErrorUnknownGlobal,
                                     "Global variable identifier ");
        case kOperandLocal:
            return current_context_->ResolveLocal(text, length);
        case kOperandLabel:
            return current_context_->ReferenceLabel(text, length, current_opcode_, operand_number_);
        case kOperandFunction:
            // The name's offset is call_names_' size before the append. With "main" already
            // stored, the operand "draw" gets offset 4 and length 4. The position is taken before
            // the placeholder is emitted, so it points at the -1 that EndOfInput overwrites with
            // the function's index.
            call_references_.push_back(CallReference{static_cast<int32_t>(call_names_.size()),
                                                     length, current_context_->CodeSegment(),
                                                     current_context_->Position()});
            call_names_.append(text, static_cast<size_t>(length));
            current_context_->EmitInt32(-1);
            return 0;
        default: {
            String message("Internal error:  Unrecognized resolution type - ");
            message += kind;
            return ReportError(kErrorInternal, message);
        }
    }
}

int AssemblerParser::BeginFunction(const char* name, int length, int flags) {
    if (in_external_declaration_) {
        return ReportError(
            kErrorFunctionInExternal,
            String("Only parameter directives are valid inside an external function declaration"));
    }
    // Only an internal function inside another internal one is refused; an external declaration
    // may appear inside an internal function.
    if (saved_main_context_ != nullptr && (flags & kFunctionExternal) == 0) {
        return ReportError(kErrorNestedFunction,
                           String("Nested internal function declarations are not allowed"));
    }
    if (functions_->Find(name, length) != nullptr) {
        String message("Duplicate function: ");
        message.Append(name, length);
        return ReportError(kErrorDuplicateFunction, message);
    }
    if (flags & kFunctionExternal) {
        in_external_declaration_ = true;
        current_function_ = functions_->DeclareExternal(name, length, flags);
    } else {
        // The code goes into the buffer the previous function's code grew in.
        if (spare_code_ == nullptr) {
            spare_code_ = new uint8_t[kFunctionSegmentCapacity]();
            spare_code_capacity_ = kFunctionSegmentCapacity;
        }
        Segment* segment = segments_->NewSegment(spare_code_, spare_code_capacity_);
        spare_code_ = nullptr;
        current_function_ =
            functions_->DefineFunction(segment->Index(), 0, name, length, nullptr, 0, flags);
        // Nested internal functions are refused, so the context saved here is always the main
        // context.
        saved_main_context_ = current_context_;
        // The function context is built once and only restarted afterwards, so its identifier
        // table is made just the first time.
        if (function_context_ == nullptr) {
            function_context_ = std::make_unique<FunctionContext>(
                this, &dictionary_, current_function_, segment, new IdentifierTable(),
                &current_function_->Locals());
        } else {
            function_context_->Restart(current_function_, segment, &current_function_->Locals());
        }
        current_context_ = function_context_.get();
    }
    // Both kinds are pushed, so EndFunction can pop either kind. function_names_ maps the name to
    // the function's index for the call patching in EndOfInput.
    open_functions_.Push(current_function_);
    function_names_.Insert(name, length, current_function_->Index());
    return 0;
}

int AssemblerParser::EndFunction() {
    // Either an internal function or an external declaration must be open.
    if (saved_main_context_ == nullptr && !in_external_declaration_) {
        return ReportError(kErrorUnmatchedEnd,
                           String("Found .endfunction without matching .function"));
    }
    int result = 0;
    // Closing an external declaration only clears the flag; the code context is left as it was,
    // since none was switched.
    if (current_function_->Flags() & kFunctionExternal) {
        in_external_declaration_ = false;
    } else {
        // Every internal function ends with a return opcode, and then its labels are resolved. A
        // failure there is returned, but the main context is still restored.
        current_context_->EmitOpcode(kOpRetn);
        result = current_context_->ResolveLabels();
        // The function is complete: its segment keeps only the room it uses, its locals table
        // only the bytes it is written as, and the buffer its code grew in waits, cleared, for
        // the next function.
        Segment* segment = current_context_->CodeSegment();
        const int32_t size = segment->Size();
        // ShrinkToSize returns the buffer and updates spare_code_capacity_ through the reference.
        // Only the first `size` bytes were written, and the rest is still zero, so clearing those
        // bytes keeps the buffer all zero.
        spare_code_ = segment->ShrinkToSize(spare_code_capacity_);
        std::memset(spare_code_, 0, static_cast<size_t>(size));
        current_function_->FreezeLocals();
        current_context_ = saved_main_context_;
        saved_main_context_ = nullptr;
    }
    open_functions_.Pop();
    // After an external declaration inside an internal function, the enclosing function becomes
    // current again.
    current_function_ = open_functions_.Top();
    return result;
}

int AssemblerParser::DeclareParameter(const char* identifier, int identifier_length,
                                      const char* name, int name_length, int call_type) {
    if (saved_main_context_ == nullptr && !in_external_declaration_) {
        return ReportError(
            kErrorParameterOutside,
            String("Parameter directive must be between .function and .endfunction directives"));
    }
    // An external function's parameter is recorded only on the function; no code context exists in
    // which to bind it.
    int32_t local_index = current_function_->AddParameter(call_type, name, name_length);
    if (in_external_declaration_) return 0;
    return current_context_->BindParameter(identifier, identifier_length, local_index);
}

int AssemblerParser::DefineLabel(const char* name, int length) {
    return current_context_->DefineLabel(name, length);
}

int AssemblerParser::EndOfInput() {
    if (saved_main_context_ != nullptr) {
        return ReportError(kErrorEndOfFile,
                           String("Found end of file inside a .function declaration"));
    }
    // The main code's labels are resolved first, then each call operand.
    if (current_context_->ResolveLabels() != 0) return 1;
    for (const CallReference& call : call_references_) {
        const char* name = call_names_.data() + call.name_offset;
        const int32_t* function = function_names_.Find(name, call.name_length);
        // The first unknown name stops the loop; calls before it have already been patched.
        if (function == nullptr) {
            return ReportError(kErrorEndOfFile,
                               Quoted("Unable to resolve function ", name, call.name_length));
        }
        call.segment->WriteInt32(call.position, *function);
    }
    // Only the program's tables are written from here on: what served to read the text goes,
    // making room for compacting the dictionary.
    string_identifiers_.Clear();
    global_identifiers_.Clear();
    system_identifiers_.Clear();
    function_names_.Clear();
    std::vector<CallReference>().swap(call_references_);
    std::string().swap(call_names_);
    function_context_.reset();
    delete[] spare_code_;
    spare_code_ = nullptr;
    return 0;
}

// The text is scanned from its last byte towards its first, so each piece is put in front of
// the chain built so far and the chain ends up in reading order. Pairs of '%' are matched from
// the right; a doubled '%' stands for one literal '%'.
int AssemblerParser::ParseLocalizedText(const char* text, int length, int& chain_head) {
    // For "Hi %name%!" (length 10), the '%' at 8 adds the literal "!". The '%' at 3 then adds the
    // variable "name" (bytes 4 to 7). The bytes left add the literal "Hi ". The chain reads "Hi ",
    // name, "!".
    chain_head = -1;
    if (length <= 0) return 0;
    int end = length - 1;  // last byte of the piece being scanned, inclusive
    bool inside = false;
    int i = length - 1;
    for (; i >= 0; --i) {
        // The scan stops at a NUL byte, so bytes before it are not searched for '%'.
        if (text[i] == '\0') break;
        if (text[i] != '%') continue;
        if (!inside) {
            if (end > i) {
                int32_t literal = dictionary_.Add(text + i + 1, end - i);
                chain_head =
                    localized_texts_.Add(LocalizedDictionary::kLiteral, literal, chain_head);
            }
            end = i;
            inside = true;
        } else if (i == end - 1) {
            end = i;
            inside = false;
        } else {
            int32_t name = dictionary_.Add(text + i + 1, end - i - 1);
            chain_head = localized_texts_.Add(LocalizedDictionary::kVariable, name, chain_head);
            end = i - 1;
            inside = false;
        }
    }
    // The bytes before the first '%' become the chain's first literal, unless the scan ended
    // inside an unmatched '%'.
    if (!inside && end >= 0) {
        int32_t literal = dictionary_.Add(text, end + 1);
        chain_head = localized_texts_.Add(LocalizedDictionary::kLiteral, literal, chain_head);
    }
    return 0;
}

// A second language needs a file version that keeps every language's index; the version is
// raised to it rather than letting that language's texts be dropped.
int AssemblerParser::AddLocalized(const char* language, int language_length, const char* key,
                                  int key_length, int chain_head) {
    // A negative entry means the language entry was not added, and then the version is left
    // unchanged.
    int entry = languages_.AddLocalized(language, language_length, key, key_length, chain_head);
    if (entry >= 0 && languages_.Count() > 1 && file_version_ < kAllLanguagesVersion) {
        file_version_ = kAllLanguagesVersion;
    }
    return entry;
}
