/*
 * Holds the tag language's attribute table as one constant array of rules and answers lookups in
 * both directions. An attribute code is a rule's position in kRules plus kFirstAttributeCode, so
 * AttributeRuleOf turns a code back into its rule by subtraction. AttributeCodeOf and
 * TagTakesAttributes read a tag-by-attribute grid that is filled from the same array the first
 * time either is called. Because codes come from array order, inserting, removing or reordering
 * entries renumbers every later code. The grid and the rule lookup agree only because both derive
 * from this one array.
 */
#include "compiler/AttributeVocabulary.h"

#include <iterator>

#include "compiler/TagIds.h"

namespace {

using L = LiteralForm;
using E = ExpressionForm;
using O = OwnValue;

// Shorthand for the commonest entry: a literal value becomes a string constant, and an expression
// is compiled into the same slot with kind 6, with no own handling and no refusal.
constexpr AttributeRule C(int tag, int attribute, int slot) {
    return {tag, attribute, slot, L::kConstant, E::kSlot, 6, O::kNone, 0, nullptr};
}
// General entry with a chosen literal form, expression handling and expression kind, but no own
// handling and no refusal text.
constexpr AttributeRule R(int tag, int attribute, int slot, L literal, E expression, int kind) {
    return {tag, attribute, slot, literal, expression, kind, O::kNone, 0, nullptr};
}
// Entry whose expression values are reported with the given code and message instead of being
// compiled; the kind is fixed at 6.
constexpr AttributeRule Refused(int tag, int attribute, int slot, L literal, int code,
                                const char* message) {
    return {tag, attribute, slot, literal, E::kRefused, 6, O::kNone, code, message};
}
// Entry whose literal value goes through its OwnValue handling; kind defaults to 6. In this table
// a refusal code and message are passed only where the expression form reports something, as with
// kRefused or kCopyRefused.
constexpr AttributeRule Own(int tag, int attribute, int slot, O own, E expression, int kind = 6,
                            int code = 0, const char* message = nullptr) {
    return {tag, attribute, slot, L::kOwn, expression, kind, own, code, message};
}

// Refusal messages shared by several entries, so each of those entries reports the same text.
const char kZirkRefusal[] = "Expression not valid for that ZIRK attribute";
const char kDirectiveRefusal[] =
    "FILTER_TYPE and EXPRESSION_TYPE are compiler directives, and cannot be expressions";
const char kCopyRefusal[] = "Expression not valid for COPY in ZkREFERENCE or ZkREFERENCEARRAY";

// Entry order is code order: the first entry, IF's EXPRESSION, gets code 2, and the second,
// ELSEIF's EXPRESSION, gets code 3. Slot -1 appears only on entries handled by their own rule or
// filling dimension entries. If a (tag, attribute) pair were listed twice, the grid built below
// would keep the later entry's code.
const AttributeRule kRules[] = {
    // Control flow and output.
    C(kTagIf, kAttrExpression, 0),
    C(kTagElseIf, kAttrExpression, 0),
    C(kTagWhile, kAttrExpression, 0),
    C(kTagEval, kAttrExpression, 0),
    C(kTagHide, kAttrFields, 0),
    R(kTagFor, kAttrIndex, 0, L::kText, E::kSlot, 4),
    C(kTagFor, kAttrFirst, 1),
    C(kTagFor, kAttrNext, 2),
    C(kTagFor, kAttrLast, 3),
    C(kTagFor, kAttrCount, 4),
    C(kTagFor, kAttrExpression, 5),
    R(kTagForEach, kAttrIterator, 0, L::kText, E::kSlot, 4),
    R(kTagForEach, kAttrArray, 1, L::kText, E::kSlot, 4),
    C(kTagForEach, kAttrFirst, 2),
    C(kTagForEach, kAttrNext, 3),
    R(kTagForEach, kAttrLast, 4, L::kPositiveInteger, E::kSlot, 6),
    R(kTagForEach, kAttrIndex, 5, L::kText, E::kSlot, 4),
    R(kTagForEach, kAttrCount, 6, L::kPositiveInteger, E::kSlot, 6),
    Refused(kTagFunction, kAttrName, 0, L::kText, 116, "Function name cannot be an expression"),
    R(kTagFunction, kAttrParameters, 1, L::kText, E::kNone, 6),
    R(kTagFunction, kAttrStandardOutputLevel, 2, L::kText, E::kNone, 6),
    R(kTagFunction, kAttrErrorOutputLevel, 3, L::kText, E::kNone, 6),
    R(kTagFunction, kAttrAccess, 4, L::kText, E::kNone, 6),
    C(kTagFunctionReturn, kAttrValue, 0),
    C(kTagDo, kAttrFile, 0),
    R(kTagDo, kAttrName, 1, L::kVariable, E::kSlot, 2),
    R(kTagDo, kAttrValue, 2, L::kText, E::kLiteralBraces, 6),
    R(kTagCapture, kAttrVariable, 0, L::kText, E::kSlot, 6),
    Own(kTagCapture, kAttrStandardOutputLevel, -1, O::kCaptureOutputLevel, E::kRefused, 6, 223,
        "ZkCAPTURE: The STANDARDOUTPUTLEVEL attribute does not support expressions"),
    C(kTagLockFile, kAttrFile, 0),
    R(kTagAsynchronous, kAttrIsolation, 0, L::kConstant, E::kNone, 6),
    Refused(kTagInclude, kAttrFile, 0, L::kText, 114,
            "Expression not valid for ZkINCLUDE FILE attribute"),
    Own(kTagInclude, kAttrInterpret, -1, O::kIncludeInterpret, E::kNone),
    Refused(kTagIfDef, kAttrName, 0, L::kText, 114,
            "Expression not valid for ZkIFDEF or ZkIFNDEF NAME attribute"),
    Refused(kTagIfNDef, kAttrName, 0, L::kText, 114,
            "Expression not valid for ZkIFDEF or ZkIFNDEF NAME attribute"),
    Own(kTagZirk, kAttrInterpret, -1, O::kZirkInterpret, E::kNone),
    Own(kTagZirk, kAttrStandardOutputLevel, -1, O::kZirkOutputLevel, E::kRefused, 6, 117,
        kZirkRefusal),
    Own(kTagZirk, kAttrErrorOutputLevel, -1, O::kZirkErrorLevel, E::kRefused, 6, 117, kZirkRefusal),
    C(kTagZirk, kAttrErrorMessage, 3),
    C(kTagZirk, kAttrErrorMessageSuffix, 4),
    Own(kTagZirk, kAttrIdent, -1, O::kIdent, E::kRefused, 6, 117, kZirkRefusal),
    Own(kTagZirk, kAttrDisableLogging, 5, O::kDisableLogging, E::kRefused, 6, 117, kZirkRefusal),
    Own(kTagZirk, -1, -1, O::kTagError, E::kNone),

    // Variables.
    C(kTagAssign, kAttrValue, 0),
    R(kTagAssign, kAttrName, 1, L::kVariable, E::kSlot, 2),
    R(kTagAssign, kAttrIndex, 2, L::kIndex, E::kSlot, 1),
    R(kTagAssign, kAttrMember, 3, L::kMember, E::kSlot, 0),
    C(kTagAssignArray, kAttrValue, 0),
    R(kTagAssignArray, kAttrName, 1, L::kVariable, E::kSlot, 2),
    R(kTagReference, kAttrVariable, 0, L::kText, E::kSlot, 6),
    R(kTagReference, kAttrName, 1, L::kVariable, E::kSlot, 2),
    R(kTagReference, kAttrIndex, 2, L::kIndex, E::kSlot, 1),
    R(kTagReference, kAttrMember, 3, L::kMember, E::kSlot, 0),
    Own(kTagReference, kAttrCopy, 4, O::kCopy, E::kCopyRefused, 2, 115, kCopyRefusal),
    R(kTagReferenceArray, kAttrVariable, 0, L::kText, E::kSlot, 6),
    R(kTagReferenceArray, kAttrName, 1, L::kVariable, E::kSlot, 2),
    Own(kTagReferenceArray, kAttrCopy, 4, O::kCopy, E::kCopyRefused, 2, 115, kCopyRefusal),
    R(kTagDimension, kAttrIndex, -1, L::kDimensionIndex, E::kDimension, 1),
    R(kTagMember, kAttrName, -1, L::kDimensionMember, E::kDimension, 0),
    R(kTagLocalized, kAttrId, 3, L::kText, E::kNone, 6),
    R(kTagLocalized, kAttrName, 5, L::kVariable, E::kSlot, 2),
    Own(kTagLocalized, kAttrStandardOutputLevel, 6, O::kLocalizedOutputLevel, E::kSlot),
    C(kTagLocalizedToken, kAttrValue, 0),
    R(kTagLocalizedToken, kAttrName, 1, L::kNamedVariable, E::kSlot, 3),
    Refused(kTagLocalizedText, kAttrLanguage, 2, L::kText, 114,
            "Expression not valid for ZkLOCALIZED-TEXT LANGUAGE attribute"),

    // Network and mail.
    C(kTagCall, kAttrAction, 0),
    C(kTagCall, kAttrMethod, 1),
    C(kTagCall, kAttrFields, 2),
    C(kTagCall, kAttrFiles, 3),
    C(kTagCall, kAttrContentType, 4),
    C(kTagCall, kAttrCertFile, 5),
    Own(kTagCall, kAttrCertType, 6, O::kCertType, E::kSlot),
    C(kTagCall, kAttrHeaders, 7),
    C(kTagCall, kAttrTimeout, 8),
    C(kTagCall, kAttrCertPass, 9),
    C(kTagCall, kAttrCertValue, 10),
    C(kTagCall, kAttrFlags, 11),
    C(kTagCall, kAttrPinAlgorithm, 12),
    C(kTagCall, kAttrPinDigest, 13),
    C(kTagCommerce, kAttrMethod, 0),
    C(kTagCommerce, kAttrAction, 1),
    C(kTagCommerce, kAttrFields, 2),
    C(kTagImport, kAttrFile, 0),
    C(kTagImport, kAttrDelimiter, 1),
    C(kTagImport, kAttrFields, 2),
    Own(kTagImport, kAttrFilter, 3, O::kImportFilter, E::kLiteralBraces),
    Refused(kTagImport, kAttrFilterType, 4, L::kText, 115, kDirectiveRefusal),
    C(kTagExport, kAttrFile, 0),
    C(kTagExport, kAttrDelimiter, 1),
    C(kTagExport, kAttrFields, 2),
    C(kTagPop, kAttrMailhost, 0),
    C(kTagPop, kAttrLogin, 1),
    C(kTagPop, kAttrPassword, 2),
    C(kTagPop, kAttrDirectory, 3),
    C(kTagSmtp, kAttrMember, 0),
    C(kTagSmtp, kAttrFrom, 1),
    C(kTagSmtp, kAttrMailhost, 2),
    C(kTagSmtp, kAttrCc, 3),
    C(kTagSmtp, kAttrSubject, 4),
    C(kTagSmtp, kAttrPort, 5),
    C(kTagSmtp, kAttrFlags, 6),
    C(kTagSmtp, kAttrIndex, 7),
    C(kTagSmtp, kAttrPassword, 8),

    // Database.
    C(kTagOpen, kAttrName, 0),
    C(kTagOpen, kAttrDatabase, 1),
    C(kTagOpen, kAttrIndexes, 2),
    C(kTagOpen, kAttrType, 3),
    C(kTagOpen, kAttrIndex, 4),
    C(kTagOpen, kAttrPassword, 5),
    C(kTagOpen, kAttrFlags, 6),
    C(kTagClose, kAttrName, 0),
    C(kTagPack, kAttrName, 0),
    C(kTagReindex, kAttrName, 0),
    C(kTagCommit, kAttrName, 0),
    C(kTagRollback, kAttrName, 0),
    C(kTagTransact, kAttrName, 0),
    C(kTagSkip, kAttrName, 0),
    C(kTagSkip, kAttrView, 1),
    C(kTagSkip, kAttrRows, 2),
    C(kTagGo, kAttrName, 0),
    C(kTagGo, kAttrView, 1),
    Own(kTagGo, kAttrRow, 2, O::kRow, E::kSlot),
    C(kTagPrimary, kAttrName, 0),
    C(kTagPrimary, kAttrView, 1),
    C(kTagPrimary, kAttrIndex, 2),
    C(kTagSetIndex, kAttrName, 0),
    C(kTagSetIndex, kAttrView, 1),
    C(kTagSetIndex, kAttrIndexes, 2),
    C(kTagFind, kAttrName, 0),
    C(kTagFind, kAttrView, 1),
    C(kTagFind, kAttrValue, 2),
    Own(kTagFind, kAttrExact, 3, O::kExact, E::kSlot),
    C(kTagUpdate, kAttrName, 0),
    C(kTagUpdate, kAttrView, 1),
    C(kTagDelete, kAttrName, 0),
    C(kTagDelete, kAttrView, 1),
    C(kTagUndelete, kAttrName, 0),
    C(kTagAdd, kAttrName, 0),
    C(kTagCreate, kAttrName, 0),
    C(kTagCreate, kAttrDatabase, 1),
    C(kTagCreate, kAttrType, 2),
    C(kTagCreate, kAttrFields, 3),
    C(kTagMakeIndex, kAttrName, 0),
    C(kTagMakeIndex, kAttrIndexFile, 1),
    Own(kTagMakeIndex, kAttrExpression, 2, O::kFilter, E::kLiteralBraces),
    C(kTagMakeIndex, kAttrFlags, 3),
    Refused(kTagMakeIndex, kAttrExpressionType, 4, L::kText, 115, kDirectiveRefusal),
    C(kTagRevealStructure, kAttrName, 0),
    R(kTagRevealStructure, kAttrVariable, 1, L::kVariable, E::kSlot, 2),
    C(kTagRevealStructure, kAttrView, 2),
    C(kTagRevealStructure, kAttrDatabase, 3),
    C(kTagOpenView, kAttrName, 0),
    C(kTagOpenView, kAttrView, 1),
    C(kTagOpenView, kAttrQuery, 2),
    R(kTagOpenView, kAttrFields, 3, L::kText7, E::kSlot, 6),
    C(kTagCloseView, kAttrName, 0),
    C(kTagCloseView, kAttrView, 1),
    C(kTagQuery, kAttrName, 0),
    C(kTagQuery, kAttrQuery, 1),
    R(kTagQuery, kAttrFields, 2, L::kText7, E::kSlot, 6),
    C(kTagFilter, kAttrName, 0),
    C(kTagFilter, kAttrView, 1),
    Own(kTagFilter, kAttrFilter, 2, O::kFilter, E::kLiteralBraces),
    R(kTagFilter, kAttrFilterType, 3, L::kText, E::kNone, 6),
    C(kTagDbCommand, kAttrName, 0),
    C(kTagDbCommand, kAttrCommand, 1),
    C(kTagDbCommand, kAttrParameter, 2),
};

// Number of rules, used both for the range check in AttributeRuleOf and for filling the grid.
constexpr int kRuleCount = static_cast<int>(std::size(kRules));
// Stops the build if the table grows so that the highest code, the last index plus
// kFirstAttributeCode, would pass 170; the grid stores codes as unsigned char.
static_assert(kRuleCount + kFirstAttributeCode <= 171, "attribute codes run to 170");

}  // namespace

