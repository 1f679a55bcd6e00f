// The parser tables of a GLR grammar, as tools/gen_glr_tables.py writes them, with the function
// that runs the grammar's actions. Symbols are numbered terminals first (0 is the end of the
// input), then nonterminals; rule 0 is the start rule. Every state's action row lists, by
// ascending terminal, its explicit actions: a shift (> 0: the next state) or a reduction other
// than the state's default (< 0: minus the rule), each with an optional list of further rules to
// reduce for a (state, terminal) the grammar cannot decide on one token of lookahead. A terminal
// not in the row takes the state's default reduction (rule 0: a syntax error); a state whose row
// is empty reduces without reading a lookahead.
#pragma once

#include <cstdint>

class tcGlrClient;
class tcParseTree;

// A source range: first line and column to last line and column, inclusive.
struct tcLocation {
    int32_t first_line;
    int32_t first_column;
    int32_t last_line;
    int32_t last_column;
};

// Runs the action of a rule over the values and locations of its right-hand side and stores the
// rule's value in *result. Returns tcGlrEngine::kActionOk, or kActionError after reporting.
using tcGlrAction = int (*)(tcGlrClient* client, int rule, tcParseTree** values,
                            const tcLocation* locations, tcParseTree** result);

struct tcGlrTables {
    int32_t terminal_count;
    int32_t symbol_count;
    int32_t state_count;
    int32_t rule_count;
    int32_t final_state;  // entering it means acceptance
    int32_t error_symbol;
    int32_t undefined_symbol;  // what unknown token codes become
    int32_t largest_code;      // token_symbols has largest_code + 1 entries
    const int16_t* token_symbols;
    const char* const* symbol_names;   // as written in the grammar, quotes included
    const int16_t* accessing_symbols;  // per state: the symbol that leads into it
    const int32_t* action_index;       // per state: first entry; state_count + 1 values
    const int16_t* action_symbols;
    const int16_t* action_values;
    const int16_t* action_conflicts;  // index into conflict_rules; 0: none
    const int16_t* conflict_rules;    // lists of rules, each ended by 0
    const int16_t* default_rules;     // per state; 0: none
    const int32_t* goto_index;        // per nonterminal: first entry; one more at the end
    const int16_t* goto_states;       // ascending within a nonterminal
    const int16_t* goto_targets;
    const int16_t* rule_lhs;
    const int8_t* rule_lengths;
    const int32_t* rule_rhs_index;
    const int16_t* rule_rhs;
    tcGlrAction action;
};
