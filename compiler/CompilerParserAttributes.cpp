// The attribute vocabulary at work: attribute names, literal values,
// expression values, keyword lists and the checks of variable lists and
// filter expressions.
#include <cstring>

#include "assembler/Opcode.h"
#include "compiler/AttributeLookup.h"
#include "compiler/AttributeVocabulary.h"
#include "compiler/CompilerApplication.h"
#include "compiler/CompilerParser.h"
#include "compiler/FilterParser.h"
#include "compiler/OpcodeQueue.h"
#include "compiler/StringOutput.h"
#include "compiler/TagIds.h"
#include "compiler/Tokenizer.h"
#include "core/NumberConversion.h"
#include "core/String.h"

namespace {

// Attribute codes above this limit are dropped by AttributeValueText without storing or reporting
// anything.
constexpr int kMaxAttributeCode = 170;

// These are the six ASCII whitespace characters. ParseKeywordList and both variable checks treat
// them as separators or as padding to trim.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Uppercases ASCII letters only and turns a null pointer into an empty string. Its one use is the
// tag name in report 6.
std::string Upper(const char* text) {
    std::string upper = text != nullptr ? text : "";
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return upper;
}

// Each row holds a word and its length (16 for "html_expressions"), then the bits the word
// touches, whether it sets or clears them, and whether it draws the "no effect" warning 51. Here
// only html_expressions sets a bit, which is bit 1.
const KeywordListEntry kInterpretWords[] = {
    {"html_expressions", 16, 1, 1, 0},
    {"tags", 4, 0, 1, 1},
    {"macros", 6, 0, 1, 1},
};
// "runtime" sets bit 1. "expression" and "syntax" touch no bits and only draw warning 51 under
// ERROROUTPUTLEVEL.
const KeywordListEntry kErrorLevelWords[] = {
    {"runtime", 7, 1, 1, 0},
    {"expression", 10, 0, 1, 1},
    {"syntax", 6, 0, 1, 1},
};
// The words come in pairs over one bit: fatal/nonfatal over bit 2 and display/nodisplay over bit
// 1. They sit at different indices, so "fatal,nonfatal" is not reported as a duplicate, and the
// later word wins because it clears the bit the first one set.
const KeywordListEntry kTagErrorWords[] = {
    {"fatal", 5, 2, 1, 0},
    {"nonfatal", 8, 2, 0, 0},
    {"display", 7, 1, 1, 0},
    {"nodisplay", 9, 1, 0, 0},
};

}  // namespace

// --- attribute names ----------------------------------------------------------

void CompilerParser::ApplyValuelessAttribute() {
    // The previous attribute's code is still current only if no value followed it, because
    // AttributeValueText consumes the code. This is how an attribute written without a value still
    // takes effect.
    const AttributeRule* rule = AttributeRuleOf(current_attribute_code_);
    if (rule == nullptr) return;
    // A bare EXACT stores "1" just as HandleOwnValue does for any EXACT value. A bare COPY or
    // DISABLE_LOGGING sets a flag in fixed slot 4 or 5.
    if (rule->own == OwnValue::kExact) {
        slots_->Slot(3).SetConstant(InternString("1", 1, 1), AttributeValue::kConstant);
    } else if (rule->own == OwnValue::kCopy) {
        slots_->Slot(4).SetConstant(1, AttributeValue::kFlag);
    } else if (rule->own == OwnValue::kDisableLogging) {
        slots_->Slot(5).SetConstant(1, AttributeValue::kFlag);
    }
}

