// The parse tree's walk into the compile context: each node checks its tag's attributes and
// hands its data to the context's builders in source order, compiling its body in between. The
// first error ends the walk and travels back up as the result.
#include "template/tcCompileContext.h"
#include "template/tcFrag.h"
#include "template/tcParseTree.h"

namespace {

// The context's message after a failed builder, without the line prefix.
const char* Failed(tcCompileContext* context) { return context->ErrorText(nullptr, false); }

// Narrows a node's unsigned line number to the int32_t that the builders' line parameters take.
int32_t Line(uint32_t line) { return static_cast<int32_t>(line); }

// An optional literal reads as a null text, and with LengthOf an absent parameter reaches the
// builders as (nullptr, 0).
const char* TextOf(const tcParseTree_Literal* literal) {
    return literal != nullptr ? literal->Text() : nullptr;
}

int32_t LengthOf(const tcParseTree_Literal* literal) {
    return literal != nullptr ? literal->Length() : 0;
}

// A missing body counts as success, so a tag with an empty body compiles to just its start and end
// builders.
const char* CompileBody(tcParseTree* body, tcCompileContext* context) {
    return body != nullptr ? body->Compile(context) : nullptr;
}

}  // namespace

// Plain template text goes straight to AddHTML with the literal's last line and never reports an
// error.
const char* tcParseTree_Literal::Compile(tcCompileContext* context) {
    context->AddHTML(text_, length_, last_line_);
    return nullptr;
}

// Compiles the children in list order. The first non-null message stops the loop, so later
// siblings are never handed to the context, and the message is returned unchanged.
const char* tcParseTree_Template::Compile(tcCompileContext* context) {
    for (tcParseTree* child = children_.First(); child != nullptr; child = children_.Next()) {
        if (const char* error = child->Compile(context)) return error;
    }
    return nullptr;
}

const char* tcParseTree_Entity::Compile(tcCompileContext* context) {
    // Global entities go through AddGlobalEntity, whose outcome is not checked; only the local
    // form below can fail.
    if (global_) {
        context->AddGlobalEntity(item_->Text(), item_->Length(), static_cast<int32_t>(encoding_),
                                 last_line_);
        return nullptr;
    }
    // The text item:name runs on from the item in the template text.
    int32_t length = item_->Length();
    // For item "user" (4 bytes) and name "id" (2 bytes) the length is 4 + 1 + 2 = 7, covering
    // "user:id", and the item's own length, 4, is passed beside it.
    if (name_ != nullptr) length += 1 + name_->Length();
    if (!context->AddEntity(item_->Text(), length, item_->Length(), static_cast<int32_t>(encoding_),
                            last_line_)) {
        return Failed(context);
    }
    return nullptr;
}

// The start carries the name, the optional parameter and the first line; then the body follows,
// then the end with the last line. When the start or the body fails, AddItemEnd is not called.
const char* tcParseTree_Item::Compile(tcCompileContext* context) {
    if (!context->AddItemStart(name_->Text(), name_->Length(), TextOf(param_), LengthOf(param_),
                               Line(first_line_))) {
        return Failed(context);
    }
    if (const char* error = CompileBody(body_, context)) return error;
    if (!context->AddItemEnd(last_line_)) return Failed(context);
    return nullptr;
}

// A fragment has no body: it makes one builder call with the code, the optional share text and the
// share_global_ flag.
const char* tcParseTree_Fragment::Compile(tcCompileContext* context) {
    if (!context->AddFragment(code_->Text(), code_->Length(), TextOf(share_), LengthOf(share_),
                              share_global_, Line(first_line_))) {
        return Failed(context);
    }
    return nullptr;
}

