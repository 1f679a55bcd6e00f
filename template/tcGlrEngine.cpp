#include "template/tcGlrEngine.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "template/tcParseTree.h"

void tcGlrClient::ReportAmbiguity(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

tcGlrEngine::tcGlrEngine(const tcGlrTables& tables, tcGlrClient* client)
    : tables_(tables), client_(client) {}

tcGlrEngine::~tcGlrEngine() { delete[] items_; }

int tcGlrEngine::Run() {
    Step step = Parse();
    Cleanup();
    switch (step) {
        case Step::kAccept: return kAccepted;
        case Step::kNoMemory: return kMemoryExhausted;
        default: return kFailed;
    }
}

// The parse proper: deterministic stretches and split stretches in turn, until the input is
// accepted or the parse fails. Every failure has been reported when it returns.
tcGlrEngine::Step tcGlrEngine::Parse() {
    items_ = new (std::nothrow) Item[kInitialItems];
    if (items_ == nullptr) {
        client_->ReportError(lookahead_location_, "memory exhausted");
        return Step::kNoMemory;
    }
    capacity_ = kInitialItems;
    tops_.reserve(16);
    tops_.push_back(-1);
    Step step = Shift(0, 0, 0, nullptr, lookahead_location_);
    for (;;) {
        if (step == Step::kOk) {
            bool split = false;
            step = Deterministic(&split);
            if (step == Step::kOk && split) step = SplitMode();
        }
        switch (step) {
            case Step::kOk: continue;
            case Step::kError: return Recover();
            case Step::kNoMemory:
                client_->ReportError(lookahead_location_, "memory exhausted");
                return step;
            default: return step;
        }
    }
}

// One stack: reduce at once, shift, until acceptance, an error or a conflict (*split set).
tcGlrEngine::Step tcGlrEngine::Deterministic(bool* split) {
    for (;;) {
        int32_t state = items_[tops_[0]].lr_state;
        if (state == tables_.final_state) return Step::kAccept;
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
        int32_t action = Action(state, symbol, &conflicts);
        if (conflicts != 0) {
            *split = true;
            return Step::kOk;
        }
        if (action > 0) {
            lookahead_code_ = kNoLookahead;
            position_++;
            Step step = Shift(0, action, position_, lookahead_value_, lookahead_location_);
            if (step != Step::kOk) return step;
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

// Several stacks, token by token, until one is left (back to deterministic operation) or none.
tcGlrEngine::Step tcGlrEngine::SplitMode() {
    for (;;) {
        for (size_t stack = 0; stack < tops_.size(); stack++) {
            Step step = ProcessStack(stack);
            if (step != Step::kOk) return step;
        }
        RemoveDeleted();
        if (tops_.empty()) {
            UndeleteLast();
            if (tops_.empty()) {
                client_->ReportError(lookahead_location_, "syntax error");
                return Step::kAbort;
            }
            Step step = ResolveStack();
            if (step != Step::kOk) return step;
            ReportSyntaxError();
            return Step::kError;
        }
        // Every stack shifts the same token, with the same value.
        int32_t symbol = lookahead_symbol_;
        lookahead_code_ = kNoLookahead;
        position_++;
        for (size_t stack = 0; stack < tops_.size(); stack++) {
            int32_t conflicts = 0;
            int32_t action = Action(items_[tops_[stack]].lr_state, symbol, &conflicts);
            Step step = Shift(stack, action, position_, lookahead_value_, lookahead_location_);
            if (step != Step::kOk) return step;
        }
        if (tops_.size() == 1) {
            Step step = ResolveStack();
            if (step != Step::kOk) return step;
            CompressStack();
            return Step::kOk;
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
        if (items_[state].pred != -1) DestroyState(state);
        tops_[0] = items_[state].pred;
    }
    return Step::kAbort;
}

void tcGlrEngine::Cleanup() {
    if (lookahead_code_ != kNoLookahead) {
        delete lookahead_value_;
        lookahead_code_ = kNoLookahead;
    }
    lookahead_value_ = nullptr;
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
    return tables_.action_index[state] == tables_.action_index[state + 1];
}

int32_t tcGlrEngine::Action(int32_t state, int32_t symbol, int32_t* conflicts) const {
    const int16_t* begin = tables_.action_symbols + tables_.action_index[state];
    const int16_t* end = tables_.action_symbols + tables_.action_index[state + 1];
    const int16_t* entry = std::lower_bound(begin, end, symbol);
    if (entry != end && *entry == symbol) {
        int32_t index = static_cast<int32_t>(entry - tables_.action_symbols);
        *conflicts = tables_.action_conflicts[index];
        return tables_.action_values[index];
    }
    *conflicts = 0;
    return -tables_.default_rules[state];
}

int32_t tcGlrEngine::Goto(int32_t state, int32_t nonterminal) const {
    int32_t n = nonterminal - tables_.terminal_count;
    const int16_t* begin = tables_.goto_states + tables_.goto_index[n];
    const int16_t* end = tables_.goto_states + tables_.goto_index[n + 1];
    const int16_t* entry = std::lower_bound(begin, end, state);
    return tables_.goto_targets[entry - tables_.goto_states];
}

int32_t tcGlrEngine::Lookahead() {
    if (lookahead_code_ == kNoLookahead) {
        lookahead_value_ = nullptr;
        lookahead_code_ = client_->Lex(&lookahead_value_, &lookahead_location_);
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
    if (capacity_ - next_free_ >= 2) return Step::kOk;
    int32_t used = next_free_;
    if (used > kMaximumItems - 2) return Step::kNoMemory;
    int32_t capacity = std::min(2 * used, kMaximumItems);
    Item* items = new (std::nothrow) Item[capacity];
    if (items == nullptr) return Step::kNoMemory;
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
    if (count == 0) return {below.last_line, below.last_column, below.last_line, below.last_column};
    return {locations[0].first_line, locations[0].first_column, locations[count - 1].last_line,
            locations[count - 1].last_column};
}

tcGlrEngine::Step tcGlrEngine::RunAction(int32_t rule, tcParseTree** values,
                                         const tcLocation* locations, tcParseTree** result) {
    *result = nullptr;
    if (tables_.action(client_, rule, values, locations, result) == kActionOk) return Step::kOk;
    delete *result;
    *result = nullptr;
    error_state_ = 0;
    return Step::kError;
}

// A reduction on the single stack: the right-hand side is popped, the action runs, and the
// goto state is pushed with its value.
tcGlrEngine::Step tcGlrEngine::ReduceNow(int32_t rule) {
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
    next_free_ = state + 1;
    tops_[0] = state;
    tcParseTree* result = nullptr;
    Step step = RunAction(rule, values, locations, &result);
    if (step != Step::kOk) return step;
    int32_t target = Goto(items_[state].lr_state, tables_.rule_lhs[rule]);
    return Shift(0, target, position, result, location);
}

// A reduction while split: the action is deferred. When another stack already reached the
// same state over the same input, this derivation becomes one more option of that state and
// this stack goes; otherwise the stack gets an unresolved state carrying the option.
tcGlrEngine::Step tcGlrEngine::ReduceDeferred(size_t stack, int32_t rule) {
    int32_t old_top = tops_[stack];
    uint32_t position = items_[old_top].position;
    int32_t exposed = old_top;
    for (int n = tables_.rule_lengths[rule]; n > 0; n--) exposed = items_[exposed].pred;
    if (split_point_ != -1 && split_point_ > exposed) split_point_ = exposed;
    int32_t target = Goto(items_[exposed].lr_state, tables_.rule_lhs[rule]);
    for (size_t other = 0; other < tops_.size(); other++) {
        if (other == stack || tops_[other] == -1) continue;
        for (int32_t p = tops_[other];
             p != -1 && p != exposed && p != split_point_ && items_[p].position >= position;
             p = items_[p].pred) {
            if (items_[p].lr_state == target && items_[p].pred == exposed) {
                Step step = AddOption(p, old_top, rule);
                MarkDeleted(stack);
                return step;
            }
        }
    }
    tops_[stack] = exposed;
    int32_t state = NewItem(true);
    Item& item = items_[state];
    item.resolved = false;
    item.lr_state = target;
    item.position = position;
    item.pred = exposed;
    item.location = items_[exposed].location;
    tops_[stack] = state;
    return AddOption(state, old_top, rule);
}

tcGlrEngine::Step tcGlrEngine::AddOption(int32_t state, int32_t rhs, int32_t rule) {
    int32_t option = NewItem(false);
    items_[option].rule = rule;
    items_[option].rhs_state = rhs;
    items_[option].next_option = items_[state].first_option;
    items_[state].first_option = option;
    return Reserve();
}

// Split mode.

size_t tcGlrEngine::SplitStack(size_t stack) {
    if (split_point_ == -1) split_point_ = tops_[stack];
    tops_.push_back(tops_[stack]);
    return tops_.size() - 1;
}

void tcGlrEngine::MarkDeleted(size_t stack) {
    if (tops_[stack] != -1) last_deleted_ = tops_[stack];
    tops_[stack] = -1;
}

void tcGlrEngine::RemoveDeleted() {
    tops_.erase(std::remove(tops_.begin(), tops_.end(), -1), tops_.end());
}

void tcGlrEngine::UndeleteLast() {
    if (last_deleted_ == -1 || !tops_.empty()) return;
    tops_.push_back(last_deleted_);
    last_deleted_ = -1;
}

// Takes one stack as far as it goes on the current lookahead: until it waits to shift or dies.
// Each conflicting rule splits off a copy that is reduced by it and taken as far in turn.
tcGlrEngine::Step tcGlrEngine::ProcessStack(size_t stack) {
    while (tops_[stack] != -1) {
        int32_t state = items_[tops_[stack]].lr_state;
        if (Defaulted(state)) {
            int32_t rule = tables_.default_rules[state];
            if (rule == 0) {
                MarkDeleted(stack);
                return Step::kOk;
            }
            Step step = ReduceDeferred(stack, rule);
            if (step != Step::kOk) return step;
            continue;
        }
        int32_t symbol = Lookahead();
        int32_t conflicts = 0;
        int32_t action = Action(state, symbol, &conflicts);
        for (int32_t i = conflicts; conflicts != 0 && tables_.conflict_rules[i] != 0; i++) {
            size_t copy = SplitStack(stack);
            Step step = ReduceDeferred(copy, tables_.conflict_rules[i]);
            if (step == Step::kOk) step = ProcessStack(copy);
            if (step != Step::kOk) return step;
        }
        if (action > 0) break;
        if (action == 0) {
            MarkDeleted(stack);
            break;
        }
        Step step = ReduceDeferred(stack, -action);
        if (step != Step::kOk) return step;
    }
    return Step::kOk;
}

// Performs the deferred actions of the only stack left, from the split point upward.
tcGlrEngine::Step tcGlrEngine::ResolveStack() {
    if (split_point_ == -1) return Step::kOk;
    int count = 0;
    for (int32_t state = tops_[0]; state != split_point_; state = items_[state].pred) count++;
    return ResolveStates(tops_[0], count);
}

// Resolves the `count` states from `state` down, each after the ones below it.
tcGlrEngine::Step tcGlrEngine::ResolveStates(int32_t state, int count) {
    std::vector<int32_t> chain;
    for (; count > 0; count--, state = items_[state].pred) chain.push_back(state);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (items_[*it].resolved) continue;
        Step step = ResolveValue(*it);
        if (step != Step::kOk) return step;
    }
    return Step::kOk;
}

// Chooses the state's derivation and runs its action. Options of the same rule over the same
// input are one derivation; any two others are an ambiguity, since no rule is preferred.
tcGlrEngine::Step tcGlrEngine::ResolveValue(int32_t state) {
    int32_t best = items_[state].first_option;
    int32_t previous = best;
    for (int32_t option = items_[best].next_option; option != -1;) {
        int32_t next = items_[option].next_option;
        if (IdenticalOptions(best, option)) {
            MergeOptionSets(best, option);
            items_[previous].next_option = next;
        } else {
            return ReportAmbiguity(state, best, option);
        }
        option = next;
    }
    tcParseTree* value = nullptr;
    tcLocation location = items_[state].location;
    Step step = ResolveAction(best, &value, &location);
    if (step == Step::kOk) {
        items_[state].resolved = true;
        items_[state].value = value;
        items_[state].location = location;
    } else {
        items_[state].first_option = -1;
    }
    return step;
}

tcGlrEngine::Step tcGlrEngine::ResolveAction(int32_t option, tcParseTree** value,
                                             tcLocation* location) {
    int32_t rule = items_[option].rule;
    int count = tables_.rule_lengths[rule];
    int32_t rhs = items_[option].rhs_state;
    Step step = ResolveStates(rhs, count);
    if (step != Step::kOk) {
        int32_t state = rhs;
        for (int n = count; n > 0; n--, state = items_[state].pred) DestroyState(state);
        return step;
    }
    tcParseTree* values[kMaxRhs];
    tcLocation locations[kMaxRhs];
    int32_t state = rhs;
    for (int i = count - 1; i >= 0; i--) {
        values[i] = items_[state].value;
        locations[i] = items_[state].location;
        state = items_[state].pred;
    }
    const tcLocation& below = items_[count == 0 ? rhs : state].location;
    *location = SpanOf(locations, count, below);
    return RunAction(rule, values, locations, value);
}

bool tcGlrEngine::IdenticalOptions(int32_t a, int32_t b) const {
    if (items_[a].rule != items_[b].rule) return false;
    int32_t x = items_[a].rhs_state;
    int32_t y = items_[b].rhs_state;
    for (int n = tables_.rule_lengths[items_[a].rule]; n > 0; n--) {
        if (items_[x].position != items_[y].position) return false;
        x = items_[x].pred;
        y = items_[y].pred;
    }
    return true;
}

// Joins the sub-derivations of two options that are the same derivation, so that whichever is
// kept sees every way its parts were derived.
void tcGlrEngine::MergeOptionSets(int32_t a, int32_t b) {
    int32_t x = items_[a].rhs_state;
    int32_t y = items_[b].rhs_state;
    for (int n = tables_.rule_lengths[items_[a].rule]; n > 0;
         n--, x = items_[x].pred, y = items_[y].pred) {
        if (x == y) break;
        Item& s0 = items_[x];
        Item& s1 = items_[y];
        if (s0.resolved) {
            s1.resolved = true;
            s1.value = s0.value;
        } else if (s1.resolved) {
            s0.resolved = true;
            s0.value = s1.value;
        } else {
            // Both option lists are kept in descending item order; merge the second into the
            // first.
            int32_t* link = &s0.first_option;
            int32_t z1 = s1.first_option;
            for (;;) {
                if (z1 == *link || z1 == -1) break;
                if (*link == -1) {
                    *link = z1;
                    break;
                }
                if (*link < z1) {
                    int32_t z = *link;
                    *link = z1;
                    z1 = items_[z1].next_option;
                    items_[*link].next_option = z;
                }
                link = &items_[*link].next_option;
            }
            items_[y].first_option = items_[x].first_option;
        }
    }
}

// Gives an unresolved state the location its first derivation would give it.
void tcGlrEngine::ResolveLocation(int32_t state) {
    if (items_[state].resolved || items_[state].first_option == -1) return;
    int32_t option = items_[state].first_option;
    int count = tables_.rule_lengths[items_[option].rule];
    std::vector<tcLocation> locations(static_cast<size_t>(count) + 1);
    int32_t below = items_[option].rhs_state;
    for (int i = count - 1; i >= 0; i--) {
        ResolveLocation(below);
        locations[i] = items_[below].location;
        below = items_[below].pred;
    }
    const tcLocation& under = items_[count == 0 ? items_[option].rhs_state : below].location;
    items_[state].location = SpanOf(locations.data(), count, under);
}

void tcGlrEngine::CompressStack() {
    if (tops_.size() != 1 || split_point_ == -1) return;
    std::vector<int32_t> chain;
    for (int32_t state = tops_[0]; state != split_point_; state = items_[state].pred) {
        chain.push_back(state);
    }
    next_free_ = split_point_ + 1;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        Item copy = items_[*it];
        copy.pred = next_free_ - 1;
        items_[next_free_] = copy;
        tops_[0] = next_free_;
        next_free_++;
    }
    split_point_ = -1;
    last_deleted_ = -1;
}

tcGlrEngine::Step tcGlrEngine::ReportAmbiguity(int32_t state, int32_t first, int32_t second) {
    ResolveLocation(state);
    std::string text = "Ambiguity detected.\nOption 1,\n";
    DescribeOption(text, first, 2);
    text += "\nOption 2,\n";
    DescribeOption(text, second, 2);
    text += "\n";
    client_->ReportAmbiguity(text);
    client_->ReportError(items_[state].location, "syntax is ambiguous");
    return Step::kAbort;
}

// One derivation as a tree: the rule with the tokens it spans, then its parts, indented.
void tcGlrEngine::DescribeOption(std::string& text, int32_t option, int indent) const {
    int32_t rule = items_[option].rule;
    int count = tables_.rule_lengths[rule];
    std::vector<int32_t> states(static_cast<size_t>(count) + 1);
    int32_t state = items_[option].rhs_state;
    for (int i = count; i > 0; i--, state = items_[state].pred) states[i] = state;
    uint32_t leftmost = state == -1 ? 0 : items_[state].position;
    char line[512];
    const char* lhs = tables_.symbol_names[tables_.rule_lhs[rule]];
    uint32_t last = items_[items_[option].rhs_state].position;
    if (last < leftmost + 1) {
        std::snprintf(line, sizeof line, "%*s%s -> <Rule %d, empty>\n", indent, "", lhs, rule);
    } else {
        std::snprintf(line, sizeof line, "%*s%s -> <Rule %d, tokens %lu .. %lu>\n", indent, "",
                      lhs, rule, static_cast<unsigned long>(leftmost + 1),
                      static_cast<unsigned long>(last));
    }
    text += line;
    for (int i = 1; i <= count; i++) {
        const Item& part = items_[states[i]];
        if (!part.resolved) {
            if (part.first_option != -1) DescribeOption(text, part.first_option, indent + 2);
            continue;
        }
        const char* name = tables_.symbol_names[tables_.accessing_symbols[part.lr_state]];
        uint32_t before = i == 1 ? leftmost : items_[states[i - 1]].position;
        if (before + 1 > part.position) {
            std::snprintf(line, sizeof line, "%*s%s <empty>\n", indent + 2, "", name);
        } else {
            std::snprintf(line, sizeof line, "%*s%s <tokens %lu .. %lu>\n", indent + 2, "", name,
                          static_cast<unsigned long>(before + 1),
                          static_cast<unsigned long>(part.position));
        }
        text += line;
    }
}

// Deletes a state's value; an unresolved state's parts are deleted along its first derivation.
void tcGlrEngine::DestroyState(int32_t state) {
    Item& item = items_[state];
    if (item.resolved) {
        delete item.value;
        item.value = nullptr;
        return;
    }
    int32_t option = item.first_option;
    if (option == -1) return;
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
    if (name[0] == '"') {
        std::string stripped;
        for (const char* p = name + 1;; p++) {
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