int CompilerParser::AttributeName(const char* text, int length) {
    // The lookup table is built once, on the first call, and shared by every parser.
    static const AttributeLookup lookup;
    const KeywordRow* row = lookup.Lookup(text, length);
    // Only the Zirk tag may use names missing from the table, through the "_error" form below.
    bool zirk = current_tag_id_ == kTagZirk;
    // The name as text, for the reports only.
    auto name = [text, length] { return std::string(text, length); };
    if (row == nullptr && !zirk) {
        // An ignored code makes AttributeValueText skip the value and makes BeginExpression
        // compile it into the spare slot, so the rest of the tag still parses.
        current_attribute_code_ = kIgnoredAttributeCode;
        return Report(1, "Unknown attribute name " + name());
    }
    // This must run before current_attribute_code_ is overwritten, or a bare attribute that came
    // before this name would be lost.
    ApplyValuelessAttribute();
    current_attribute_code_ = kNoAttributeCode;
    if (row == nullptr) {
        // Zirk: an attribute named after a tag and "_error" sets that tag's
        // error handling.
        if (length > 6 && EqualsNoCase(text + length - 6, 6, "_error")) {
            // The tag name is the text minus its suffix. The test length > 6 leaves at least one
            // character, so a name that is only "_error" falls through to the unknown-name report.
            const KeywordRow* tag = tag_lookup_.Lookup(text, length - 6);
            if (tag != nullptr) {
                error_tag_id_ = tag->id;
                // The value that follows this name reaches the tag-error case of HandleOwnValue,
                // which passes error_tag_id_ to the TAGERROR opcode.
                current_attribute_code_ = TagErrorAttributeCode();
                return 0;
            }
        }
        current_attribute_code_ = kIgnoredAttributeCode;
        return Report(1, "Unknown attribute name " + name());
    }
    int result = 0;
    // OpenTag sets the id to -1 for closing tags, so attributes on a closing tag are skipped
    // without a report.
    if (current_tag_id_ < 0) {
        current_attribute_code_ = kIgnoredAttributeCode;
        return 0;
    }
    if (!TagTakesAttributes(current_tag_id_)) {
        // Report 113 does not stop the lookup. Its result is returned unless report 6 below
        // returns nonzero.
        result = Report(113, "Internal error: Tag id " + std::to_string(current_tag_id_) +
                                 " (attribute name = " + name() + ") not recognized");
    }
    int code = AttributeCodeOf(current_tag_id_, row->id);
    if (code == kNoAttributeCode) {
        current_attribute_code_ = kIgnoredAttributeCode;
        // Without a tag name the unused attribute is ignored silently.
        if (current_tag_name_ != nullptr) {
            int reported =
                Report(6, "Tag " + Upper(current_tag_name_) + " does not use attribute " + name());
            if (reported != 0) result = reported;
        }
        return result;
    }
    current_attribute_code_ = code;
    return result;
}

// --- literal values -------------------------------------------------------------

int CompilerParser::ReportSlot(const AttributeValue& slot) {
    // The slot's error is cleared after it is reported, so ReportFailure or a later call cannot
    // report the same error twice.
    int result = Report(slot.ErrorCode(), slot.ErrorText());
    const_cast<AttributeValue&>(slot).SetError(0, "");
    return result;
}

int CompilerParser::AttributeValueText(const char* text, int length) {
    int code = current_attribute_code_;
    // The code is consumed here, so a second value, or ApplyValuelessAttribute at the next name,
    // does not see it.
    current_attribute_code_ = kNoAttributeCode;
    if (code > kMaxAttributeCode || code == kIgnoredAttributeCode) return 0;
    // No attribute is pending, so the text is literal braces, as BeginExpression arranges.
    if (code == kNoAttributeCode) return OutputLiteralValue(text, length);
    const AttributeRule* rule = AttributeRuleOf(code);
    if (rule == nullptr) return 0;
    return StoreLiteral(*rule, text, length);
}

// Braces taken as literal text arrive here without an attribute: the value
// is written out, followed by the double quote that closed it.
int CompilerParser::OutputLiteralValue(const char* text, int length) {
    int result = 0;
    // Two pieces are written: the value, then a one-character closing quote. Each is interned,
    // emitted through slot 0 and followed by an OUT opcode.
    const char* pieces[2] = {text, "\""};
    int lengths[2] = {length, 1};
    for (int i = 0; i < 2; i++) {
        AttributeValue& slot = slots_->Slot(0);
        slot.Clear();
        slot.SetConstant(InternString(pieces[i], lengths[i], 1), AttributeValue::kConstant);
        int emitted = slot.Emit(this, 0, 0, 0);
        int written = opcodes_->Opcode(kOpOut, 0, 0);
        // The first nonzero status from either piece is kept, and later failures do not replace
        // it. Slot 0 is left clear afterwards.
        if (result == 0) result = emitted != 0 ? emitted : written;
        slot.Clear();
    }
    return result;
}

int CompilerParser::StoreIndex(AttributeValue& slot, const char* text, int length, int kind) {
    int result = 0;
    int error = 0;
    // Both "12" and " 12" pass if TextToInt accepts them. "0", "-3" and text that sets error are
    // reported as 118, but the text is still stored below.
    if (TextToInt(text, length, &error) <= 0 || error) {
        result = Report(118, "Literal array index is not a positive integer");
    }
    // If storing fails, the slot's own error replaces any 118 result.
    if (slot.SetConstant(InternString(text, length, 1), kind) != 0) return ReportSlot(slot);
    return result;
}

