// Helpers shared by the value-model tests.
#pragma once

#include <mpdecimal.h>

#include <string>

#include "core/NumberConversion.h"
#include "values/AggregateKey.h"
#include "values/Variable.h"

// A decimal parsed from text; the caller frees it with mpd_del.
inline mpd_t* MakeDecimal(const char* text) {
    int error = 0;
    return TextToDecimal(nullptr, text, -1, 0, &error);
}

inline std::string DecimalText(const mpd_t* d) {
    int length = 0;
    char* block = DecimalToText(d, &length, nullptr);
    std::string text(block, length);
    delete[] block;
    return text;
}

inline std::string Text(Variable* v) {
    String& s = v->Value();
    return std::string(s.Text(), s.Length());
}

// "index=text" for every element of an array in index order, joined by
// spaces; also shows index 0, which ArrayNext skips.
inline std::string Elements(Variable* v) {
    std::string out;
    Variable* zero =
        v->AggregateType() == Variable::kArray ? v->Element(AggregateKey(0), false) : nullptr;
    if (zero != nullptr) out += "0=" + Text(zero);
    for (int32_t i = v->ArrayNext(0); i > 0; i = v->ArrayNext(i)) {
        if (!out.empty()) out += ' ';
        out += std::to_string(i) + "=" + Text(v->Element(AggregateKey(i), false));
    }
    return out;
}

// An array of the given texts at indexes 1, 2, ...
inline Variable* MakeArray(std::initializer_list<const char*> texts) {
    Variable* array = new Variable();
    array->MakeAggregate(Variable::kArray);
    int32_t index = 1;
    for (const char* text : texts) {
        Variable* element = new Variable(nullptr, 0, text, -1);
        array->SetElement(AggregateKey(index++), element);
        element->Release();
    }
    return array;
}

// An array holding the given texts at the given indexes.
inline Variable* MakeSparse(std::initializer_list<std::pair<int32_t, const char*>> items) {
    Variable* array = new Variable();
    array->MakeAggregate(Variable::kArray);
    for (auto& item : items) {
        Variable* element = new Variable(nullptr, 0, item.second, -1);
        array->SetElement(AggregateKey(item.first), element);
        element->Release();
    }
    return array;
}
