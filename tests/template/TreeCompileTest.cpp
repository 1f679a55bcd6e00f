// Parsed templates compiled into the context's fragments: the builder calls each construct
// makes, with their lines and texts, and the attribute and builder errors that stop the walk.
#include <gtest/gtest.h>

#include <string>

#include "template/tcCompileContext.h"
#include "template/tcFrag.h"
#include "template/tcParseTree.h"
#include "template/tcParser.h"
#include "values/Dictionary.h"

namespace {

// A null pointer gives an empty string, so a field that was never set reads as empty in the
// description; otherwise exactly length bytes are copied, so newlines and quotes inside the text
// stay in it.
std::string Text(const char* text, int32_t length) {
    return text == nullptr ? std::string() : std::string(text, static_cast<size_t>(length));
}

// One fragment as kind@line and its main data.
std::string Describe(tcFrag* f) {
    std::string d = std::to_string(f->kind) + "@" + std::to_string(f->line);
    // Kinds without a case here fall to the default and describe as kind@line only; that is how
    // else, exit, the loop controls, do, call and capture appear in the expected strings.
    switch (f->kind) {
        case tcFrag::kHTML: {
            auto* html = static_cast<tcFrag_HTML*>(f);
            // The text is quoted so that leading or trailing newlines stay visible: the if case
            // expects "0@2'\nx'".
            return d + "'" + Text(html->text, html->length) + "'";
        }
        case tcFrag::kItemStart:
        case tcFrag::kItemEnd: {
            auto* item = static_cast<tcFrag_Item*>(f);
            // Start and end of an item both carry the name and param, so a self-closed item still
            // gives a matching pair, "1@1(a,) 2@1(a,)"; the expected strings show a quote in the
            // param as backslash-quote.
            return d + "(" + item->name.Text() + "," + item->param.Text() + ")";
        }
        case tcFrag::kFragment: {
            auto* fragment = static_cast<tcFrag_Fragment*>(f);
            // A share written "global:x:y" comes out as "x:y" with ",g" added, so the prefix has
            // turned into the flag; with no share the field is empty, as in "3@1(n,)".
            return d + "(" + fragment->code.Text() + "," +
                   Text(fragment->share.text, fragment->share.length) +
                   (fragment->share.global ? ",g" : "") + ")";
        }
        case tcFrag::kEntity:
        case tcFrag::kGlobalEntity: {
            auto* entity = static_cast<tcFrag_Entity*>(f);
            // The encoding is printed as its raw number. Plain, local and global entities differ
            // only in kind and encoding: "&zktj:global:d:e;" gives kind 4 with path "d:e".
            return d + "(" + Text(entity->path.text, entity->path.length) + "," +
                   std::to_string(entity->encoding) + ")";
        }
        case tcFrag::kForeachStart: {
            auto* loop = static_cast<tcFrag_Foreach_Start*>(f);
            return d + "(" + Text(loop->iterator, loop->iterator_length) + "," +
                   Text(loop->array.text, loop->array.length) + (loop->array.global ? ",g" : "") +
                   ")";
        }
        case tcFrag::kIfStart:
        case tcFrag::kElseif:
        case tcFrag::kWhileStart: {
            // If, elseif and while are described through one shared type, so only their expression
            // text shows.
            auto* branch = static_cast<tcFrag_Conditional*>(f);
            return d + "(" + Text(branch->expression, branch->expression_length) + ")";
        }
        case tcFrag::kAssign: {
            auto* assign = static_cast<tcFrag_Assign*>(f);
            return d + "(" + Text(assign->name, assign->name_length) + "=" +
                   Text(assign->value, assign->value_length) + ")";
        }
        case tcFrag::kSetOutputFlags: {
            auto* flags = static_cast<tcFrag_SetOutputFlags*>(f);
            // Both numbers are printed as they are: output="off" gives (0,1), and
            // compresswhitespace and output both "on" give (3,3).
            return d + "(" + std::to_string(flags->values) + "," + std::to_string(flags->mask) +
                   ")";
        }
        case tcFrag::kEval: {
            auto* eval = static_cast<tcFrag_Eval*>(f);
            return d + "(" + Text(eval->expression, eval->expression_length) + ")";
        }
        default:
            return d;
    }
}

// ok is Compile's result; error is the parser's error text, read even on success; fragments joins
// the descriptions with single spaces.
struct Compiled {
    int ok;
    std::string error;
    std::string fragments;
};

// The context gets no file manager, so nothing is written; validate is nonzero only in the Errors
// test, which is where item names are checked against the valid list.
Compiled CompileTemplate(const std::string& text, uint32_t validate = 0) {
    Dictionary dictionary;
    tcCompileContext context("page.zkc", nullptr, &dictionary, nullptr, validate);
    // With "price" as the only valid item, a validating compile rejects the name "name" and
    // accepts "PRICE".
    context.AddValidItem("price", 5);
    tcParser parser;
    parser.SetSource(text.data(), static_cast<int32_t>(text.size()));
    Compiled compiled;
    // Parsing must succeed for every case, so a failure here can only come from compiling.
    EXPECT_EQ(parser.Parse(), 1) << text << ": " << parser.Error().Text();
    compiled.ok = parser.Compile(&context);
    compiled.error = parser.Error().Text();
    // First and Next walk the context's fragment list until nullptr; after a failed compile this
    // still lists the fragments made before the error.
    for (tcFrag* f = context.Fragments().First(); f != nullptr; f = context.Fragments().Next()) {
        if (!compiled.fragments.empty()) compiled.fragments += " ";
        compiled.fragments += Describe(f);
    }
    return compiled;
}

TEST(TreeCompile, Fragments) {
    const struct {
        const char* text;
        const char* fragments;
    } cases[] = {
        {"plain <b>text</b>", "0@1'plain <b>text</b>'"},
        {"<zkt:item name=\"a\" param=\"it's\">x</zkt:item>", "1@1(a,it\\'s) 0@1'x' 2@1(a,it\\'s)"},
        {"<zkt:item name=\"a\"/>", "1@1(a,) 2@1(a,)"},
        {"&zkt:a:b;&zkte:c;&zktj:global:d:e;", "5@1(a:b,0) 5@1(c,101) 4@1(d:e,106)"},
        {"<zkt:fragment code=\"m\" share=\"global:x:y\"/><zkt:fragment code=\"n\"/>",
         "3@1(m,x:y,g) 3@1(n,)"},
        {"<zkt:if expr=\"a\">\nx<zkt:elseif\nexpr=\"b\">y<zkt:else>\n\nz</zkt:if>",
         "10@1(a) 0@2'\nx' 11@3(b) 0@3'y' 12@3 0@5'\n\nz' 13@5"},
        {"<zkt:if expr=\"\"><zkt:else></zkt:if>", "10@0() 12@0 13@1"},
        {"<zkt:foreach iterator=\"p\" array=\"rows\"><zkt:foreachcontinue/>x<zkt:foreachstop/>"
         "</zkt:foreach>",
         "6@1(p,rows) 7@1 0@1'x' 8@1 9@1"},
        {"<zkt:while expr=\"l.i LT 3\"><zkt:whilecontinue/><zkt:whilestop/></zkt:while>",
         "16@1(l.i LT 3) 17@1 18@1 19@1"},
        {"<zkt:exit/><zkt:assign name=\"l.x\" value=\"1\"/><zkt:eval expr=\"l.x\"/>",
         "14@1 15@1(l.x=1) 21@1(l.x)"},
        {"<zkt:zirk output=\"off\"/><zkt:zirk compresswhitespace=\"on\" output=\"on\"/>",
         "20@1(0,1) 20@1(3,3)"},
        {"<zkt:do file=\"'f'\"/>", "22@1"},
        {"<zkt:call action=\"a\" method=\"m\"><zkt:callcontinue/><zkt:callstop/></zkt:call>",
         "23@1 24@1 25@1 26@1"},
        {"<zkt:capture variable=\"l.c\">x</zkt:capture>", "27@1 0@1'x' 28@1"},
    };
    // These compile without validation, so item "a" passes even though only "price" is a valid
    // item.
    for (const auto& c : cases) {
        Compiled compiled = CompileTemplate(c.text);
        EXPECT_EQ(compiled.ok, 1) << c.text << ": " << compiled.error;
        EXPECT_EQ(compiled.fragments, c.fragments) << c.text;
    }
}

// Each case expects just the one error that stops the walk. A call missing ACTION reports that
// rather than its duplicate FIELDS, while a do with a duplicate NAME reports that rather than its
// missing FILE.
TEST(TreeCompile, Errors) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"<zkt:call method=\"m\" fields=\"\" fields=\"\">x</zkt:call>",
         "Missing required attribute ACTION for ZKT:CALL"},
        {"<zkt:call action=\"a\" method=\"m\" fields=\"\" fields=\"\">x</zkt:call>",
         "Duplicate attribute FIELDS for ZKT:CALL"},
        {"<zkt:do name=\"a\" name=\"b\" />", "Duplicate attribute NAME for ZKT:DO"},
        {"<zkt:do />", "Missing required attribute FILE for ZKT:DO"},
        {"<zkt:do file=\"f\" value=\"v\" value=\"w\"/>", "Duplicate attribute VALUE for ZKT:DO"},
        {"<zkt:capture >x</zkt:capture>", "Missing required attribute VARIABLE for ZKT:CAPTURE"},
        {"<zkt:foreachstop/>", "foreachstop found without matching start foreach tag"},
        {"<zkt:whilecontinue/>", "whilecontinue found without matching start while tag"},
        {"<zkt:callstop/>", "callstop found without matching start call tag"},
        {"a<zkt:item name=\"name\"/>b", "name is not in the list of valid items"},
        // A backslash at the end would escape the closing quote of the generated call text.
        {R"(<zkt:item name="price" param="C:\\dir\\"/>)",
         "Attribute PARAM for ZKT:ITEM may not end with a backslash"},
        {R"(x<zkt:item name="price\\"></zkt:item>)",
         "Attribute NAME for ZKT:ITEM may not end with a backslash"},
        {R"(<zkt:fragment code="menu\\"/>)",
         "Attribute CODE for ZKT:FRAGMENT may not end with a backslash"},
    };
    for (const auto& c : cases) {
        Compiled compiled = CompileTemplate(c.text, 1);
        // An ok of 0 means Compile stopped, and the parser's error text holds the reason.
        EXPECT_EQ(compiled.ok, 0) << c.text;
        EXPECT_EQ(compiled.error, c.error) << c.text;
    }
    // Item names compare without regard to case.
    EXPECT_EQ(CompileTemplate("<zkt:item name=\"PRICE\"/>", 1).ok, 1);
}

}  // namespace
