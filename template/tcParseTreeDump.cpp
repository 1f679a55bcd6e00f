// The text dump of a template's parse tree: banner lines with source line numbers around each
// construct, and one line per attribute.
#include <cstdio>

#include "core/Output.h"
#include "template/tcParseTree.h"

namespace {

// A banner whose format holds one "%4d" for the line.
void Banner(Output* output, const char* format, long line) {
    // The line is narrowed to int to match %4d, and a negative snprintf result, its error report,
    // writes nothing. Every format here fits well inside the 96 bytes.
    char text[96];
    int length = std::snprintf(text, sizeof text, format, static_cast<int>(line));
    if (length > 0) output->Write(text, length);
}

// label, the bytes of the text, a line feed.
void TextLine(Output* output, const char* label, const char* text, int32_t length) {
    // The label goes out with length -1, as every other constant string in this file does. A null
    // or empty text leaves just the label and the line feed.
    output->Write(label, -1);
    if (text != nullptr && length > 0) output->Write(text, length);
    output->Write("\n", 1);
}

// Reads literal without a null check, so an optional one is tested by the caller first, as param_
// and share_ are.
void LiteralLine(Output* output, const char* label, const tcParseTree_Literal* literal) {
    TextLine(output, label, literal->Text(), literal->Length());
}

}  // namespace

// The literal's bytes are written raw between the two banners, followed by a line feed even when
// the literal is empty.
void tcParseTree_Literal::Dump(Output* output) {
    Banner(output, "--- Starting literal ------ %4d -------\n", first_line_);
    if (text_ != nullptr && length_ > 0) output->Write(text_, length_);
    output->Write("\n", 1);
    Banner(output, "--- Ending literal -------- %4d -------\n", last_line_);
}

// The root adds no banner of its own, and its children appear one after another in list order.
void tcParseTree_Template::Dump(Output* output) {
    for (tcParseTree* child = children_.First(); child != nullptr; child = children_.Next()) {
        child->Dump(output);
    }
}

void tcParseTree_Entity::Dump(Output* output) {
    Banner(output, "--- Starting entity ------- %4d -------\n", first_line_);
    if (global_) output->Write("\tIt's global\n", -1);
    // encoding_ holds a character code, and any value besides the four listed prints no encoding
    // line.
    switch (encoding_) {
        case 0:
            output->Write("\tencoding is 'none'\n", -1);
            break;
        case 'a':
            output->Write("\tencoding is 'attribute'\n", -1);
            break;
        case 'e':
            output->Write("\tencoding is 'entity'\n", -1);
            break;
        case 'j':
            output->Write("\tencoding is 'javascript'\n", -1);
            break;
        default:
            break;
    }
    LiteralLine(output, "\titem is ", item_);
    // The name line shows the whole item:name text.
    int32_t length = item_->Length();
    // Same span as in compiling: item "user" and name "id" print as "name is user:id", 7 bytes.
    if (name_ != nullptr) length += 1 + name_->Length();
    TextLine(output, "\tname is ", item_->Text(), length);
    Banner(output, "--- Ending entity --------- %4d -------\n", last_line_);
}

void tcParseTree_Item::Dump(Output* output) {
    Banner(output, "--- Starting item --------- %4d -------\n", first_line_);
    LiteralLine(output, "\tname is ", name_);
    if (param_ != nullptr) LiteralLine(output, "\tparam is ", param_);
    if (body_ != nullptr) body_->Dump(output);
    Banner(output, "--- Ending item ----------- %4d -------\n", last_line_);
}

void tcParseTree_Fragment::Dump(Output* output) {
    Banner(output, "--- Starting fragment --------- %4d -------\n", first_line_);
    LiteralLine(output, "\tcode is ", code_);
    if (share_ != nullptr) {
        // The prefix depends on share_global_: "g." when set, "l.settings:" otherwise, with the
        // share text after it.
        LiteralLine(output, share_global_ ? "\tshare is g." : "\tshare is l.settings:", share_);
    }
    Banner(output, "--- Ending fragment ----------- %4d -------\n", last_line_);
}

void tcParseTree_If::Dump(Output* output) {
    Banner(output, "--- Starting if ----------- %4d -------\n", first_line_);
    bool first = true;
    for (tcParseTree_IfCond* condition = conditions_.First(); condition != nullptr;
         condition = conditions_.Next()) {
        tcParseTree_Literal* expression = condition->Expression();
        // The first condition is announced by the "Starting if" banner. Later ones get an elseif
        // banner at their expression's last line, or an else banner at the condition's last line.
        // Compiling instead places an else at its body's first line.
        if (!first) {
            if (expression != nullptr) {
                Banner(output, "--- Starting elseif ------- %4d -------\n", expression->LastLine());
            } else {
                Banner(output, "--- Starting else --------- %4d -------\n", condition->LastLine());
            }
        }
        if (expression != nullptr) LiteralLine(output, "\texpr is ", expression);
        if (condition->Body() != nullptr) condition->Body()->Dump(output);
        first = false;
    }
    Banner(output, "--- Ending if ------------- %4d -------\n", last_line_);
}