const char* tcParseTree_If::Compile(tcCompileContext* context) {
    bool first = true;
    for (tcParseTree_IfCond* condition = conditions_.First(); condition != nullptr;
         condition = conditions_.Next()) {
        tcParseTree_Literal* expression = condition->Expression();
        tcParseTree* body = condition->Body();
        int ok;
        // Later conditions pick their builder by whether they carry an expression. [if a][elseif
        // b][else] gives AddIfStart, AddElseif, AddElse, then AddIfEnd, and each condition's body
        // is compiled right after its own builder.
        if (first) {
            ok = context->AddIfStart(TextOf(expression), LengthOf(expression),
                                     expression != nullptr ? expression->LastLine() : 0);
        } else if (expression != nullptr) {
            ok = context->AddElseif(expression->Text(), expression->Length(),
                                    expression->LastLine());
        } else {
            // An else is placed at its body's first line, or at the condition's own last line when
            // it has no body.
            ok =
                context->AddElse(body != nullptr ? Line(body->FirstLine()) : condition->LastLine());
        }
        if (!ok) return Failed(context);
        if (const char* error = CompileBody(body, context)) return error;
        first = false;
    }
    if (!context->AddIfEnd(last_line_)) return Failed(context);
    return nullptr;
}

// Same start, body, end shape as an item; the array text is optional and array_global_ is passed
// through beside it.
const char* tcParseTree_Foreach::Compile(tcCompileContext* context) {
    if (!context->AddForeachStart(iterator_->Text(), iterator_->Length(), TextOf(array_),
                                  LengthOf(array_), array_global_, Line(first_line_))) {
        return Failed(context);
    }
    if (const char* error = CompileBody(body_, context)) return error;
    if (!context->AddForeachEnd(last_line_)) return Failed(context);
    return nullptr;
}

// Whether a continue is allowed here is the context's decision, and a refusal comes back as the
// context's message.
const char* tcParseTree_Foreachcontinue::Compile(tcCompileContext* context) {
    return context->AddForeachContinue(Line(first_line_)) ? nullptr : Failed(context);
}

const char* tcParseTree_Foreachstop::Compile(tcCompileContext* context) {
    return context->AddForeachStop(Line(first_line_)) ? nullptr : Failed(context);
}

// Builds the exit fragment directly with new and appends it, instead of going through an Add
// builder, so it has no failure path.
const char* tcParseTree_Exit::Compile(tcCompileContext* context) {
    context->AppendFragment(new tcFrag(tcFrag::kExit, last_line_));
    return nullptr;
}

const char* tcParseTree_Assign::Compile(tcCompileContext* context) {
    if (!context->AddAssign(name_->Text(), name_->Length(), value_->Text(), value_->Length(),
                            Line(first_line_))) {
        return Failed(context);
    }
    return nullptr;
}

const char* tcParseTree_While::Compile(tcCompileContext* context) {
    // The loop's start takes the expression's last line, not the node's first line as foreach
    // does.
    if (!context->AddWhileStart(expression_->Text(), expression_->Length(),
                                expression_->LastLine())) {
        return Failed(context);
    }
    if (const char* error = CompileBody(body_, context)) return error;
    if (!context->AddWhileEnd(last_line_)) return Failed(context);
    return nullptr;
}

const char* tcParseTree_Whilecontinue::Compile(tcCompileContext* context) {
    return context->AddWhileContinue(Line(first_line_)) ? nullptr : Failed(context);
}

const char* tcParseTree_Whilestop::Compile(tcCompileContext* context) {
    return context->AddWhileStop(Line(first_line_)) ? nullptr : Failed(context);
}

const char* tcParseTree_Zirk::Compile(tcCompileContext* context) {
    // mask marks which flags the tag mentions, and values holds their new state. Compress on with
    // output absent gives mask = values = kCompressWhitespace. Compress off gives the same mask
    // with values 0.
    int32_t values = 0;
    int32_t mask = 0;
    if (compress_ != nullptr) {
        mask |= tcCompileContext::kCompressWhitespace;
        if (compress_->Value()) values |= tcCompileContext::kCompressWhitespace;
    }
    if (output_ != nullptr) {
        mask |= tcCompileContext::kOutputOn;
        if (output_->Value()) values |= tcCompileContext::kOutputOn;
    }
    context->AddSetOutputFlags(values, mask, last_line_);
    return nullptr;
}

