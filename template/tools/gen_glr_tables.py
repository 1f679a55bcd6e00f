#!/usr/bin/env python3
"""Writes the parser tables and the action function of a GLR grammar as C++.

The grammar file holds, in this order:

    # comment lines
    %prologue { ... }        C++ copied to the top of the output (includes, helpers)
    %client Type             the class the engine's client is cast to in actions
    %tables Name             the name of the generated tcGlrTables object
    %expect N                the number of shift/reduce conflicts the grammar must have
    %conflict STATE TOKEN    one line per expected conflict: the state and the lookahead token
                             (named as in %token); any other conflict, or one no longer there,
                             fails the generation
    %token NAME CODE         terminals in symbol order; CODE is the scanner's token code,
                             or - for a symbol the scanner never produces
    %start symbol
    %%
    lhs : symbols { action } | symbols { action } ;

Terminal names are identifiers, "double-quoted" or 'single-quoted' as the messages print them.
In actions, $$ is the rule's value, $k the k-th value, @k the k-th location, `client` the
engine's client and FAIL("message") returns through the grammar's FailRule helper, which
reports the message at @1 and deletes the values. A rule without an action yields $1 (null for
an empty rule).

The tables are those of the usual LALR(1) construction: an action row per state holding shifts
and the reductions that are not the state's default (its most frequent reduction; in a state
that needs no lookahead, its only one), a conflict list of further rules for every (state,
token) the grammar cannot decide, and gotos. Conflicts are left in the tables for the engine to
split on; nothing is resolved by precedence.

Usage: gen_glr_tables.py GRAMMAR [OUTPUT]   (default output: stdout)
"""
import os
import re
import sys
from collections import OrderedDict


class Grammar:
    def __init__(self):
        self.prologue = ""
        self.client = None
        self.tables = None
        self.expect = 0
        self.conflicts = []  # (state, token name) from %conflict
        self.tokens = []  # (name, code or None)
        self.start = None
        self.rules = []  # (lhs, [symbols], action or None, line)


TOKEN_RE = re.compile(r'''\s*(%empty|"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'|[A-Za-z_$][A-Za-z0-9_.$-]*|[:|;{])''')


def read_block(text, pos):
    """The text of a { } block starting at pos (which holds '{'), and the position after it.
    Braces inside string and character literals do not count."""
    depth = 0
    i = pos
    while i < len(text):
        c = text[i]
        if c in "\"'":
            j = i + 1
            while text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            continue
        if c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                return text[pos + 1:i], i + 1
        i += 1
    raise SystemExit("unterminated { block")


def parse(text):
    g = Grammar()
    head, sep, body = text.partition("\n%%\n")
    if not sep:
        raise SystemExit("no %% line")
    pos = 0
    while pos < len(head):
        line_end = head.find("\n", pos)
        if line_end < 0:
            line_end = len(head)
        line = head[pos:line_end].strip()
        if line.startswith("%prologue"):
            brace = head.index("{", pos)
            g.prologue, pos = read_block(head, brace)
            continue
        pos = line_end + 1
        if not line or line.startswith("#"):
            continue
        words = line.split()
        if words[0] == "%client":
            g.client = words[1]
        elif words[0] == "%tables":
            g.tables = words[1]
        elif words[0] == "%expect":
            g.expect = int(words[1])
        elif words[0] == "%conflict":
            m = re.match(r'%conflict\s+(\d+)\s+("(?:[^"\\]|\\.)*"|\'(?:[^\'\\]|\\.)*\'|\S+)$', line)
            if not m:
                raise SystemExit("bad directive: " + line)
            g.conflicts.append((int(m.group(1)), m.group(2)))
        elif words[0] == "%start":
            g.start = words[1]
        elif words[0] == "%token":
            m = re.match(r'%token\s+("(?:[^"\\]|\\.)*"|\'(?:[^\'\\]|\\.)*\'|\S+)\s+(\S+)$', line)
            code = m.group(2)
            g.tokens.append((m.group(1), None if code == "-" else int(code)))
        else:
            raise SystemExit("unknown directive: " + line)
    # Rules.
    pos = 0
    lhs = None
    symbols = []
    action = None
    while True:
        while pos < len(body) and body[pos].isspace():
            pos += 1
        if pos >= len(body):
            break
        if body[pos] == "#":
            pos = body.index("\n", pos)
            continue
        if body[pos] == "{":
            action, pos = read_block(body, pos)
            continue
        m = TOKEN_RE.match(body, pos)
        if not m:
            raise SystemExit("cannot read the grammar at: " + body[pos:pos + 40])
        word = m.group(1)
        pos = m.end()
        if word == ":":
            lhs = symbols.pop()
            if symbols:
                raise SystemExit("missing ; before " + lhs)
        elif word in ("|", ";"):
            g.rules.append((lhs, symbols, action))
            symbols, action = [], None
        elif word == "%empty":
            pass
        else:
            symbols.append(word)
    return g