int CompilerParser::StoreLiteral(const AttributeRule& rule, const char* text, int length) {
    if (rule.literal == LiteralForm::kOwn) return HandleOwnValue(rule, text, length);
    AttributeValue* slot = nullptr;
    if (rule.literal == LiteralForm::kDimensionIndex ||
        rule.literal == LiteralForm::kDimensionMember) {
        // A DIMENSION or MEMBER outside an array block is refused before dimension_count_ moves.
        // Each accepted one takes the next list entry, and CloseArrayBlock hands the count on.
        if (array_block_kind_ == 0) {
            return Report(146,
                          std::string(rule.tag_id == kTagDimension ? "ZkDIMENSION" : "ZkMEMBER") +
                              " found outside of <ZkASSIGNARRAY> or <ZkREFERENCEARRAY> block");
        }
        slot = &dimension_list_->Slot(dimension_count_++);
    } else {
        slot = &slots_->Slot(rule.slot);
    }
    int failed = 0;
    switch (rule.literal) {
        case LiteralForm::kConstant:
            failed = slot->SetConstant(InternString(text, length, 1), AttributeValue::kConstant);
            break;
        case LiteralForm::kVariable:
            failed = slot->SetVariable(this, text, length, AttributeValue::kTargetVariable);
            break;
        case LiteralForm::kNamedVariable:
            failed = slot->SetVariable(this, text, length, AttributeValue::kNamedTarget);
            break;
        case LiteralForm::kIndex:
        case LiteralForm::kDimensionIndex: {
            // Index forms return StoreIndex's result directly, which can be a 118 report while the
            // value is kept. The line is recorded unless the slot's Id is -1.
            int result = StoreIndex(*slot, text, length, AttributeValue::kIndex);
            if (slot->Id() != -1) slot->SetLine(CurrentLine());
            return result;
        }
        case LiteralForm::kPositiveInteger: {
            int result = StoreIndex(*slot, text, length, AttributeValue::kConstant);
            if (slot->Id() != -1) slot->SetLine(CurrentLine());
            return result;
        }
        case LiteralForm::kMember:
        case LiteralForm::kDimensionMember:
            failed = slot->SetText(text, length, AttributeValue::kMember);
            break;
        case LiteralForm::kText:
            failed = slot->SetText(text, length, AttributeValue::kConstant);
            break;
        case LiteralForm::kText7:
            failed = slot->SetText(text, length, AttributeValue::kTextConstant);
            break;
        case LiteralForm::kFlag:
            // A flag ignores its text and always stores 1.
            failed = slot->SetConstant(1, AttributeValue::kFlag);
            break;
        default:
            break;
    }
    // Failures are reported from the error the slot recorded for itself. On success the slot
    // remembers the line for later reports.
    if (failed) return ReportSlot(*slot);
    slot->SetLine(CurrentLine());
    return 0;
}

int CompilerParser::WriteOutputLevel(int level) {
    // Only the whitespace-compression bit of the level reaches the STDOUTPUT operand, as 1 or 0.
    return opcodes_->Opcode(kOpStdoutput, (level & kCompressWhitespace) ? 1 : 0, 0);
}

