// tcParser: one template's parse. It keeps its own copy of the template text, cuts it into
// tokens with a hand-written scanner, runs the GLR engine over the zkt: grammar, and keeps the
// resulting tree and the text of the last error. The tree's literals point into the parser's
// copy of the text, so the parser must outlive every use of the tree.
//
// Tokens: words (keywords by the keyword table, else IDENTIFIER), numbers, whitespace runs, the
// punctuation the grammar needs ('"', '&', '\'', ':', ';', '<', '=', '>', "/>", "</") and runs of
// other bytes (TEXT). Lines and columns count from 1; columns count bytes.
#pragma once

#include <cstdint>

#include "core/String.h"
#include "template/tcGlrEngine.h"
#include "template/tcKeywordLookup.h"

class Output;
class tcCompileContext;
class tcParseTree;
class tcParseTree_Literal;

class tcParser : public tcGlrClient {
   public:
    // The most tag bodies that may nest (tcParseTree::Nesting). Compiling and dumping a tree
    // recurse once per body, and a template must compile on an engine thread's 256 KB stack.
    static constexpr uint32_t kMaxNesting = 200;

    tcParser() = default;
    ~tcParser() override;
    tcParser(const tcParser&) = delete;
    tcParser& operator=(const tcParser&) = delete;

    // Replaces the text with a copy of `length` bytes (any bytes), dropping a tree built over the
    // old text. Returns 1.
    int SetSource(const char* text, int32_t length);
    // Parses the text from its first byte, replacing an older tree: 1 when the template was
    // accepted, 0 with Error() holding the last message reported.
    int Parse();
    // Compiles the tree into the context's fragments: 1, or 0 with the message in Error().
    int Compile(tcCompileContext* context);
    // Prints the tree; nothing when there is none.
    void Dump(Output* output);

    const String& Error() const { return error_; }
    tcParseTree* Tree() const { return tree_; }

    // Used by the engine and the grammar's actions.
    int Lex(tcParseTree** value, tcLocation* location) override;
    // Error() becomes "At L:C-L:C - message"; each report replaces the last.
    void ReportError(const tcLocation& location, const char* message) override;
    // A value nesting more than kMaxNesting bodies is refused. The message, "ZKT:TAG with too
    // many nested levels", names the outermost tag still open around it (the first tag of the
    // template past the limit) at its opening tag, as "with no matching end" does; without one
    // the refused tag itself.
    bool AcceptsValue(tcParseTree* value) override;
    // The opening tags of the tags with a body.
    bool OpensBody(const char* symbol) override;
    void ReportRefusal(tcParseTree* value, const char* opening,
                       const tcLocation& location) override;
    // Keeps the first tree it is given; the root is owned from then on.
    void SetTree(tcParseTree* node);
    // Gives the last token scanned back: the next token is scanned from its first byte again.
    // Deletes the token's literal.
    void Rewind(tcParseTree_Literal* literal);

    // Puts the scanner on the first byte of the text, on line 1, column 1.
    void StartScan();
    // The next token's code; sets the token's start and leaves the position after it.
    int NextToken();
    // The current token's location: its first byte to its last.
    tcLocation GetLocation() const {
        return {token_line_, token_column_, previous_line_, previous_column_};
    }

   private:
    void Advance();
    int KeywordOrIdentifier();

    tcParseTree* tree_ = nullptr;
    char* source_ = nullptr;
    int32_t source_length_ = 0;
    int32_t position_ = 0;
    int32_t token_start_ = 0;
    int32_t token_line_ = 1;
    int32_t token_column_ = 1;
    int32_t line_ = 1;
    int32_t column_ = 1;
    int32_t previous_line_ = 1;
    int32_t previous_column_ = 1;
    String error_{"", 0};
    tcKeywordLookup keywords_;
};
