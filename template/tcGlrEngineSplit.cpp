// The split side of the GLR engine: several stacks reading the same tokens, deferred
// reductions and merged stacks, the resolution of deferred actions once one stack is left, and
// the report of an ambiguity.
#include <algorithm>
#include <cstdio>

#include "template/tcGlrEngine.h"
#include "template/tcParseTree.h"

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
    return RunAction(rule, values, locations, count == 0 ? rhs : state, value);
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
        std::snprintf(line, sizeof line, "%*s%s -> <Rule %d, tokens %lu .. %lu>\n", indent, "", lhs,
                      rule, static_cast<unsigned long>(leftmost + 1),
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