int CompilerParser::HandleOwnValue(const AttributeRule& rule, const char* text, int length) {
    switch (rule.own) {
        case OwnValue::kCertType: {
            // The match ignores case, so "PEM" is accepted. Accepted text falls out of the switch
            // and is stored as a constant.
            if (!EqualsNoCase(text, length, "pem") && !EqualsNoCase(text, length, "asn1")) {
                return Report(184, "ZkCALL CERTTYPE must be \"pem\" or \"asn1\", not \"" +
                                       std::string(text, length) + "\".");
            }
            break;
        }
        case OwnValue::kRow:
            // "top" and "bottom" become "-1" and "-2". Any other text, such as "5", is stored as
            // written without a check.
            if (EqualsNoCase(text, length, "top")) {
                text = "-1";
                length = 2;
            } else if (EqualsNoCase(text, length, "bottom")) {
                text = "-2";
                length = 2;
            }
            break;
        case OwnValue::kExact:
            // Any EXACT value is replaced by "1", the same as the valueless form.
            text = "1";
            length = 1;
            break;
        case OwnValue::kCopy:
        case OwnValue::kDisableLogging: {
            // The value text is ignored. Only the flag in the rule's slot is set.
            AttributeValue& slot = slots_->Slot(rule.slot);
            if (slot.SetConstant(1, AttributeValue::kFlag) != 0) return ReportSlot(slot);
            slot.SetLine(CurrentLine());
            return 0;
        }
        case OwnValue::kIncludeInterpret:
            if (EqualsNoCase(text, length, "on")) {
                // This flag is not stored in a slot. OpenBlock resets it to 1 at every ZkINCLUDE,
                // so it applies to one include at a time.
                include_interpret_flag_ = 1;
            } else if (EqualsNoCase(text, length, "off")) {
                include_interpret_flag_ = 0;
            } else {
                return Report(217, "ZkINCLUDE INTERPRET must be \"on\" or \"off\", not \"" +
                                       std::string(text, length) + "\".");
            }
            return 0;
        case OwnValue::kZirkOutputLevel:
        case OwnValue::kLocalizedOutputLevel:
        case OwnValue::kCaptureOutputLevel: {
            // The level is saved before ParseOutputLevel changes it. OpenBlock sets the field to
            // -1 when the capture opens, so it stays -1 if this attribute never appears.
            if (rule.own == OwnValue::kCaptureOutputLevel) capture_saved_level_ = current_level_;
            int level = 0;
            int result = ParseOutputLevel(&level, text, length);
            // STDOUTPUT is written even when parsing reported an error, using whatever level was
            // left. The parse result takes precedence in the return value.
            int written = WriteOutputLevel(level);
            // This level replaces the default 7 that OpenBlock applies when each ZkLOCALIZED-TEXT
            // opens.
            if (rule.own == OwnValue::kLocalizedOutputLevel) localized_text_level_ = level;
            return result != 0 ? result : written;
        }
        case OwnValue::kZirkErrorLevel: {
            int bits = 0;
            int result =
                ParseKeywordList(&bits, text, length, kErrorLevelWords, 3, "ERROROUTPUTLEVEL");
            // ERROUTPUT is written even if the keyword list drew reports.
            int written = opcodes_->Opcode(kOpErroutput, bits, 0);
            return result != 0 ? result : written;
        }
        case OwnValue::kTagError: {
            int bits = 0;
            int result = ParseTagErrorFlags(&bits, text, length);
            // error_tag_id_ comes from the "_error" match in AttributeName.
            int written = opcodes_->Opcode(kOpTagerror, error_tag_id_, bits);
            return result != 0 ? result : written;
        }
        case OwnValue::kZirkInterpret: {
            int bits = 0;
            int result = ParseKeywordList(&bits, text, length, kInterpretWords, 3, "INTERPRET");
            // Only bit 1 (html_expressions) is kept, and only when no report returned nonzero.
            // BeginExpression reads it to decide whether braces become literal.
            if (result == 0) interpret_flag_ = bits & 1;
            return result;
        }
        case OwnValue::kIdent:
            // The text goes straight to the declaration output, and no slot is filled.
            WriteIdent(DeclarationOutput(), text, length);
            return 0;
        case OwnValue::kFilter:
        case OwnValue::kImportFilter: {
            // The filter is compiled as a check first, and its text is stored only when that check
            // passes.
            int result = CheckFilterExpression(
                text, length, rule.own == OwnValue::kFilter ? "filter" : "ZkIMPORT filter");
            if (result != 0) return result;
            AttributeValue& slot = slots_->Slot(rule.slot);
            if (slot.SetText(text, length, AttributeValue::kConstant) != 0) return ReportSlot(slot);
            slot.SetLine(CurrentLine());
            return 0;
        }
        default:
            return 0;
    }
    // CERTTYPE, ROW and EXACT store their (possibly replaced) text as a constant.
    AttributeValue& slot = slots_->Slot(rule.slot);
    if (slot.SetConstant(InternString(text, length, 1), AttributeValue::kConstant) != 0)
        return ReportSlot(slot);
    slot.SetLine(CurrentLine());
    return 0;
}

// --- keyword lists ----------------------------------------------------------------

