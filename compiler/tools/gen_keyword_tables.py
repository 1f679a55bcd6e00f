#!/usr/bin/env python3
"""Writes compiler/KeywordTables.cpp: the tag, attribute and operator tables of
the compiler with their perfect-hash displacement maps.

A name is found by hashing its lowercased bytes with lookup2 (initial value
256) and reading row = map[h >> shift] ^ ((h >> low_shift) & mask); the row
then holds the name, and the lookup compares it byte for byte.  This script
chooses the row order and the displacement bytes so that every name lands on
its own row.  The low bits are taken from bit 0 of the hash when that separates
every name; the tag names need bit 6, because "zkreindex" and "zkdimension"
agree in the top seven and the low six bits of their hashes.

Usage: gen_keyword_tables.py [output-file]   (default: stdout)
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../scripts"))
from perfect_hash import lookup2, place, write_text  # noqa: E402

SEED = 256

# Tag names: (id, name, required, optional); None marks a tag without attributes.
TAGS = [
    (0, "zkif", 1, 0), (1, "zkelse", 0, 0), (2, "zkimport", 3, 2), (3, "zkimportstop", None, None),
    (4, "zkexport", 3, 0), (5, "zkassign", 2, 2), (6, "zkeval", 1, 0), (7, "zkhide", 1, 0),
    (8, "zkpop", 4, 0), (9, "zkpopstop", None, None), (10, "zkpopdelete", None, None),
    (11, "zksmtp", 3, 6), (12, "zkwhile", 1, 0), (13, "zkwhilestop", None, None),
    (14, "zkcall", 2, 18), (15, "zkcallstop", None, None), (16, "zkfunction", 1, 4),
    (17, "zkfuncreturn", 0, 1), (17, "zkfunctionreturn", 0, 1), (18, "zkelseif", 1, 0),
    (19, "zkcommerce", 1, 2), (20, "zkcommercestop", None, None), (21, "zkcomment", None, None),
    (22, "zkdo", 1, 2), (23, "zklockfile", 1, 0), (24, "zklocalized", 0, 7),
    (25, "zklocalized-token", 2, 0), (26, "zklocalized-text", None, None), (27, "zkexit", None, None),
    (28, "zkopen", 2, 5), (29, "zkclose", 0, 1), (30, "zkskip", 0, 3), (31, "zkgo", 0, 3),
    (32, "zkprimary", 0, 3), (33, "zkfind", 0, 4), (34, "zksetindex", 0, 3), (35, "zkupdate", 0, 2),
    (36, "zkdelete", 0, 2), (37, "zkundelete", 0, 2), (38, "zkadd", 0, 2), (39, "zkmakeindex", 0, 5),
    (40, "zkpack", 0, 1), (41, "zkreindex", 0, 1), (42, "zkcreate", 3, 1),
    (43, "zkrevealstructure", 0, 4), (44, "zkopenview", 0, 4), (45, "zkcloseview", 0, 2),
    (46, "zkquery", 0, 3), (47, "zkfilter", 0, 4), (48, "zirk", 0, 6), (49, "zkassignarray", 2, 2),
    (50, "zkdimension", None, None), (51, "zkmember", None, None), (52, "zkcommit", 0, 1),
    (53, "zkrollback", 0, 1), (54, "zkinclude", 1, 0), (55, "zktransact", 0, 1),
    (56, "zkreference", 2, 3), (57, "zkreferencearray", 2, 3), (58, "zkdbcommand", 2, 1),
    (59, "zkcapture", 1, 1), (60, "zkifdef", 1, 0), (61, "zkifndef", 1, 0),
    (62, "expression", None, None), (63, "zkimportcontinue", None, None),
    (64, "zkpopcontinue", None, None), (65, "zkwhilecontinue", None, None),
    (66, "zkcallcontinue", None, None), (67, "zkcommercecontinue", None, None),
    (68, "zkforeach", 2, 5), (69, "zkforeachstop", None, None), (70, "zkforeachcontinue", None, None),
    (71, "zkfor", 3, 3), (72, "zkforstop", None, None), (73, "zkforcontinue", None, None),
    (74, "zkassembly", None, None), (75, "zkasynchronous", 0, 1), (75, "zkasync", 0, 1),
]

# Attribute names: (id, name).
ATTRIBUTES = [
    (0, "expression"), (0, "expr"), (1, "name"), (2, "value"), (3, "parameters"), (4, "file"),
    (5, "delimiter"), (6, "fields"), (7, "action"), (8, "cc"), (9, "directory"), (10, "files"),
    (11, "filter"), (12, "from"), (13, "id"), (14, "language"), (15, "login"), (16, "mailhost"),
    (17, "metamethod"), (17, "method"), (18, "order"), (19, "password"), (20, "subject"),
    (21, "member"), (21, "to"), (22, "index"), (22, "user"), (22, "username"), (23, "database"),
    (24, "type"), (25, "view"), (26, "rows"), (27, "row"), (28, "standardoutputlevel"),
    (29, "erroroutputlevel"), (31, "errormessage_prefix"), (31, "errormessage"),
    (32, "errormessage_suffix"), (33, "indexes"), (34, "interpret"), (35, "variable"),
    (36, "exact"), (37, "indexfile"), (38, "flags"), (39, "query"), (40, "filter_type"),
    (41, "expression_type"), (41, "expr_type"), (42, "content-type"), (43, "certfile"),
    (44, "certtype"), (45, "headers"), (46, "copy"), (47, "command"), (48, "parameter"),
    (49, "timeout"), (50, "ident"), (51, "iterator"), (52, "array"), (53, "first"), (54, "next"),
    (55, "last"), (56, "count"), (57, "certpass"), (68, "disable-logging"), (69, "port"),
    (70, "certvalue"), (71, "pin-algorithm"), (72, "pin-digest"), (73, "access"), (74, "isolation"),
]

# Operators: (id, name, precedence, arity, operand class).
OPERATORS = [
    (0, "mod", 6, 2, 1), (1, "bitsr", 4, 2, 1), (2, "fmt", 6, 2, 2), (3, "]", 2, 1, 0),
    (4, "eq", 3, 2, 3), (5, "+", 4, 2, 1), (6, "-", 4, 2, 1), (7, "/", 5, 2, 1),
    (8, "ne", 3, 2, 3), (9, ",", 1, 0, 0), (10, "--", 8, 1, 1), (11, "ge", 3, 2, 3),
    (12, "lt", 3, 2, 3), (13, "gt", 3, 2, 3), (14, "$", 4, 2, 2), (15, "pow", 6, 2, 1),
    (16, "bitxor", 4, 2, 1), (17, "or", 2, 2, 3), (18, "*", 5, 2, 1), (19, "and", 2, 2, 3),
    (20, "bitoc", 4, 1, 1), (21, "in", 3, 2, 2), (22, "[", 8, 1, 0), (23, "substr", 6, 2, 2),
    (24, "crypt", 6, 2, 2), (25, "ecin", 3, 2, 2), (26, "bitsl", 4, 2, 1), (27, "le", 3, 2, 3),
    (28, "round", 6, 2, 1), (29, "++", 8, 1, 1), (30, "not", 7, 1, 3), (31, "isnull", 7, 1, 3),
    (32, "cin", 3, 2, 2), (33, "bitand", 4, 2, 1), (34, "ein", 3, 2, 2), (35, "call", 0, 0, 0),
    (36, "bitor", 4, 2, 1), (37, ":", 8, 1, 0),
]

def group(names, shift, low_shift, mask):
    buckets = {}
    for index, name in enumerate(names):
        h = lookup2(name.encode(), SEED)
        buckets.setdefault(h >> shift, []).append(((h >> low_shift) & mask, index))
    return buckets


def build_map(names, buckets_bits, mask):
    """Returns (low_shift, map, rows): map is the displacement byte of each
    bucket, rows[i] the index into names stored at row i."""
    shift = 32 - buckets_bits
    count = len(names)
    for low_shift in range(0, shift):
        buckets = group(names, shift, low_shift, mask)
        if all(len(set(low for low, _ in keys)) == len(keys) for keys in buckets.values()):
            break
    else:
        raise SystemExit("no choice of low bits separates the names")
    # Empty buckets keep 0xFF, which points past the table.
    placed = place(buckets, count, 1 << buckets_bits)
    if placed is None:
        raise SystemExit("no displacement places every name")
    displacement, rows = placed
    return low_shift, displacement, rows


def c_string(name):
    return '"' + name.replace("\\", "\\\\").replace('"', '\\"') + '"'


def format_map(values):
    lines = []
    for i in range(0, len(values), 16):
        lines.append("    " + ", ".join("%3d" % v for v in values[i:i + 16]) + ",")
    return "\n".join(lines)


def main():
    out = []
    out.append("// Generated by compiler/tools/gen_keyword_tables.py; do not edit.")
    out.append("// Tag, attribute and operator names of the compiler with the displacement")
    out.append("// maps of their perfect hash (lookup2, initial value 256).")
    out.append("")
    out.append('#include "compiler/KeywordTables.h"')
    out.append("")

    tag_names = [t[1] for t in TAGS]
    tag_low, tag_map, tag_rows = build_map(tag_names, 7, 63)
    out.append("const KeywordRow kTagRows[kTagRowCount] = {")
    for r in tag_rows:
        tid, name, req, opt = TAGS[r]
        kind = 2 if req is not None else 0
        req = -1 if req is None else req
        opt = -1 if opt is None else opt
        out.append("    {%d, %d, %d, %d, %d, %s}," % (tid, kind, req, opt, len(name), c_string(name)))
    out.append("};")
    out.append("")
    out.append("const KeywordTableShape kTagShape = {25, %d, 63, kTagRowCount};" % tag_low)
    out.append("const unsigned char kTagMap[128] = {")
    out.append(format_map(tag_map))
    out.append("};")
    out.append("")

    attr_names = [a[1] for a in ATTRIBUTES]
    attr_low, attr_map, attr_rows = build_map(attr_names, 7, 63)
    out.append("const KeywordRow kAttributeRows[kAttributeRowCount] = {")
    for r in attr_rows:
        aid, name = ATTRIBUTES[r]
        out.append("    {%d, 0, -1, -1, %d, %s}," % (aid, len(name), c_string(name)))
    out.append("};")
    out.append("")
    out.append("const KeywordTableShape kAttributeShape = {25, %d, 63, kAttributeRowCount};" % attr_low)
    out.append("const unsigned char kAttributeMap[128] = {")
    out.append(format_map(attr_map))
    out.append("};")
    out.append("")

    op_names = [o[1] for o in OPERATORS]
    op_low, op_map, op_rows = build_map(op_names, 6, 31)
    out.append("const OperatorRow kOperatorRows[kOperatorRowCount] = {")
    for r in op_rows:
        oid, name, prec, arity, cls = OPERATORS[r]
        out.append("    {%d, 3, %d, %d, %d, %d, %s}," % (oid, prec, arity, cls, len(name), c_string(name)))
    out.append("};")
    out.append("")
    out.append("const KeywordTableShape kOperatorShape = {26, %d, 31, kOperatorRowCount};" % op_low)
    out.append("const unsigned char kOperatorMap[64] = {")
    out.append(format_map(op_map))
    out.append("};")
    write_text("\n".join(out) + "\n", sys.argv)


if __name__ == "__main__":
    main()