void tcParseTree_Foreach::Dump(Output* output) {
    Banner(output, "--- Starting foreach ------ %4d -------\n", first_line_);
    // The global marker comes first, then the iterator and array lines, then the body.
    if (array_global_) output->Write("\tIt's global\n", -1);
    LiteralLine(output, "\titerator is ", iterator_);
    LiteralLine(output, "\tarray is ", array_);
    body_->Dump(output);
    Banner(output, "--- Ending foreach -------- %4d -------\n", last_line_);
}

void tcParseTree_Foreachcontinue::Dump(Output* output) {
    // A single-banner marker with no body and no closing line.
    Banner(output, "--- foreachcontinue ------- %4d -------\n", first_line_);
}

void tcParseTree_Foreachstop::Dump(Output* output) {
    Banner(output, "--- foreachstop ----------- %4d -------\n", first_line_);
}

void tcParseTree_Exit::Dump(Output* output) {
    Banner(output, "--- Starting exit --------- %4d -------\n", first_line_);
    Banner(output, "--- Ending exit ----------- %4d -------\n", last_line_);
}

void tcParseTree_Comment::Dump(Output* output) {
    // A comment is dumped with its body between banners, like the other tags that have a body.
    Banner(output, "--- Starting comment ------ %4d -------\n", first_line_);
    body_->Dump(output);
    Banner(output, "--- Ending comment -------- %4d -------\n", last_line_);
}

void tcParseTree_While::Dump(Output* output) {
    Banner(output, "--- Starting while -------- %4d -------\n", first_line_);
    LiteralLine(output, "\texpr is ", expression_);
    body_->Dump(output);
    // The closing banner repeats the first line.
    Banner(output, "--- Ending while ---------- %4d -------\n", first_line_);
}

void tcParseTree_Whilecontinue::Dump(Output* output) {
    Banner(output, "--- whilecontinue --------- %4d -------\n", first_line_);
}

void tcParseTree_Whilestop::Dump(Output* output) {
    Banner(output, "--- whilestop ------------- %4d -------\n", first_line_);
}

// Prints no banners, only one line for each flag the tag sets, reading on or off from its value.
void tcParseTree_Zirk::Dump(Output* output) {
    if (compress_ != nullptr) {
        output->Write(compress_->Value() ? "--- Whitespace compression enabled -----\n"
                                         : "--- Whitespace compression disabled ----\n",
                      -1);
    }
    if (output_ != nullptr) {
        output->Write(output_->Value() ? "--- Output enabled ---------------------\n"
                                       : "--- Output disabled --------------------\n",
                      -1);
    }
}

void tcParseTree_AttributeList::DumpAttributes(Output* output,
                                               std::initializer_list<const char*> names) {
    // Prints attributes in the order of names, not their order in the tag. An absent name is
    // skipped, and only the first attribute of a name is shown, as "\tname is value" with the name
    // as stored.
    for (const char* name : names) {
        tcParseTree_Attribute* attribute = attributes_.FindFirst(name);
        if (attribute == nullptr) continue;
        output->Write("\t", 1);
        output->Write(attribute->Name(), -1);
        TextLine(output, " is ", attribute->Value()->Text(), attribute->Value()->Length());
    }
}

void tcParseTree_Do::Dump(Output* output) {
    Banner(output, "--- Starting do -------- %4d -------\n", first_line_);
    attributes_->DumpAttributes(output, {"name", "file", "value"});
    Banner(output, "--- Ending do ---------- %4d -------\n", last_line_);
}

void tcParseTree_Call::Dump(Output* output) {
    Banner(output, "--- Starting call -------- %4d -------\n", first_line_);
    // Lists the same fourteen attributes in the same order as kNames in the compile walk, so the
    // dump follows tcFrag_Call_Start::Attribute.
    attributes_->DumpAttributes(output, {"action", "method", "content-type", "fields", "files",
                                         "certfile", "certvalue", "certtype", "certpass", "timeout",
                                         "headers", "flags", "pin-algorithm", "pin-digest"});
    body_->Dump(output);
    Banner(output, "--- Ending call ---------- %4d -------\n", last_line_);
}

void tcParseTree_Capture::Dump(Output* output) {
    Banner(output, "--- Starting capture -------- %4d -------\n", first_line_);
    attributes_->DumpAttributes(output, {"variable"});
    body_->Dump(output);
    Banner(output, "--- Ending capture ---------- %4d -------\n", last_line_);
}

void tcParseTree_Callcontinue::Dump(Output* output) {
    Banner(output, "--- callcontinue --------- %4d -------\n", first_line_);
}

void tcParseTree_Callstop::Dump(Output* output) {
    Banner(output, "--- callstop ------------- %4d -------\n", first_line_);
}