int CompilerParser::ParseKeywordList(int* bits, const char* text, int length,
                                     const KeywordListEntry* entries, int count,
                                     const char* label) {
    *bits = 0;
    // There is one use counter per table row, so a table may have at most 8 rows.
    int uses[8] = {};
    int result = 0;
    bool stopped = false;
    int i = 0;
    while (true) {
        while (i < length && (IsBlank(text[i]) || text[i] == ',')) i++;
        int start = i;
        while (i < length && text[i] != ',' && text[i] != '"' && !IsBlank(text[i])) i++;
        // An empty word means the list is finished, so empty or all-blank text gives bits 0 and
        // result 0.
        if (i == start) break;
        const char* word = text + start;
        int word_length = i - start;
        int found = -1;
        for (int e = 0; e < count; e++) {
            if (EqualsNoCase(word, word_length, entries[e].name)) {
                found = e;
                break;
            }
        }
        if (found < 0) {
            // Once any report returns nonzero, later problems go unreported, but the later words
            // are still applied.
            if (!stopped) {
                result = Report(4, "Unrecognized parameter \"" + std::string(word, word_length) +
                                       "\" to \"" + label + "\" attribute");
                stopped = result != 0;
            }
            continue;
        }
        const KeywordListEntry& entry = entries[found];
        if (!stopped) {
            // With "runtime, runtime", the second use draws report 5. It is applied again all the
            // same.
            if (uses[found]++ > 0) {
                result =
                    Report(5, std::string("Value \"") + entry.name +
                                  "\" is used more than once in the \"" + label + "\" attribute");
                stopped = result != 0;
            }
            if (!stopped && entry.no_effect) {
                result = Report(51, std::string("Value \"") + entry.name +
                                        "\" has no effect in compiled Zirk Script for the \"" +
                                        label + "\" attribute");
                stopped = result != 0;
            }
        }
        // Every recognized word is applied regardless of reports, in order. "display,nodisplay"
        // sets bit 1 and then clears it.
        if (entry.set) {
            *bits |= entry.bits;
        } else {
            *bits &= ~entry.bits;
        }
    }
    // The result is the first nonzero report, or 0.
    return result;
}

int CompilerParser::ParseTagErrorFlags(int* bits, const char* text, int length) {
    // The count 4 must match the size of kTagErrorWords.
    return ParseKeywordList(bits, text, length, kTagErrorWords, 4, "ZIRK Zk(tagname)_ERROR");
}

// --- expression values --------------------------------------------------------------

int CompilerParser::BeginExpression() {
    // The kind is reset first, so every early return leaves it as kConstant.
    expression_kind_ = AttributeValue::kConstant;
    ResetExpression();
    // One statistics entry is pushed per expression. The literal-brace returns pop it again.
    statistics_.push_back({0, 0, 4});
    int code = current_attribute_code_;
    const AttributeRule* rule = AttributeRuleOf(code);
    AttributeValue* slot = nullptr;
    int kind = AttributeValue::kConstant;
    int result = 0;
    if (code == kIgnoredAttributeCode) {
        // An ignored attribute is still compiled fully, into a cleared spare slot that is never
        // used afterwards.
        spare_slot_.Clear();
        slot = &spare_slot_;
    } else if (rule == nullptr || rule->expression == ExpressionForm::kNone) {
        // Clearing the code sends a literal value to OutputLiteralValue. With interpret_flag_ set,
        // the expression is compiled with no slot buffer, into the current output.
        current_attribute_code_ = kNoAttributeCode;
        if (!interpret_flag_) {
            statistics_.pop_back();
            SetLiteralBrace(1);
            return 0;
        }
    } else if (rule->expression == ExpressionForm::kLiteralBraces) {
        statistics_.pop_back();
        SetLiteralBrace(1);
        return 0;
    } else if (rule->expression == ExpressionForm::kRefused) {
        // A refused expression returns before a slot is chosen or the opcode mode changes.
        return Report(rule->refusal_code, rule->refusal_message);
    } else if (rule->expression == ExpressionForm::kCopyRefused) {
        // Here the refusal is reported, but the expression is still compiled as a target variable
        // into slot 5.
        result = Report(rule->refusal_code, rule->refusal_message);
        slot = &slots_->Slot(5);
        kind = AttributeValue::kTargetVariable;
    } else if (rule->expression == ExpressionForm::kDimension) {
        // This is the same 146 check that StoreLiteral makes for literal values.
        if (array_block_kind_ == 0) {
            return Report(146,
                          std::string(rule->tag_id == kTagDimension ? "ZkDIMENSION" : "ZkMEMBER") +
                              " found outside of <ZkASSIGNARRAY> or <ZkREFERENCEARRAY> block");
        }
        slot = &dimension_list_->Slot(dimension_count_++);
        kind = rule->expression_kind;
    } else {
        slot = &slots_->Slot(rule->slot);
        kind = rule->expression_kind;
    }
    if (slot != nullptr) {
        // BeginCode either returns the buffer for the slot's code or returns null with an error
        // recorded in the slot.
        StringOutput* buffer = slot->BeginCode(kind);
        if (buffer == nullptr) {
            result = ReportSlot(*slot);
        } else {
            // An expression whose end was never reached still has its output saved: that
            // output comes back first, so that the saved one is never a slot's buffer.
            RestoreOutput();
            // SetOutput returns the previous output, which is kept here so the expression's end
            // can bring it back.
            saved_expression_output_ = SetOutput(buffer);
        }
    }
    expression_kind_ = kind;
    // Constant, member and index expressions queue their opcodes in buffering mode. Every other
    // kind passes its opcodes straight through.
    bool buffering = kind == AttributeValue::kConstant || kind == AttributeValue::kMember ||
                     kind == AttributeValue::kIndex;
    SelectOpcodeMode(buffering ? OpcodeQueue::kBuffering : OpcodeQueue::kPassThrough);
    return result;
}