def build(g):
    terminals = [name for name, _ in g.tokens]
    term_index = {name: i for i, name in enumerate(terminals)}
    nonterminals = ["$accept"]
    for lhs, _, _ in g.rules:
        if lhs not in nonterminals:
            nonterminals.append(lhs)
    nt_index = {name: len(terminals) + i for i, name in enumerate(nonterminals)}
    symbols = terminals + nonterminals

    def number(name):
        if name in term_index:
            return term_index[name]
        if name in nt_index:
            return nt_index[name]
        raise SystemExit("unknown symbol " + name)

    rules = [(nt_index["$accept"], [number(g.start), 0], None)]
    if any(len(rhs) > 32 for _, rhs, _ in g.rules):
        raise SystemExit("a rule has more than 32 symbols")
    for lhs, rhs, action in g.rules:
        rules.append((nt_index[lhs], [number(s) for s in rhs], action))
    nterm = len(terminals)
    rules_of = {}
    for r, (lhs, _, _) in enumerate(rules):
        rules_of.setdefault(lhs, []).append(r)

    # Nullable and FIRST (bit sets over the terminals).
    nullable = set()
    first = {s: 0 for s in range(len(symbols))}
    for t in range(nterm):
        first[t] = 1 << t
    changed = True
    while changed:
        changed = False
        for lhs, rhs, _ in rules:
            if lhs not in nullable and all(s in nullable for s in rhs):
                nullable.add(lhs)
                changed = True
            f = first[lhs]
            for s in rhs:
                f |= first[s]
                if s not in nullable:
                    break
            if f != first[lhs]:
                first[lhs] = f
                changed = True

    def first_of(seq):
        f = 0
        for s in seq:
            f |= first[s]
            if s not in nullable:
                return f, False
        return f, True

    # LR(0) states.
    def closure(items):
        result = list(items)
        seen = set(items)
        i = 0
        while i < len(result):
            r, d = result[i]
            i += 1
            rhs = rules[r][1]
            if d < len(rhs) and rhs[d] >= nterm:
                for r2 in rules_of[rhs[d]]:
                    if (r2, 0) not in seen:
                        seen.add((r2, 0))
                        result.append((r2, 0))
        return result

    kernels = [((0, 0),)]
    state_of = {kernels[0]: 0}
    transitions = []
    closures = []
    s = 0
    while s < len(kernels):
        items = closure(kernels[s])
        closures.append(items)
        moves = OrderedDict()
        for r, d in items:
            rhs = rules[r][1]
            if d < len(rhs):
                moves.setdefault(rhs[d], []).append((r, d + 1))
        trans = {}
        for sym in sorted(moves):
            kernel = tuple(sorted(set(moves[sym])))
            if kernel not in state_of:
                state_of[kernel] = len(kernels)
                kernels.append(kernel)
            trans[sym] = state_of[kernel]
        transitions.append(trans)
        s += 1
    nstates = len(kernels)
    final_state = transitions[transitions[0][rules[0][1][0]]][0]

    # LALR(1) lookaheads by propagation: the closure of each kernel item with a marker
    # lookahead tells which lookaheads arise spontaneously and which flow on.
    marker = 1 << nterm
    la = [{k: 0 for k in kernels[s]} for s in range(nstates)]
    la[0][(0, 0)] = 0
    propagate = [{k: [] for k in kernels[s]} for s in range(nstates)]
    empty_items = [dict() for _ in range(nstates)]  # (r,0) of empty rules -> [(spont, kernel)]
    for s in range(nstates):
        for k in kernels[s]:
            found = {k: marker}
            work = [k]
            while work:
                item = work.pop()
                r, d = item
                rhs = rules[r][1]
                if d < len(rhs) and rhs[d] >= nterm:
                    f, nul = first_of(rhs[d + 1:])
                    new = f | (found[item] if nul else 0)
                    for r2 in rules_of[rhs[d]]:
                        old = found.get((r2, 0), 0)
                        if (old | new) != old or (r2, 0) not in found:
                            found[(r2, 0)] = old | new
                            work.append((r2, 0))
            for (r, d), look in found.items():
                rhs = rules[r][1]
                if d < len(rhs):
                    target = (transitions[s][rhs[d]], (r, d + 1))
                    la[target[0]][target[1]] |= look & ~marker
                    if look & marker:
                        propagate[s][k].append(target)
                elif (r, d) not in la[s]:
                    empty_items[s].setdefault((r, d), []).append((look & ~marker, k, bool(look & marker)))
    changed = True
    while changed:
        changed = False
        for s in range(nstates):
            for k, targets in propagate[s].items():
                look = la[s][k]
                for t, item in targets:
                    if la[t][item] | look != la[t][item]:
                        la[t][item] |= look
                        changed = True

    # Actions.
    action_rows = []
    defaults = []
    conflicts_sr = 0
    conflicts_rr = 0
    sr_at = []  # (state, token name) of each shift/reduce conflict
    conflict_lists = [[]]
    for s in range(nstates):
        reductions = []  # (rule, lookahead set) in rule order
        for r, d in closures[s]:
            if d == len(rules[r][1]):
                if (r, d) in la[s]:
                    look = la[s][(r, d)]
                else:
                    look = 0
                    for spont, k, prop in empty_items[s][(r, d)]:
                        look |= spont | (la[s][k] if prop else 0)
                reductions.append((r, look))
        reductions.sort()
        shifts = {t: st for t, st in transitions[s].items() if t < nterm}
        consistent = not (len(reductions) > 1 or (len(reductions) == 1 and shifts))
        act = [0] * nterm
        confl = [False] * nterm
        if not consistent:
            for r, look in reversed(reductions):
                for t in range(nterm):
                    if look >> t & 1:
                        if act[t] != 0:
                            confl[t] = True
                        act[t] = -r
        for t, st in shifts.items():
            if act[t] != 0:
                confl[t] = True
            act[t] = st
        default = 0
        if reductions:
            if consistent:
                default = reductions[0][0]
            else:
                best = 0
                for r, _ in reductions:
                    count = sum(1 for t in range(nterm) if act[t] == -r)
                    if count > best:
                        best, default = count, r
                if best > 0:
                    for t in range(nterm):
                        if act[t] == -default and not confl[t]:
                            act[t] = 0
        row = []
        for t in range(nterm):
            if act[t] == 0:
                continue
            extra = []
            if confl[t]:
                for r, look in reductions:
                    if look >> t & 1 and act[t] != -r:
                        extra.append(r)
                if act[t] > 0:
                    conflicts_sr += 1
                    sr_at.append((s, symbols[t]))
                else:
                    conflicts_rr += len(extra)
            index = 0
            if extra:
                index = sum(len(c) + 1 for c in conflict_lists)
                conflict_lists.append(extra)
            row.append((t, act[t], index))
        action_rows.append(row)
        defaults.append(default)

    accessing = [0] * nstates
    for s in range(nstates):
        for sym, st in transitions[s].items():
            accessing[st] = sym
    gotos = {}
    for s in range(nstates):
        for sym, st in transitions[s].items():
            if sym >= nterm:
                gotos.setdefault(sym, []).append((s, st))

    # A rule that gives its last token back to the scanner must be reduced without a lookahead
    # having been read past that token: every state reducing it, or reducing the rules of the
    # nonterminal it ends with, must reduce by default.
    giveback = [r for r, (_, rhs, action) in enumerate(rules)
                if action and re.search(r"Rewind\([^)]*\$%d\)" % len(rhs), action)]
    carriers = {rules[r][1][-1] for r in giveback if rules[r][1][-1] >= nterm}
    for s in range(nstates):
        for r, d in closures[s]:
            if d != len(rules[r][1]):
                continue
            if (r in giveback or rules[r][0] in carriers) and action_rows[s]:
                raise SystemExit("state %d reads a lookahead before reducing rule %d, which "
                                 "gives its last token back" % (s, r))

    return {
        "symbols": symbols, "nterm": nterm, "rules": rules, "nstates": nstates,
        "final": final_state, "actions": action_rows, "defaults": defaults,
        "conflicts": conflict_lists, "gotos": gotos, "sr": conflicts_sr, "rr": conflicts_rr,
        "sr_at": sr_at,
        "nonterminals": nonterminals, "accessing": accessing,
    }


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def numbers(values, per_line=16):
    values = list(values)
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(str(v) for v in values[i:i + per_line]) + ",")
    return "\n".join(lines) if lines else "    0,"