const char* tcParseTree_Eval::Compile(tcCompileContext* context) {
    if (!context->AddEval(expression_->Text(), expression_->Length(), Line(first_line_))) {
        return Failed(context);
    }
    return nullptr;
}

const char* tcParseTree_Do::Compile(tcCompileContext* context) {
    // Each Check names the tag and the attribute in upper case, and its first argument is true
    // only for FILE. A message from any check is returned as is, before any lookup.
    if (const char* error = attributes_->Check(false, "DO", "NAME")) return error;
    if (const char* error = attributes_->Check(true, "DO", "FILE")) return error;
    if (const char* error = attributes_->Check(false, "DO", "VALUE")) return error;
    SearchableList<tcParseTree_Attribute>& list = attributes_->Attributes();
    // Lookups use lower-case names, and an attribute that is absent comes back null and is handed
    // to AddDo that way.
    tcParseTree_Attribute* name = list.FindFirst("name");
    tcParseTree_Attribute* file = list.FindFirst("file");
    tcParseTree_Attribute* value = list.FindFirst("value");
    if (!context->AddDo(name, file, value, Line(first_line_))) return Failed(context);
    return nullptr;
}

const char* tcParseTree_Call::Compile(tcCompileContext* context) {
    static const char* const kRequired[] = {"ACTION", "METHOD"};
    static const char* const kOptional[] = {
        "CONTENT-TYPE", "FIELDS",  "FILES",   "CERTFILE", "CERTVALUE",     "CERTTYPE",
        "CERTPASS",     "TIMEOUT", "HEADERS", "FLAGS",    "PIN-ALGORITHM", "PIN-DIGEST"};
    // ACTION and METHOD are checked with true and the twelve others with false; the first message
    // ends the compile.
    for (const char* name : kRequired) {
        if (const char* error = attributes_->Check(true, "CALL", name)) return error;
    }
    for (const char* name : kOptional) {
        if (const char* error = attributes_->Check(false, "CALL", name)) return error;
    }
    // In the order of tcFrag_Call_Start::Attribute.
    static const char* const kNames[tcFrag_Call_Start::kAttributeCount] = {
        "action",   "method",   "content-type", "fields",  "files", "certfile",      "certvalue",
        "certtype", "certpass", "timeout",      "headers", "flags", "pin-algorithm", "pin-digest"};
    // found[i] holds the attribute for kNames[i], or null when absent. The array is indexed by
    // tcFrag_Call_Start::Attribute, so kNames must keep that order and kAttributeCount entries.
    tcParseTree_Attribute* found[tcFrag_Call_Start::kAttributeCount];
    for (int i = 0; i < tcFrag_Call_Start::kAttributeCount; i++) {
        found[i] = attributes_->Attributes().FindFirst(kNames[i]);
    }
    if (!context->AddCallStart(found, Line(first_line_))) return Failed(context);
    if (const char* error = CompileBody(body_, context)) return error;
    if (!context->AddCallEnd(last_line_)) return Failed(context);
    return nullptr;
}

const char* tcParseTree_Callcontinue::Compile(tcCompileContext* context) {
    return context->AddCallContinue(Line(first_line_)) ? nullptr : Failed(context);
}

const char* tcParseTree_Callstop::Compile(tcCompileContext* context) {
    return context->AddCallStop(Line(first_line_)) ? nullptr : Failed(context);
}

const char* tcParseTree_Capture::Compile(tcCompileContext* context) {
    // VARIABLE is checked with true, as FILE is for DO, and its lower-case lookup feeds
    // AddCaptureStart.
    if (const char* error = attributes_->Check(true, "CAPTURE", "VARIABLE")) return error;
    tcParseTree_Attribute* variable = attributes_->Attributes().FindFirst("variable");
    if (!context->AddCaptureStart(variable, Line(first_line_))) return Failed(context);
    if (const char* error = CompileBody(body_, context)) return error;
    if (!context->AddCaptureEnd(last_line_)) return Failed(context);
    return nullptr;
}
