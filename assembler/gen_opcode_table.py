#!/usr/bin/env python3
"""Generates OpcodeTable.cpp (the opcode rows in perfect-hash order and the
256-byte displacement table of OpcodeLookup) and Opcode.h (the codes by name).

Row = D[h >> 24] ^ (h & 0x7F) where h is lookup2 of the mnemonic with initial
value 254. The script searches one displacement per top byte so that every
mnemonic lands on a row of its own, rows 0..148 all used.

Usage (from this folder):
  ./gen_opcode_table.py table | clang-format --assume-filename=x.cpp > OpcodeTable.cpp
  ./gen_opcode_table.py codes | clang-format --assume-filename=x.h > Opcode.h
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../scripts"))
from perfect_hash import lookup2, place, write_text  # noqa: E402

# (mnemonic, code, first kind, second kind); kinds: 0 integer, 1 float,
# 2 string, 3 system, 4 global, 5 local, 7 label, 8 function, -1 none.
I, F, S, Y, G, L, B, N = 0, 1, 2, 3, 4, 5, 7, 8
OPCODES = [
    # no operands
    ("noop", 0x0000), ("pushd", 0x0007), ("pushn", 0x0009), ("pop", 0x000B),
    ("popd", 0x000F), ("popn", 0x0011), ("spush", 0x0013), ("spop", 0x0014),
    ("out", 0x0015), ("add", 0x0016), ("sub", 0x0017), ("cat", 0x0018),
    ("bitand", 0x0019), ("bitor", 0x001A), ("bitxor", 0x001B), ("bitoc", 0x001C),
    ("bitsl", 0x001D), ("bitsr", 0x001E), ("div", 0x001F), ("mul", 0x0020),
    ("mod", 0x0021), ("rounds", 0x0022), ("crypt", 0x0023), ("pow", 0x0024),
    ("roundf", 0x0025), ("cmp", 0x002C), ("and", 0x002D), ("or", 0x002E),
    ("in", 0x002F), ("cin", 0x0030), ("ein", 0x0031), ("ecin", 0x0032),
    ("eq", 0x0033), ("ne", 0x0034), ("ge", 0x0035), ("le", 0x0036),
    ("lt", 0x0037), ("gt", 0x0038), ("not", 0x0039), ("dup", 0x003A),
    ("ret", 0x003B), ("retn", 0x003C), ("elem", 0x003E), ("elem_ro", 0x003F),
    ("memb", 0x0040), ("memb_ro", 0x0041), ("store", 0x0042), ("exit", 0x0043),
    ("do_file", 0x0045), ("do_function", 0x0046), ("hide", 0x0047),
    ("lockfile", 0x0048), ("lockfile_end", 0x0049), ("out_comp", 0x0051),
    ("errmsg", 0x0052), ("poprn", 0x0055), ("refer", 0x0057), ("capture", 0x0058),
    ("capture_end", 0x0059), ("isnull", 0x005A), ("swap", 0x005B),
    # block operations without operands
    ("export", 0x0105), ("pop3_delete", 0x0108), ("smtp_end", 0x010B),
    ("async_end", 0x0116),
    # database operations
    ("dbopen", 0x0200), ("dbclose", 0x0201), ("dbskip", 0x0202), ("dbgo", 0x0203),
    ("dbadd", 0x0204), ("dbupdate", 0x0205), ("dbdelete", 0x0206),
    ("dbundelete", 0x0207), ("dbprimary", 0x0208), ("dbfind", 0x0209),
    ("dbsetindex", 0x020A), ("dbmakeindex", 0x020B), ("dbpack", 0x020C),
    ("dbreindex", 0x020D), ("dbcreate", 0x020E), ("dbreveal", 0x020F),
    ("dbopenview", 0x0210), ("dbcloseview", 0x0211), ("dbquery", 0x0212),
    ("dbfilter", 0x0213), ("dbrevealdb", 0x0214), ("dbrevealagg", 0x0215),
    ("dbopenf", 0x0216), ("dbcommit", 0x0217), ("dbrollback", 0x0218),
    ("dbtransact", 0x0219), ("dbcommand", 0x021A),
    # one 32-bit operand
    ("pushc", 0x4001, S), ("pushi", 0x4002, I), ("pushs", 0x4004, Y),
    ("pushg", 0x4005, G), ("pushl", 0x4006, L), ("pushnc", 0x400A, S),
    ("pops", 0x400C, Y), ("popg", 0x400D, G), ("popl", 0x400E, L),
    ("popnc", 0x4012, S), ("jmp", 0x4025, B), ("jmp_eq", 0x4026, B),
    ("jmp_lt", 0x4027, B), ("jmp_gt", 0x4028, B), ("jmp_le", 0x4029, B),
    ("jmp_ge", 0x402A, B), ("jmp_ne", 0x402B, B), ("call", 0x403D, N),
    ("lineno", 0x4044, I), ("sourcefile", 0x404A, S), ("erroutput", 0x404C, I),
    ("poplvnc", 0x404D, S), ("localize", 0x404E, S), ("localizev", 0x404F, S),
    ("stdoutput", 0x4050, I), ("poprg", 0x4053, G), ("poprl", 0x4054, L),
    ("poprnc", 0x4056, S),
    # block operations with a label operand
    ("import", 0x4101, B), ("importf", 0x4102, B), ("import_loop", 0x4103, B),
    ("import_stop", 0x4104, B), ("pop3", 0x4106, B), ("pop3_loop", 0x4107, B),
    ("pop3_stop", 0x4109, B), ("smtp", 0x410A, B), ("http", 0x410C, B),
    ("http_loop", 0x410D, B), ("http_stop", 0x410E, B), ("commerce", 0x410F, B),
    ("commerce_loop", 0x4110, B), ("commerce_stop", 0x4111, B),
    ("http_cf", 0x4112, B), ("async", 0x4115, B),
    # two 32-bit operands
    ("pushdc", 0x5008, S, S), ("popdc", 0x5010, S, S), ("tagerror", 0x504B, I, I),
    ("swapn", 0x505C, I, I),
    ("httpn", 0x5113, B, I), ("smtpn", 0x5114, B, I), ("asyncn", 0x5117, B, I),
    ("cmpgg", 0x5301, G, G), ("cmpgi", 0x5302, G, I), ("incg", 0x5303, G, I),
    ("modgg", 0x5304, G, G), ("storegi", 0x5305, G, I),
    # one float operand
    ("pushf", 0x8003, F),
]

ROWS = 149
def build():
    assert len(OPCODES) == ROWS
    groups = {}
    for op in OPCODES:
        h = lookup2(op[0].encode(), 254)
        groups.setdefault(h >> 24, []).append((h & 0x7F, op))
    # Ties between groups of one size go in the order their first mnemonic comes in OPCODES.
    order = sorted(groups, key=lambda t: -len(groups[t]))
    placed = place(groups, ROWS, 256, order=order)
    if placed is None:
        sys.exit("no displacement places every mnemonic")
    return placed


def constant_name(mnemonic):
    return "kOp" + "".join(part.capitalize() for part in mnemonic.split("_"))


def write_table(out):
    disp, rows = build()
    out.write("// Generated by gen_opcode_table.py; do not edit by hand.\n")
    out.write("// The opcode rows in perfect-hash order, the displacement table that\n")
    out.write("// OpcodeLookup reduces a mnemonic's hash with, and the rows by code.\n")
    out.write('#include "assembler/OpcodeTable.h"\n\n')
    out.write("const OpcodeInfo kOpcodeTable[kOpcodeCount] = {\n")
    for op in rows:
        name, code = op[0], op[1]
        kinds = list(op[2:]) + [-1, -1]
        count = len(op) - 2
        out.write('    {0x%04X, %d, %d, %d, %d, "%s"},\n'
                  % (code, count, kinds[0], kinds[1], len(name), name))
    out.write("};\n\n")
    out.write("const unsigned char kOpcodeDisplacement[256] = {\n")
    for i in range(0, 256, 16):
        out.write("    " + ", ".join("0x%02X" % d for d in disp[i:i + 16]) + ",\n")
    out.write("};\n\n")
    by_code = sorted(range(ROWS), key=lambda r: rows[r][1])
    out.write("const unsigned char kOpcodeRowsByCode[kOpcodeCount] = {\n")
    for i in range(0, ROWS, 16):
        out.write("    " + ", ".join("%d" % r for r in by_code[i:i + 16]) + ",\n")
    out.write("};\n")


def write_codes(out):
    out.write("// Generated by gen_opcode_table.py; do not edit by hand.\n")
    out.write("// The operation codes by name, for code that emits binary instructions.\n")
    out.write("#pragma once\n\n#include <cstdint>\n\n")
    out.write("enum Opcode : uint16_t {\n")
    for op in OPCODES:
        out.write("  %s = 0x%04X,\n" % (constant_name(op[0]), op[1]))
    out.write("};\n")


def main():
    what = sys.argv[1] if len(sys.argv) > 1 else ""
    if what == "table":
        write_table(sys.stdout)
    elif what == "codes":
        write_codes(sys.stdout)
    else:
        sys.exit("usage: gen_opcode_table.py table|codes")


if __name__ == "__main__":
    main()