def action_code(code, length, rule):
    def value(m):
        k = int(m.group(1))
        if not 1 <= k <= length:
            raise SystemExit("$%d outside rule %d" % (k, rule))
        return "values[%d]" % (k - 1)

    def location(m):
        k = int(m.group(1))
        if not 1 <= k <= length:
            raise SystemExit("@%d outside rule %d" % (k, rule))
        return "locations[%d]" % (k - 1)

    code = code.replace("$$", "(*result)")
    code = re.sub(r"\$(\d+)", value, code)
    code = re.sub(r"@(\d+)", location, code)
    code = code.replace("FAIL(", "return FailRule(client, values, locations, %d, " % length)
    return code.strip()


def emit(g, t, grammar_name):
    out = []
    w = out.append
    name = g.tables
    w("// Generated by template/tools/gen_glr_tables.py from %s; do not edit." % grammar_name)
    w("// %d rules, %d states, %d shift/reduce conflicts." % (len(t["rules"]) - 1, t["nstates"], t["sr"]))
    w(g.prologue.strip("\n"))
    w("")
    w("namespace {")
    w("")
    codes = {code: i for i, (_, code) in enumerate(g.tokens) if code is not None}
    max_code = max(codes)
    undefined = next(i for i, (n, _) in enumerate(g.tokens) if n == "$undefined")
    w("const int16_t kTokenSymbols[] = {")
    w(numbers(codes.get(c, undefined) for c in range(max_code + 1)))
    w("};")
    w("")
    w("const char* const kSymbolNames[] = {")
    for s in t["symbols"]:
        w("    %s," % c_string(s))
    w("};")
    w("")
    w("const int16_t kAccessingSymbols[] = {\n%s\n};" % numbers(t["accessing"]))
    index, syms, vals, confs = [0], [], [], []
    for row in t["actions"]:
        for sym, act, conf in row:
            syms.append(sym)
            vals.append(act)
            confs.append(conf)
        index.append(len(syms))
    w("const int32_t kActionIndex[] = {\n%s\n};" % numbers(index))
    w("const int16_t kActionSymbols[] = {\n%s\n};" % numbers(syms))
    w("const int16_t kActionValues[] = {\n%s\n};" % numbers(vals))
    w("const int16_t kActionConflicts[] = {\n%s\n};" % numbers(confs))
    flat = []
    for c in t["conflicts"]:
        flat.extend(c + [0])
    w("const int16_t kConflictRules[] = {\n%s\n};" % numbers(flat))
    w("const int16_t kDefaultRules[] = {\n%s\n};" % numbers(t["defaults"]))
    nterm = t["nterm"]
    gindex, gfrom, gto = [0], [], []
    for sym in range(nterm, len(t["symbols"])):
        for s, st in sorted(t["gotos"].get(sym, [])):
            gfrom.append(s)
            gto.append(st)
        gindex.append(len(gfrom))
    w("const int32_t kGotoIndex[] = {\n%s\n};" % numbers(gindex))
    w("const int16_t kGotoStates[] = {\n%s\n};" % numbers(gfrom))
    w("const int16_t kGotoTargets[] = {\n%s\n};" % numbers(gto))
    w("const int16_t kRuleLhs[] = {\n%s\n};" % numbers(r[0] for r in t["rules"]))
    w("const int8_t kRuleLengths[] = {\n%s\n};" % numbers(len(r[1]) for r in t["rules"]))
    rindex, rrhs = [0], []
    for r in t["rules"]:
        rrhs.extend(r[1])
        rindex.append(len(rrhs))
    w("const int32_t kRuleRhsIndex[] = {\n%s\n};" % numbers(rindex))
    w("const int16_t kRuleRhs[] = {\n%s\n};" % numbers(rrhs))
    w("")
    w("int RunAction(tcGlrClient* engineClient, int rule, tcParseTree** values,")
    w("              const tcLocation* locations, tcParseTree** result) {")
    w("    %s* client = static_cast<%s*>(engineClient);" % (g.client, g.client))
    w("    (void)client;")
    w("    (void)locations;")
    w("    switch (rule) {")
    plain = []
    for r, (lhs, rhs, action) in enumerate(t["rules"]):
        if r == 0:
            continue
        if action is None:
            if rhs:
                plain.append(r)
            continue
        w("        case %d: {" % r)
        for line in action_code(action, len(rhs), r).split("\n"):
            w("            " + line.strip())
        w("            break;")
        w("        }")
    for r in plain:
        w("        case %d:" % r)
    if plain:
        w("            *result = values[0];")
        w("            break;")
    w("        default:")
    w("            break;")
    w("    }")
    w("    return tcGlrEngine::kActionOk;")
    w("}")
    w("")
    w("}  // namespace")
    w("")
    w("extern const tcGlrTables %s;" % name)
    w("const tcGlrTables %s = {" % name)
    w("    %d,  // terminals" % nterm)
    w("    %d,  // symbols" % len(t["symbols"]))
    w("    %d,  // states" % t["nstates"])
    w("    %d,  // rules" % len(t["rules"]))
    w("    %d,  // final state" % t["final"])
    w("    %d,  // error symbol" % next(i for i, (n, _) in enumerate(g.tokens) if n == "error"))
    w("    %d,  // undefined symbol" % undefined)
    w("    %d,  // largest token code" % max_code)
    w("    kTokenSymbols,")
    w("    kSymbolNames,")
    w("    kAccessingSymbols,")
    w("    kActionIndex,")
    w("    kActionSymbols,")
    w("    kActionValues,")
    w("    kActionConflicts,")
    w("    kConflictRules,")
    w("    kDefaultRules,")
    w("    kGotoIndex,")
    w("    kGotoStates,")
    w("    kGotoTargets,")
    w("    kRuleLhs,")
    w("    kRuleLengths,")
    w("    kRuleRhsIndex,")
    w("    kRuleRhs,")
    w("    RunAction,")
    w("};")
    return "\n".join(out) + "\n"


