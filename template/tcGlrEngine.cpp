/*
 * A table-driven GLR parser that pulls tokens from a client lexer and runs the tables' semantic
 * actions to build parse-tree values. Stack states live in one growable item array and link
 * downward through pred indices. tops_ holds one top index per stack, with -1 for a stack holding
 * no item. Run calls Parse, which alternates the single-stack Deterministic loop with SplitMode
 * whenever a conflict appears. Cleanup then frees the lookahead, the values on one stack and the
 * array before the step becomes a result code.
 */
#include "template/tcGlrEngine.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "template/tcParseTree.h"

// The default report writes the text as given to stderr and adds no newline.
void tcGlrClient::ReportAmbiguity(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// The defaults accept every value and let no symbol open a body, so a refusal is reported at the
// first right-hand-side location with no opening.
bool tcGlrClient::AcceptsValue(tcParseTree*) { return true; }

bool tcGlrClient::OpensBody(const char*) { return false; }

void tcGlrClient::ReportRefusal(tcParseTree*, const char*, const tcLocation& location) {
    ReportError(location, "value refused");
}

tcGlrEngine::tcGlrEngine(const tcGlrTables& tables, tcGlrClient* client)
    : tables_(tables), client_(client) {}

// Cleanup leaves items_ null after Run, so this delete[] is then a no-op.
tcGlrEngine::~tcGlrEngine() { delete[] items_; }

int tcGlrEngine::Run() {
    Step step = Parse();
    Cleanup();
    // kAccept and kNoMemory have their own codes; every other step, such as kAbort after recovery,
    // maps to kFailed.
    switch (step) {
        case Step::kAccept:
            return kAccepted;
        case Step::kNoMemory:
            return kMemoryExhausted;
        default:
            return kFailed;
    }
}

// The parse proper: deterministic stretches and split stretches in turn, until the input is
// accepted or the parse fails. Every failure has been reported when it returns.
tcGlrEngine::Step tcGlrEngine::Parse() {
    // nothrow allocation turns a failure into a reported step instead of an exception.
    items_ = new (std::nothrow) Item[kInitialItems];
    if (items_ == nullptr) {
        client_->ReportError(lookahead_location_, "memory exhausted");
        return Step::kNoMemory;
    }
    capacity_ = kInitialItems;
    tops_.reserve(16);
    // The single stack starts empty; the Shift below pushes LR state 0 as the bottom item, with
    // pred -1, position 0 and no value.
    tops_.push_back(-1);
    Step step = Shift(0, 0, 0, nullptr, lookahead_location_);
    for (;;) {
        if (step == Step::kOk) {
            bool split = false;
            step = Deterministic(&split);
            if (step == Step::kOk && split) step = SplitMode();
        }
        switch (step) {
            case Step::kOk:
                continue;
            case Step::kError:
                // After an error, Recover decides the result, and it always returns kAbort.
                return Recover();
            case Step::kNoMemory:
                // Memory exhaustion from any stretch is reported here once, at the lookahead
                // location.
                client_->ReportError(lookahead_location_, "memory exhausted");
                return step;
            default:
                return step;
        }
    }
}

// One stack: reduce at once, shift, until acceptance, an error or a conflict (*split set).
tcGlrEngine::Step tcGlrEngine::Deterministic(bool* split) {
    for (;;) {
        // Deterministic mode reads only stack 0.
        int32_t state = items_[tops_[0]].lr_state;
        if (state == tables_.final_state) return Step::kAccept;
        // A state with an empty action range acts without reading a token: default rule 0 is an
        // error, and any other rule is reduced.
        if (Defaulted(state)) {
            int32_t rule = tables_.default_rules[state];
            if (rule == 0) {
                ReportSyntaxError();
                return Step::kError;
            }
            Step step = ReduceNow(rule);
            if (step != Step::kOk) return step;
            continue;
        }
        int32_t symbol = Lookahead();
        int32_t conflicts = 0;
        // A positive action shifts to that state, 0 is an error, and a negative action reduces by
        // its negation.
        int32_t action = Action(state, symbol, &conflicts);
        if (conflicts != 0) {
            *split = true;
            return Step::kOk;
        }
        if (action > 0) {
            // Marking the lookahead consumed makes the next Lookahead call Lex, and the token's
            // value now belongs to the shifted item.
            lookahead_code_ = kNoLookahead;
            position_++;
            Step step = Shift(0, action, position_, lookahead_value_, lookahead_location_);
            if (step != Step::kOk) return step;
            // Each shift counts error_state_ down toward 0, and ReportSyntaxError stays silent
            // until it reaches 0.
            if (error_state_ > 0) error_state_--;
        } else if (action == 0) {
            ReportSyntaxError();
            return Step::kError;
        } else {
            Step step = ReduceNow(-action);
            if (step != Step::kOk) return step;
        }
    }
}

// The grammar has no error rules, so recovery only unwinds: it keeps the first live stack and
// pops it to the bottom, deleting the values. The parse fails without a further message.
tcGlrEngine::Step tcGlrEngine::Recover() {
    size_t live = 0;
    while (live < tops_.size() && tops_[live] == -1) live++;
    if (live >= tops_.size()) return Step::kAbort;
    int32_t top = tops_[live];
    tops_.assign(1, top);
    error_state_ = 3;
    while (tops_[0] != -1) {
        int32_t state = tops_[0];
        // The bottom item carries no value, so only the items above it are destroyed. Once
        // unwound, tops_[0] is -1, so Cleanup destroys nothing twice.
        if (items_[state].pred != -1) DestroyState(state);
        tops_[0] = items_[state].pred;
    }
    return Step::kAbort;
}

void tcGlrEngine::Cleanup() {
    // The lookahead value is owned here only while it is unconsumed; after a shift it belongs to
    // an item.
    if (lookahead_code_ != kNoLookahead) {
        delete lookahead_value_;
        lookahead_code_ = kNoLookahead;
    }
    lookahead_value_ = nullptr;
    // Only the first stack that has items is unwound; the loop breaks after it.
    for (int32_t top : tops_) {
        if (top == -1) continue;
        for (int32_t state = top; state != -1; state = items_[state].pred) {
            if (items_[state].pred != -1) DestroyState(state);
        }
        break;
    }
    tops_.clear();
    delete[] items_;
    items_ = nullptr;
    capacity_ = next_free_ = 0;
}

// Tables.

bool tcGlrEngine::Defaulted(int32_t state) const {
    // action_index holds states + 1 offsets, and a state's entries span from action_index[state]
    // up to action_index[state + 1].
    return tables_.action_index[state] == tables_.action_index[state + 1];
}

int32_t tcGlrEngine::Action(int32_t state, int32_t symbol, int32_t* conflicts) const {
    const int16_t* begin = tables_.action_symbols + tables_.action_index[state];
    const int16_t* end = tables_.action_symbols + tables_.action_index[state + 1];
    // The binary search requires each state's symbols to be sorted ascending.
    const int16_t* entry = std::lower_bound(begin, end, symbol);
    if (entry != end && *entry == symbol) {
        int32_t index = static_cast<int32_t>(entry - tables_.action_symbols);
        *conflicts = tables_.action_conflicts[index];
        return tables_.action_values[index];
    }
    *conflicts = 0;
    // For an unlisted symbol, a default rule of 5 gives -5, a reduction by rule 5, while default
    // rule 0 gives 0, the error action.
    return -tables_.default_rules[state];
}

int32_t tcGlrEngine::Goto(int32_t state, int32_t nonterminal) const {
    // Nonterminals are numbered after the terminals; with 40 terminals, nonterminal 43 uses goto
    // row 3.
    int32_t n = nonterminal - tables_.terminal_count;
    const int16_t* begin = tables_.goto_states + tables_.goto_index[n];
    const int16_t* end = tables_.goto_states + tables_.goto_index[n + 1];
    const int16_t* entry = std::lower_bound(begin, end, state);
    // The found entry is used without comparing it to state, so each row must list every state
    // that can reach this nonterminal.
    return tables_.goto_targets[entry - tables_.goto_states];
}

int32_t tcGlrEngine::Lookahead() {
    if (lookahead_code_ == kNoLookahead) {
        lookahead_value_ = nullptr;
        lookahead_code_ = client_->Lex(&lookahead_value_, &lookahead_location_);
        // A code of 0 or below means end of input (symbol 0), a code above largest_code maps to
        // undefined_symbol, and any other code maps through token_symbols.
        if (lookahead_code_ <= 0) {
            lookahead_code_ = 0;
            lookahead_symbol_ = 0;
        } else if (lookahead_code_ > tables_.largest_code) {
            lookahead_symbol_ = tables_.undefined_symbol;
        } else {
            lookahead_symbol_ = tables_.token_symbols[lookahead_code_];
        }
    }
    return lookahead_symbol_;
}

// The item array.

int32_t tcGlrEngine::NewItem(bool isState) {
    // There is no capacity check here; the Reserve after every Shift guarantees two free items.
    int32_t index = next_free_++;
    items_[index] = Item{};
    items_[index].is_state = isState;
    items_[index].pred = -1;
    items_[index].first_option = -1;
    items_[index].rhs_state = -1;
    items_[index].next_option = -1;
    return index;
}

// Keeps two items free after a push: the array doubles (up to its maximum) when fewer remain.
tcGlrEngine::Step tcGlrEngine::Reserve() {
    // Growth doubles the used count, not the capacity: with capacity 200 and 199 used, only 1 item
    // is free, so the new capacity is 398.
    if (capacity_ - next_free_ >= 2) return Step::kOk;
    int32_t used = next_free_;
    if (used > kMaximumItems - 2) return Step::kNoMemory;
    int32_t capacity = std::min(2 * used, kMaximumItems);
    Item* items = new (std::nothrow) Item[capacity];
    if (items == nullptr) return Step::kNoMemory;
    // Links are indices rather than pointers, so copying the items keeps every pred valid.
    std::copy(items_, items_ + used, items);
    delete[] items_;
    items_ = items;
    capacity_ = capacity;
    return Step::kOk;
}

tcGlrEngine::Step tcGlrEngine::Shift(size_t stack, int32_t lrState, uint32_t position,
                                     tcParseTree* value, const tcLocation& location) {
    int32_t state = NewItem(true);
    Item& item = items_[state];
    item.resolved = true;
    item.lr_state = lrState;
    item.position = position;
    item.pred = tops_[stack];
    item.value = value;
    item.location = location;
    tops_[stack] = state;
    return Reserve();
}

// Reductions.

tcLocation tcGlrEngine::SpanOf(const tcLocation* locations, int count, const tcLocation& below) {
    // An empty right-hand side gets a zero-width location at the end of the item below it.
    if (count == 0) return {below.last_line, below.last_column, below.last_line, below.last_column};
    return {locations[0].first_line, locations[0].first_column, locations[count - 1].last_line,
            locations[count - 1].last_column};
}

tcGlrEngine::Step tcGlrEngine::RunAction(int32_t rule, tcParseTree** values,
                                         const tcLocation* locations, int32_t below,
                                         tcParseTree** result) {
    *result = nullptr;
    if (tables_.action(client_, rule, values, locations, result) == kActionOk) {
        // A null result or an empty rule skips the client's acceptance check.
        if (*result == nullptr || tables_.rule_lengths[rule] == 0) return Step::kOk;
        if (client_->AcceptsValue(*result)) return Step::kOk;
        ReportRefusal(*result, below, locations[0]);
    }
    delete *result;
    *result = nullptr;
    // Resetting error_state_ keeps the next syntax error from being silenced.
    error_state_ = 0;
    return Step::kError;
}

void tcGlrEngine::ReportRefusal(tcParseTree* value, int32_t below, const tcLocation& first) const {
    const char* opening = nullptr;
    tcLocation location = first;
    // The bottom state stands for no symbol.
    for (int32_t state = below; state != -1 && items_[state].pred != -1;
         state = items_[state].pred) {
        const char* symbol =
            tables_.symbol_names[tables_.accessing_symbols[items_[state].lr_state]];
        if (client_->OpensBody(symbol)) {
            opening = symbol;
            location = items_[state].location;
        }
    }
    client_->ReportRefusal(value, opening, location);
}

// A reduction on the single stack: the right-hand side is popped, the action runs, and the
// goto state is pushed with its value.
tcGlrEngine::Step tcGlrEngine::ReduceNow(int32_t rule) {
    // Walking down from the top fills values and locations from right to left, so index 0 holds
    // the rule's first symbol; rule length must not exceed kMaxRhs.
    int count = tables_.rule_lengths[rule];
    int32_t top = tops_[0];
    uint32_t position = items_[top].position;
    tcParseTree* values[kMaxRhs];
    tcLocation locations[kMaxRhs];
    int32_t state = top;
    for (int i = count - 1; i >= 0; i--) {
        values[i] = items_[state].value;
        locations[i] = items_[state].location;
        state = items_[state].pred;
    }
    tcLocation location = SpanOf(locations, count, items_[state].location);
    // The popped items' slots become free for reuse, after their values and locations have been
    // copied into the arrays.
    next_free_ = state + 1;
    tops_[0] = state;
    tcParseTree* result = nullptr;
    Step step = RunAction(rule, values, locations, state, &result);
    if (step != Step::kOk) return step;
    // The goto is taken from the state left exposed after the pop, and the rule's value is pushed
    // there.
    int32_t target = Goto(items_[state].lr_state, tables_.rule_lhs[rule]);
    return Shift(0, target, position, result, location);
}

// Deletes a state's value; an unresolved state's parts are deleted along its first derivation.
void tcGlrEngine::DestroyState(int32_t state) {
    Item& item = items_[state];
    // A resolved item owns a single value; an unresolved one reaches its parts through its first
    // option's rhs_state chain, one item per rule symbol.
    if (item.resolved) {
        delete item.value;
        item.value = nullptr;
        return;
    }
    int32_t option = item.first_option;
    if (option == -1) return;
    // Clearing first_option before the walk makes a second destroy of the same item do nothing.
    item.first_option = -1;
    int32_t part = items_[option].rhs_state;
    for (int n = tables_.rule_lengths[items_[option].rule]; n > 0; n--) {
        int32_t below = items_[part].pred;
        DestroyState(part);
        part = below;
    }
}

// "syntax error, unexpected X, expecting A or B ...": the tokens the first stack's top state
// has explicit actions for, when there are at most four of them.
void tcGlrEngine::ReportSyntaxError() {
    if (error_state_ != 0) return;
    // When no token has been read there is nothing to name, so the bare message is given.
    if (lookahead_code_ == kNoLookahead) {
        client_->ReportError(lookahead_location_, "syntax error");
        return;
    }
    std::vector<int32_t> expected;
    bool too_many = false;
    int32_t state = items_[tops_[0]].lr_state;
    for (int32_t i = tables_.action_index[state]; i < tables_.action_index[state + 1]; i++) {
        int32_t symbol = tables_.action_symbols[i];
        if (symbol == tables_.error_symbol) continue;
        // Finding a fifth expected symbol, not counting the error symbol, clears the list, so the
        // message names only the unexpected token.
        if (expected.size() == 4) {
            too_many = true;
            break;
        }
        expected.push_back(symbol);
    }
    if (too_many) expected.clear();
    std::string message = "syntax error, unexpected " + SymbolName(lookahead_symbol_);
    for (size_t i = 0; i < expected.size(); i++) {
        message += i == 0 ? ", expecting " : " or ";
        message += SymbolName(expected[i]);
    }
    client_->ReportError(lookahead_location_, message.c_str());
}

// A symbol as messages print it: a double-quoted name without its quotes (a doubled backslash
// printed once), unless it holds an apostrophe, a comma or a lone backslash; any other name as
// it is.
std::string tcGlrEngine::SymbolName(int32_t symbol) const {
    const char* name = tables_.symbol_names[symbol];
    // A name such as "<=" in double quotes prints as <=.
    if (name[0] == '"') {
        std::string stripped;
        for (const char* p = name + 1;; p++) {
            // An apostrophe, a comma, a lone backslash or a missing closing quote breaks out, and
            // the name is then returned with its quotes.
            if (*p == '\'' || *p == ',' || *p == '\0') break;
            if (*p == '\\') {
                if (*++p != '\\') break;
            } else if (*p == '"') {
                return stripped;
            }
            stripped += *p;
        }
    }
    return name;
}
