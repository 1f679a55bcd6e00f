/*
 * Constructors for the fragment kinds whose fields need more than plain copying. Item starts and
 * fragments keep quote-escaped copies of their text, entities and shares build variable paths, and
 * call starts copy their fixed-size attribute array.
 */
#include "template/tcFrag.h"

namespace {

// A copy of the text with its single quotes escaped.
String Escaped(const char* text, int32_t length) {
    // A null text gives an empty string whatever length is passed, so a missing name or parameter
    // is never read.
    String escaped(text != nullptr ? text : "", text != nullptr ? length : 0);
    escaped.SetQuoteEscaped();
    return escaped;
}

}  // namespace

tcFrag_Item::tcFrag_Item(const char* name, int32_t nameLength, const char* param,
                         int32_t paramLength, int32_t line)
    : tcFrag(kItemStart, line),
      name(Escaped(name, nameLength)),
      param(Escaped(param, paramLength)) {}

tcFrag_Item::tcFrag_Item(const String& name, const String& param, int32_t line)
    : tcFrag(kItemEnd, line), name(name), param(param) {}

tcFrag_Fragment::tcFrag_Fragment(const char* code, int32_t codeLength, const char* share,
                                 int32_t shareLength, bool global, int32_t line)
    : tcFrag(kFragment, line),
      code(Escaped(code, codeLength)),
      share(share, share != nullptr ? shareLength : 0, global) {}

tcFrag_Entity::tcFrag_Entity(const char* text, int32_t length, int32_t encoding, int32_t line,
                             int32_t kind)
    : tcFrag(kind, line), path(text, length, kind == kGlobalEntity), encoding(encoding) {}

tcFrag_Call_Start::tcFrag_Call_Start(tcParseTree_Attribute* const* attributes, int32_t line)
    : tcFrag(kCallStart, line) {
    // Copies exactly kAttributeCount pointers, null entries included, so the caller's array must
    // hold that many.
    for (int i = 0; i < kAttributeCount; i++) this->attributes[i] = attributes[i];
}
