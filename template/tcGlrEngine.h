// A generalized LR (Tomita-style) parser over LALR(1) tables. While the tables give one action
// it runs one deterministic stack and performs each rule's action at once. At a conflict it
// splits into several stacks that read the input in lock-step, defers their actions, drops the
// stacks that hit an error and merges stacks that reach the same state over the same input;
// when one stack is left it performs the deferred actions in order and goes on deterministically.
// Two different derivations of the same input make the parse fail as ambiguous.
//
// Stack items live in one array that starts with room for 200 items and grows by doubling up
// to 10000, so a single stack holds a few thousand open symbols at most. Semantic values are
// parse-tree nodes; values the engine discards (the lookahead at the end, popped states) are
// deleted. One engine runs one parse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "template/tcGlrTables.h"

class tcParseTree;

// What the engine needs of its user: tokens, and a place for its messages.
class tcGlrClient {
   public:
    virtual ~tcGlrClient() = default;
    // The next token's code (0 or below: the end of the input), its value and its location.
    virtual int Lex(tcParseTree** value, tcLocation* location) = 0;
    virtual void ReportError(const tcLocation& location, const char* message) = 0;
    // The two derivations of an ambiguous input, as several lines of text; written to the
    // standard error stream unless a client keeps them.
    virtual void ReportAmbiguity(const std::string& text);
    // Checks the value an action has just made: false fails the parse as an action's error does,
    // after ReportRefusal. Values of empty rules and null values are not checked. Accepts every
    // value unless a client says otherwise.
    virtual bool AcceptsValue(tcParseTree* value);
    // Whether the symbol (its name in the grammar) opens a body that later symbols nest in.
    virtual bool OpensBody(const char* symbol);
    // Reports a refused value. `opening` is the outermost symbol still open below the rule for
    // which OpensBody holds, at `location`; when there is none it is null and the location is
    // that of the rule's first symbol.
    virtual void ReportRefusal(tcParseTree* value, const char* opening, const tcLocation& location);
};

class tcGlrEngine {
   public:
    // Results of an action.
    static constexpr int kActionOk = 0;
    static constexpr int kActionError = 1;
    // Results of Run.
    static constexpr int kAccepted = 0;
    static constexpr int kFailed = 1;
    static constexpr int kMemoryExhausted = 2;

    static constexpr int32_t kInitialItems = 200;
    static constexpr int32_t kMaximumItems = 10000;
    // The longest right-hand side a grammar may have.
    static constexpr int kMaxRhs = 32;

    tcGlrEngine(const tcGlrTables& tables, tcGlrClient* client);
    ~tcGlrEngine();
    tcGlrEngine(const tcGlrEngine&) = delete;
    tcGlrEngine& operator=(const tcGlrEngine&) = delete;

    // Parses the client's tokens: kAccepted, kFailed (a syntax error, an action's error or an
    // ambiguity; the message has been reported) or kMemoryExhausted.
    int Run();

   private:
    enum class Step { kOk, kError, kAbort, kNoMemory, kAccept };

    // A stack item: an LR state, or a deferred reduction (an option) of an unresolved state.
    struct Item {
        bool is_state;
        bool resolved;
        int32_t lr_state;
        int32_t pred;          // the state below; -1 at the bottom
        uint32_t position;     // tokens shifted up to this state
        tcParseTree* value;    // resolved states
        int32_t first_option;  // unresolved states; -1: none
        tcLocation location;
        int32_t rule;       // options
        int32_t rhs_state;  // options: the topmost state of the rule's right-hand side
        int32_t next_option;
    };

    Step Parse();
    Step Deterministic(bool* split);
    Step SplitMode();
    Step Recover();
    void Cleanup();

    // Tables.
    bool Defaulted(int32_t state) const;
    // The action of (state, symbol) and the index of its conflict list (0: none).
    int32_t Action(int32_t state, int32_t symbol, int32_t* conflicts) const;
    int32_t Goto(int32_t state, int32_t nonterminal) const;
    // Reads the lookahead when none is held; its symbol.
    int32_t Lookahead();

    // The item array.
    int32_t NewItem(bool isState);
    Step Reserve();
    Step Shift(size_t stack, int32_t lrState, uint32_t position, tcParseTree* value,
               const tcLocation& location);

    // Reductions.
    Step ReduceNow(int32_t rule);
    Step ReduceDeferred(size_t stack, int32_t rule);
    Step AddOption(int32_t state, int32_t rhs, int32_t rule);
    // `below` is the state under the rule's right-hand side.
    Step RunAction(int32_t rule, tcParseTree** values, const tcLocation* locations, int32_t below,
                   tcParseTree** result);
    // Reports a refused value at the lowest state from `below` down whose symbol opens a body,
    // else at `first`.
    void ReportRefusal(tcParseTree* value, int32_t below, const tcLocation& first) const;
    static tcLocation SpanOf(const tcLocation* locations, int count, const tcLocation& below);

    // Split mode.
    size_t SplitStack(size_t stack);
    void MarkDeleted(size_t stack);
    void RemoveDeleted();
    void UndeleteLast();
    Step ProcessStack(size_t stack);
    Step ResolveStack();
    Step ResolveStates(int32_t state, int count);
    Step ResolveValue(int32_t state);
    Step ResolveAction(int32_t option, tcParseTree** value, tcLocation* location);
    bool IdenticalOptions(int32_t a, int32_t b) const;
    void MergeOptionSets(int32_t a, int32_t b);
    void ResolveLocation(int32_t state);
    void CompressStack();
    Step ReportAmbiguity(int32_t state, int32_t first, int32_t second);
    void DescribeOption(std::string& text, int32_t option, int indent) const;

    void DestroyState(int32_t state);
    void ReportSyntaxError();
    std::string SymbolName(int32_t symbol) const;

    const tcGlrTables& tables_;
    tcGlrClient* client_;

    Item* items_ = nullptr;
    int32_t capacity_ = 0;
    int32_t next_free_ = 0;
    std::vector<int32_t> tops_;  // the stacks' top states; -1 marks a deleted stack
    int32_t split_point_ = -1;
    int32_t last_deleted_ = -1;

    static constexpr int kNoLookahead = -2;
    int lookahead_code_ = kNoLookahead;
    int32_t lookahead_symbol_ = 0;
    tcParseTree* lookahead_value_ = nullptr;
    tcLocation lookahead_location_ = {1, 1, 1, 1};
    uint32_t position_ = 0;
    int error_state_ = 0;
};
