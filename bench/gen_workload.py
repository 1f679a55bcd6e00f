#!/usr/bin/env python3
"""Writes one generated program twice, as tag-language source (<out>.zk) and as Lua (<out>.lua),
for the compiler pipeline benchmark: the same functions, assignments, conditions, loops, calls,
arrays and literal text in both, so that zkc1 + zkasm and luac5.4 compile the same program.

Usage: gen_workload.py --size 10M --out w10 [--seed N]
The .zk file has at least the given size (K and M suffixes: KiB and MiB). Output is
deterministic for a seed.
"""
import argparse
import random

WORDS = ("order customer invoice basket shipping total amount price tax discount label title "
         "header footer item count index value name address city street number summary").split()


def parse_size(text):
    scale = {"K": 1 << 10, "M": 1 << 20}.get(text[-1:].upper(), 1)
    return int(text[:-1] if scale > 1 else text) * scale


class Writer:
    """Builds one function in both languages side by side."""

    def __init__(self, rng, index, callees):
        self.rng = rng
        self.name = "f%d_%s" % (index, rng.choice(WORDS))
        self.callees = callees
        self.zk = []
        self.lua = []
        self.locals = ["a", "b"]

    def number(self):
        return str(self.rng.randint(0, 999))

    def operand(self):
        choice = self.rng.random()
        if choice < 0.5:
            name = self.rng.choice(self.locals)
            return "l." + name, name
        number = self.number()
        return number, number

    def arithmetic(self):
        zk, lua = self.operand()
        for _ in range(self.rng.randint(1, 4)):
            op = self.rng.choice(["+", "-", "*", "MOD"])
            right_zk, right_lua = self.operand()
            zk = "(%s %s %s)" % (zk, op, right_zk)
            lua = "(%s %s %s)" % (lua, "%" if op == "MOD" else op, right_lua)
        return zk, lua

    def text(self):
        return " ".join(self.rng.choice(WORDS) for _ in range(self.rng.randint(2, 8)))

    def condition(self):
        left_zk, left_lua = self.operand()
        right = self.number()
        op_zk, op_lua = self.rng.choice([("LT", "<"), ("GT", ">"), ("EQ", "=="), ("GE", ">=")])
        return "%s %s %s" % (left_zk, op_zk, right), "%s %s %s" % (left_lua, op_lua, right)

    def assign(self, indent):
        name = "v%d" % len(self.locals)
        zk, lua = self.arithmetic()
        self.zk.append('%s<ZkASSIGN NAME = "l.%s" VALUE = "{ %s }">' % (indent, name, zk))
        self.lua.append("%slocal %s = %s" % (indent, name, lua))
        self.locals.append(name)

    def concat(self, indent):
        name = self.rng.choice(self.locals)
        words = self.text()
        self.zk.append('%s<ZkASSIGN NAME = "l.s" VALUE = "{ l.s $ \'%s \' $ l.%s }">'
                       % (indent, words, name))
        self.lua.append('%ss = s .. "%s " .. %s' % (indent, words, name))

    def output(self, indent):
        words = self.text()
        name = self.rng.choice(self.locals)
        self.zk.append('%s<p>%s <ZkEVAL EXPR = "{ l.%s }"></p>' % (indent, words, name))
        self.lua.append('%sio.write("<p>%s ", %s, "</p>\\n")' % (indent, words, name))

    def call(self, indent):
        if not self.callees:
            return self.assign(indent)
        callee = self.rng.choice(self.callees)
        x_zk, x_lua = self.operand()
        y_zk, y_lua = self.operand()
        self.zk.append('%s<ZkASSIGN NAME = "l.r" VALUE = "{ %s(%s, %s) }">'
                       % (indent, callee, x_zk, y_zk))
        self.lua.append("%sr = %s(%s, %s)" % (indent, callee, x_lua, y_lua))

    def branch(self, indent):
        cond_zk, cond_lua = self.condition()
        self.zk.append('%s<ZkIF EXPR = "{ %s }">' % (indent, cond_zk))
        self.lua.append("%sif %s then" % (indent, cond_lua))
        self.statements(indent + "  ", 2)
        cond_zk, cond_lua = self.condition()
        self.zk.append('%s<ZkELSEIF EXPR = "{ %s }">' % (indent, cond_zk))
        self.lua.append("%selseif %s then" % (indent, cond_lua))
        self.statements(indent + "  ", 1)
        self.zk.append("%s<ZkELSE>" % indent)
        self.lua.append("%selse" % indent)
        self.statements(indent + "  ", 1)
        self.zk.append("%s</ZkIF>" % indent)
        self.lua.append("%send" % indent)

    def loop(self, indent):
        last = self.rng.randint(2, 9)
        self.zk.append('%s<ZkFOR INDEX = "l.i" FIRST = "1" LAST = "%d">' % (indent, last))
        self.lua.append("%sfor i = 1, %d do" % (indent, last))
        factor = self.number()
        self.zk.append('%s  <ZkASSIGN NAME = "l.t" INDEX = "{ l.i }" VALUE = "{ l.i * %s }">'
                       % (indent, factor))
        self.lua.append("%s  t[i] = i * %s" % (indent, factor))
        self.statements(indent + "  ", 1)
        self.zk.append("%s</ZkFOR>" % indent)
        self.lua.append("%send" % indent)

    def statements(self, indent, count):
        simple = [self.assign, self.concat, self.output, self.call]
        for _ in range(count):
            self.rng.choice(simple)(indent)

    def build(self):
        self.zk.append('<ZkFUNCTION NAME = "%s" PARAMETERS = "a, b">' % self.name)
        self.lua.append("function %s(a, b)" % self.name)
        self.zk.append('  <ZkASSIGN NAME = "l.s" VALUE = "">')
        self.lua.append('  local s, r, t = "", 0, {}')
        for _ in range(self.rng.randint(3, 6)):
            self.block("  ")
        result_zk, result_lua = self.arithmetic()
        self.zk.append('  <ZkFUNCTIONRETURN VALUE = "{ %s }">' % result_zk)
        self.lua.append("  return %s" % result_lua)
        self.zk.append("</ZkFUNCTION>")
        self.lua.append("end")
        return "\n".join(self.zk) + "\n", "\n".join(self.lua) + "\n"

    def block(self, indent):
        kind = self.rng.random()
        if kind < 0.25:
            self.branch(indent)
        elif kind < 0.4:
            self.loop(indent)
        else:
            self.statements(indent, 2)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--seed", type=int, default=1)
    options = parser.parse_args()
    target = parse_size(options.size)
    rng = random.Random(options.seed)
    written = 0
    names = []
    with open(options.out + ".zk", "w") as zk, open(options.out + ".lua", "w") as lua:
        while written < target:
            # Calls go to functions already written, a few at most, so that every call has a
            # callee in both languages.
            writer = Writer(rng, len(names), names[-8:])
            zk_text, lua_text = writer.build()
            zk.write(zk_text)
            lua.write(lua_text)
            written += len(zk_text)
            names.append(writer.name)
        # The page itself: call the last functions and write their results.
        for name in names[-4:]:
            zk.write('<ZkEVAL EXPR = "{ %s(1, 2) }">\n' % name)
            lua.write("io.write(%s(1, 2))\n" % name)
    print("%s.zk: %d bytes, %d functions" % (options.out, written, len(names)))


if __name__ == "__main__":
    main()