// Reverses the numbering by subtraction. Code 2 gives kRules[0]. Codes 0 and 1 give negative
// indices and, like codes past the last entry, yield null.
const AttributeRule* AttributeRuleOf(int code) {
    int index = code - kFirstAttributeCode;
    if (index < 0 || index >= kRuleCount) return nullptr;
    return &kRules[index];
}

namespace {

// Grid bounds: every tag_id and attribute_id in kRules must be below these, since the grid is
// filled without a range check.
constexpr int kTagCount = 76;
constexpr int kAttributeCount = 75;

// Codes by tag and attribute id; column kAttributeCount holds the `_ERROR`
// code of the Zirk tag.
struct CodeMap {
    // Zero-initialised, so any pair that no rule names reads as kNoAttributeCode; the extra last
    // column holds the entry whose attribute_id is negative.
    unsigned char codes[kTagCount][kAttributeCount + 1] = {};
    // True for each tag named by at least one rule.
    bool takes_attributes[kTagCount] = {};

    CodeMap() {
        for (int i = 0; i < kRuleCount; i++) {
            const AttributeRule& rule = kRules[i];
            // A negative attribute id, used by the Zirk tag's error entry, goes to the spare
            // column.
            int column = rule.attribute_id < 0 ? kAttributeCount : rule.attribute_id;
            // The stored code is position plus kFirstAttributeCode, matching AttributeRuleOf;
            // index 0 stores 2.
            codes[rule.tag_id][column] = static_cast<unsigned char>(i + kFirstAttributeCode);
            takes_attributes[rule.tag_id] = true;
        }
    }
};

const CodeMap& Codes() {
    // Built once, on first use, as a function-local static.
    static const CodeMap map;
    return map;
}

}  // namespace

// Looks the pair up in the grid; an out-of-range tag gives kNoAttributeCode. Any negative
// attribute id is read from the spare column, so AttributeCodeOf(kTagZirk, -1) returns the code of
// the Zirk entry declared with attribute -1. Ids above kAttributeCount give kNoAttributeCode.
int AttributeCodeOf(int tag_id, int attribute_id) {
    if (tag_id < 0 || tag_id >= kTagCount) return kNoAttributeCode;
    if (attribute_id < 0) attribute_id = kAttributeCount;
    if (attribute_id > kAttributeCount) return kNoAttributeCode;
    return Codes().codes[tag_id][attribute_id];
}

// Same as looking up the Zirk tag with attribute -1.
int TagErrorAttributeCode() { return AttributeCodeOf(kTagZirk, -1); }

bool TagTakesAttributes(int tag_id) {
    // The range check runs first, so an out-of-range id never indexes the array; the result is
    // true only when some rule names the tag.
    return tag_id >= 0 && tag_id < kTagCount && Codes().takes_attributes[tag_id];
}