def check_conflicts(path, pinned, found):
    """Fails unless the shift/reduce conflicts are exactly those the grammar pins."""
    lines = ["%s: unexpected conflict in state %d on %s" % (path, s, tok)
             for s, tok in found if (s, tok) not in pinned]
    lines += ["%s: no conflict in state %d on %s any more" % (path, s, tok)
              for s, tok in pinned if (s, tok) not in found]
    if lines:
        raise SystemExit("\n".join(lines))


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    path = sys.argv[1]
    with open(path, encoding="utf-8") as f:
        g = parse(f.read())
    t = build(g)
    if t["sr"] != g.expect or t["rr"] != 0:
        raise SystemExit("%s: %d shift/reduce and %d reduce/reduce conflicts, expected %d and 0"
                         % (path, t["sr"], t["rr"], g.expect))
    check_conflicts(path, g.conflicts, t["sr_at"])
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    text = emit(g, t, os.path.relpath(os.path.abspath(path), root))
    if len(sys.argv) > 2:
        with open(sys.argv[2], "w", encoding="utf-8") as f:
            f.write(text)
    else:
        sys.stdout.write(text)
    sys.stderr.write("%s: %d rules, %d nonterminals, %d states, %d shift/reduce conflicts\n"
                     % (path, len(t["rules"]) - 1, len(t["nonterminals"]), t["nstates"], t["sr"]))


if __name__ == "__main__":
    main()
