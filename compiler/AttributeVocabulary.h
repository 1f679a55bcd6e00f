// The attribute vocabulary of the tag language: for every (tag, attribute)
// pair a tag accepts, the slot its value fills and how a literal value and an
// expression value are stored there. A pair's attribute code is its index in
// the table plus kFirstAttributeCode; code 0 means no attribute and code 1 an
// ignored one.
#pragma once

// How a literal value is stored.
enum class LiteralForm {
    kConstant,         // string constant, kind 6
    kVariable,         // target variable, kind 2
    kNamedVariable,    // target variable named by a constant, kind 3
    kIndex,            // constant of kind 1; must be a positive integer
    kPositiveInteger,  // as kIndex, but kind 6
    kMember,           // member path, kind 0
    kText,             // text for the tag's own code, kind 6
    kText7,            // text made a constant when emitted, kind 7
    kFlag,             // immediate 1, kind 5; the value itself is ignored
    kOwn,              // handled by the attribute's own rule
    kFilter,           // filter text, checked at compile time
    kDimensionIndex,   // next dimension entry of an array block, kind 1
    kDimensionMember,  // next dimension entry of an array block, kind 0
};

// What happens to an expression value.
enum class ExpressionForm {
    kSlot,           // compiled into the slot with the rule's kind
    kNone,           // compiled inline, or literal text without interpretation
    kLiteralBraces,  // always taken as literal text
    kRefused,        // reported with the rule's code and message
    kCopyRefused,    // reported, then compiled into slot 5 with kind 2
    kDimension,      // compiled into the next dimension entry
};

// Attributes whose literal value has a handling of its own.
enum class OwnValue {
    kNone,
    kCertType,
    kRow,
    kExact,
    kCopy,
    kDisableLogging,
    kIncludeInterpret,
    kZirkOutputLevel,
    kLocalizedOutputLevel,
    kCaptureOutputLevel,
    kZirkErrorLevel,
    kTagError,
    kZirkInterpret,
    kIdent,
    kFilter,        // FILTER of ZkFILTER, EXPR of ZkMAKEINDEX
    kImportFilter,  // FILTER of ZkIMPORT
};

struct AttributeRule {
    int tag_id;
    int attribute_id;  // -1 for the `_ERROR` attributes of the Zirk tag
    int slot;
    LiteralForm literal;
    ExpressionForm expression;
    int expression_kind;
    OwnValue own;
    int refusal_code;
    const char* refusal_message;
};

constexpr int kNoAttributeCode = 0;
constexpr int kIgnoredAttributeCode = 1;
constexpr int kFirstAttributeCode = 2;

// The rule of an attribute code, or null for codes 0 and 1 and unknown codes.
const AttributeRule* AttributeRuleOf(int code);
// The code of a (tag, attribute) pair, or 0 when the tag does not take it.
int AttributeCodeOf(int tag_id, int attribute_id);
// The code of the `_ERROR` attributes of the Zirk tag.
int TagErrorAttributeCode();
// Whether the tag takes any attribute at all.
bool TagTakesAttributes(int tag_id);