// --- checks of texts ------------------------------------------------------------------

int CompilerParser::CheckFilterExpression(const char* text, int length, const char* what) {
    // The text is compiled by an expression filter that writes nothing and
    // reports to no application, so its findings arrive here as one message.
    if (filter_checker_ == nullptr) filter_checker_ = new FilterParser(FilterOwner());
    // The tokenizer reads from this local copy. It is detached and deleted before the copy goes
    // out of scope.
    std::string copy(text, length);
    bool braced = length > 0 && text[0] == '{';
    // SetTokenizer hands back the tokenizer it replaces, and this call deletes it.
    delete filter_checker_->SetTokenizer(new Tokenizer(copy.data(), length, braced ? 0 : 1));
    int result = filter_checker_->Parse();
    // The line is read while the tokenizer is still attached.
    int line = filter_checker_->CurrentLine();
    delete filter_checker_->SetTokenizer(nullptr);
    if (result == 0) return 0;
    std::string message = std::string("Error in ") + what + " expression";
    if (line != 1) message += " at line " + std::to_string(line);
    message += ": " + filter_checker_->LastMessage();
    // The parse result, not the report's return value, goes back to the caller.
    Report(145, message);
    return result;
}

int CompilerParser::CheckVariableList(const char* text, int length) {
    while (length > 0 && IsBlank(text[0])) {
        text++;
        length--;
    }
    while (length > 0 && IsBlank(text[length - 1])) length--;
    // An empty or all-blank list passes.
    if (length == 0) return 0;
    int result = 0;
    int start = 0;
    // Position length acts as a final comma. Items ended by a comma are always checked, even empty
    // ones, but a trailing empty item is not. For "l.a,,g.b", the checked items are "l.a", "" and
    // "g.b".
    for (int i = 0; i <= length; i++) {
        if (i < length && text[i] != ',') continue;
        if (i < length || i > start) {
            int checked = CheckVariableName(text + start, i - start);
            if (checked != 0) result = checked;
        }
        start = i + 1;
    }
    // A trailing comma, as in "l.a, " (trimmed to "l.a,"), gets this separate report, since the
    // loop skipped its empty item.
    if (text[length - 1] == ',') {
        int reported = Report(18, "Empty variable");
        if (reported != 0) result = reported;
    }
    return result;
}

int CompilerParser::CheckVariableName(const char* text, int length) {
    while (length > 0 && IsBlank(text[0])) {
        text++;
        length--;
    }
    while (length > 0 && IsBlank(text[length - 1])) length--;
    // A scope letter and a dot followed by at least one character pass, in either case. "L.x"
    // passes, while "l." is too short and falls through.
    if (length >= 3 && text[1] == '.') {
        const char c = LowerAscii(text[0]);
        if (c == 'l' || c == 'g' || c == 's' || c == 'd') return 0;
    }
    // ".d." anywhere in the name also passes, as in "x.d.y".
    for (int i = 0; i + 3 <= length; i++) {
        if (text[i] == '.' && text[i + 1] == 'd' && text[i + 2] == '.') return 0;
    }
    if (length == 0) return Report(18, "Empty variable");
    std::string item(text, length);
    // Every two-character name is reported as empty, including "g." and "ab".
    if (length == 2) return Report(18, "Empty variable \"" + item + "\"");
    // Anything else is unscoped, such as "total" or "q.x".
    return Report(18, "Unscoped variable \"" + item + "\"");
}
