// The code of the tags: ZkASSIGN, ZkREFERENCE, the array blocks and
// ZkLOCALIZED-TOKEN. One small source per tag and per error path worth
// having, with the exact assembly text.
#include "TagCodeTestSupport.h"

namespace {

// Paths are split at compile time. In l.a:b[3]:c each ':' member becomes a pushed string and memb,
// and the literal [3] becomes pushi 3 with elem, while an INDEX attribute is pushed as the string
// constant "3". The prefix picks the store: none gives popnc with the name as a string, g. gives
// popg on a .global, s. gives pops on a .system, and db.d.f gives popdc with the strings "db" and
// "f". A NAME given as an expression pushes VALUE before the lineno, then builds the name with cat
// and stores through popn.
TEST_F(TagCode, Assignment) {
    // Strings count from s_1 and locals from l_0, in the order they are first met. A constant used
    // twice, such as "v" in the scope case, is declared once. ZkREFERENCE stores with poprl and
    // asks for .version 1.5, but COPY turns it into a plain popl with no version, and an element
    // reference ends in refer. In the array blocks each ZkDIMENSION adds a pushc and elem and each
    // ZkMEMBER a pushc and memb, in tag order, before the closing store or refer.
    const TagCase cases[] = {
        {"assign local",
         R"~(<ZkASSIGN NAME="l.x" VALUE="5">)~",
         {},
         R"~(.local l_0 "x"
.string s_1 "5"
  lineno 1
  pushc s_1
  popl l_0)~",
         ""},
        {"assign index",
         R"~(<ZkASSIGN NAME="l.a" VALUE="v" INDEX="3">)~",
         {},
         R"~(.local l_0 "a"
.string s_1 "v"
.string s_2 "3"
  lineno 1
  pushc s_1
  pushl l_0
  pushc s_2
  elem
  store)~",
         ""},
        {"assign path",
         R"~(<ZkASSIGN NAME="l.a:b[3]:c" VALUE="v">)~",
         {},
         R"~(.local l_0 "a"
.string s_1 "v"
  lineno 1
  pushc s_1
  pushl l_0
.string s_2 "b"
  pushc s_2
  memb
  pushi 3
  elem
.string s_3 "c"
  pushc s_3
  memb
  store)~",
         ""},
        {"assign scopes",
         R"~(<ZkASSIGN NAME="x" VALUE="v"><ZkASSIGN NAME="g.y" VALUE="v"><ZkASSIGN NAME="s.z" VALUE="v"><ZkASSIGN NAME="db.d.f" VALUE="v">)~",
         {},
         R"~(.string s_1 "x"
.string s_2 "v"
  lineno 1
  pushc s_2
  popnc s_1
.global l_0 "y"
  pushc s_2
  popg l_0
.system sys_0 "z"
  pushc s_2
  pops sys_0
.string s_3 "f"
.string s_4 "db"
  pushc s_2
  popdc s_4, s_3)~",
         ""},
        {"assign member",
         R"~(<ZkASSIGN NAME="l.a" VALUE="{1}" MEMBER="m">)~",
         {},
         R"~(.local l_0 "a"
  lineno 1
  pushi 1
  pushl l_0
.string s_1 "m"
  pushc s_1
  memb
  store)~",
         ""},
        {"assign name expression",
         R"~(<ZkASSIGN NAME="{'n' $ 'm'}" VALUE="v">)~",
         {},
         R"~(.string s_1 "n"
.string s_2 "m"
.string s_3 "v"
  pushc s_3
  lineno 1
  pushc s_1
  pushc s_2
  cat
  popn)~",
         ""},
        {"assign bad path index",
         R"~(<ZkASSIGN NAME="l.a[x1]" VALUE="v">)~",
         {},
         R"~(.local l_0 "a"
.string s_1 "v"
  lineno 1
  pushc s_1
  pushl l_0
  store)~",
         R"~(:1: CE_118: Array index is not a positive integer
)~"},
        {"assign negative path index",
         R"~(<ZkASSIGN NAME="l.a[-1]" VALUE="v">)~",
         {},
         R"~(.local l_0 "a"
.string s_1 "v"
  lineno 1
  pushc s_1
  pushl l_0
  store)~",
         R"~(:1: CE_118: Array index is not a positive integer
)~"},
        {"assign missing",
         R"~(<ZkASSIGN>)~",
         {},
         "",
         R"~(:1: CE_187: ZkASSIGN requires the VALUE attribute
:1: CE_187: ZkASSIGN requires the NAME attribute
)~"},
        {"reference",
         R"~(<ZkREFERENCE VARIABLE="l.s" NAME="l.d">)~",
         {},
         R"~(.local l_0 "d"
.local l_1 "s"
  lineno 1
  pushl l_1
  poprl l_0
.version 1.5)~",
         ""},
        {"reference copy",
         R"~(<ZkREFERENCE VARIABLE="l.s" NAME="l.d" COPY>)~",
         {},
         R"~(.local l_0 "d"
.local l_1 "s"
  lineno 1
  pushl l_1
  popl l_0)~",
         ""},
        {"reference system",
         R"~(<ZkREFERENCE VARIABLE="l.s" NAME="s.d">)~",
         {},
         R"~(.system sys_0 "d")~",
         R"~(:1: CE_192: System and database variables cannot be made into references
)~"},
        {"reference element",
         R"~(<ZkREFERENCE VARIABLE="l.s:m" NAME="l.d" INDEX="2">)~",
         {},
         R"~(.local l_0 "d"
.string s_1 "2"
.local l_1 "s"
  lineno 1
  pushl l_1
.string s_2 "m"
  pushc s_2
  memb
  pushl l_0
  pushc s_1
  elem
  refer
.version 1.5)~",
         ""},
        {"localized token",
         R"~(<ZkLOCALIZED-TOKEN NAME="t" VALUE="v">)~",
         {},
         R"~(.string s_1 "t"
.string s_2 "v"
  lineno 1
  pushc s_2
  poplvnc s_1)~",
         ""},
        {"assign array",
         R"~(<ZkASSIGNARRAY VALUE="v" NAME="l.a"><ZkDIMENSION INDEX="1"><ZkDIMENSION INDEX="2"><ZkMEMBER NAME="b"></ZkASSIGNARRAY>)~",
         {},
         R"~(.string s_1 "v"
.local l_0 "a"
.string s_2 "1"
.string s_3 "2"
  lineno 1
  pushc s_1
  pushl l_0
  pushc s_2
  elem
  pushc s_3
  elem
.string s_4 "b"
  pushc s_4
  memb
  store)~",
         ""},
        {"reference array",
         R"~(<ZkREFERENCEARRAY VARIABLE="l.s" NAME="l.t"><ZkDIMENSION INDEX="3"></ZkREFERENCEARRAY>)~",
         {},
         R"~(.local l_0 "t"
.string s_1 "3"
.local l_1 "s"
  lineno 1
  pushl l_1
  pushc s_1
  elem
  pushl l_0
  refer
.version 1.5)~",
         ""},
        {"array wrong close",
         R"~(<ZkREFERENCEARRAY VARIABLE="l.s" NAME="l.t"></ZkASSIGNARRAY></ZkREFERENCEARRAY>)~",
         {},
         R"~(.local l_0 "t"
.local l_1 "s"
  lineno 1
  pushl l_1
  pushl l_0
  refer
.version 1.5)~",
         R"~(:1: CE_220: Found </ZkASSIGNARRAY> while expecting </ZkREFERENCEARRAY>
)~"},
        {"array foreign tag",
         R"~(<ZkASSIGNARRAY VALUE="v" NAME="l.a"><ZkIF EXPR="1"></ZkIF></ZkASSIGNARRAY>)~",
         {},
         R"~(.string s_1 "v"
.local l_0 "a"
.string s_2 "1"
  lineno 1
  pushc s_2
  pushi 0
  ne
  jmp_eq L_start_1
L_start_1:
L_end_1:
  pushc s_2
  pushl l_0
  store)~",
         R"~(:1: CE_211: This tag is not allowed in ZkASSIGNARRAY and ZkREFERENCEARRAY blocks
)~"},
        {"array nested",
         R"~(<ZkASSIGNARRAY VALUE="v" NAME="l.a"><ZkASSIGNARRAY VALUE="w" NAME="l.b"></ZkASSIGNARRAY>)~",
         {},
         R"~(.string s_1 "v"
.local l_0 "a"
.string s_2 "w"
.local l_1 "b"
  lineno 1
  pushc s_2
  pushl l_1
  store)~",
         R"~(:1: CE_120: Nested ZkASSIGNARRAY blocks are not allowed
)~"},
        {"array stray close",
         R"~(</ZkASSIGNARRAY></ZkREFERENCEARRAY>)~",
         {},
         "",
         R"~(:1: CE_119: Found </ZkASSIGNARRAY> without matching <ZkASSIGNARRAY>
:1: CE_119: Found </ZkREFERENCEARRAY> without matching <ZkREFERENCEARRAY>
)~"},
        {"dimension outside",
         R"~(<ZkDIMENSION INDEX="1"><ZkMEMBER NAME="m">)~",
         {},
         "",
         R"~(:1: CE_146: ZkDIMENSION found outside of <ZkASSIGNARRAY> or <ZkREFERENCEARRAY> block
:1: CE_146: ZkMEMBER found outside of <ZkASSIGNARRAY> or <ZkREFERENCEARRAY> block
)~"},
    };
    // Errors do not stop code generation. A bad or negative path index such as [x1] or [-1] is
    // reported as CE_118 and dropped, while the store still goes out. A wrong closing tag
    // (CE_220), a foreign ZkIF (CE_211) and a nested array block (CE_120) still leave code after
    // the message, and the nested case keeps only the inner block's store. Missing attributes are
    // each reported, VALUE before NAME, with no code. A system target for ZkREFERENCE keeps only
    // its declaration.
    Check(cases);
}

}  // namespace
