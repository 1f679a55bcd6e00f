// The code of the tags: Conditions, loops, functions and their nesting
// diagnostics. One small source per tag and per error path worth having, with
// the exact assembly text.
#include "TagCodeTestSupport.h"

namespace {

// Runs the conditions, loops and function declarations through the TagCode fixture. Each case
// compiles on its own, so labels such as L_start_1, string constants from s_1 and the scratch
// locals start again in every expected text. A new case must be written with that numbering, not
// carried on from the case before it. The case "exits outside" shows that each stray exit tag
// gives its own diagnostic line, fifteen lines for fifteen tags.
TEST_F(TagCode, ControlFlow) {
    // In an if chain, L_start_n is where a false test leads, not a loop top. ZkIF {l.a} compiles
    // to l.a ne 0 and jmp_eq L_start_1, and the A branch ends with jmp L_end_1. ZkELSEIF opens
    // pair 2 inside L_start_1, so L_end_2 and L_end_1 close together. In ZkWHILE, L_start_n is the
    // top: CONTINUE becomes jmp L_start_n and STOP becomes jmp L_end_n. ZkFOR COUNT keeps its
    // bound in a for_count scratch numbered by nesting depth, so the sequential COUNT=2 and
    // COUNT=3 loops share for_count_1 (l_3) while the inner COUNT=4 gets for_count_2.
    const TagCase cases[] = {
        {"if chain",
         R"~(<ZkIF EXPR="{l.a}">A<ZkELSEIF EXPR="{l.a gt 1}">B<ZkELSE>C</ZkIF>)~",
         {},
         R"~(.local l_0 "a"
  lineno 1
  pushl l_0
  pushi 0
  ne
  jmp_eq L_start_1
.string s_1 "A"
  pushc s_1
  out_comp
  jmp L_end_1
L_start_1:
  pushl l_0
  pushi 1
  gt
  jmp_eq L_start_2
.string s_2 "B"
  pushc s_2
  out_comp
  jmp L_end_2
L_start_2:
.string s_3 "C"
  pushc s_3
  out_comp
L_end_2:
L_end_1:)~",
         ""},
        {"if literal condition",
         R"~(<ZkEVAL EXPR="{l.a eq 1}"><ZkIF EXPR="1"></ZkIF>)~",
         {},
         R"~(.local l_0 "a"
  lineno 1
  pushl l_0
  pushi 1
  eq
  out
.string s_1 "1"
  pushc s_1
  pushi 0
  ne
  jmp_eq L_start_1
L_start_1:
L_end_1:)~",
         ""},
        {"two else",
         R"~(<ZkIF EXPR="{1 lt 2}"><ZkELSE><ZkELSE></ZkIF>)~",
         {},
         R"~(  lineno 1
  pushi 1
  pushi 2
  lt
  jmp_eq L_start_1
  jmp L_end_1
L_start_1:
  jmp L_end_1
L_start_1:
L_end_1:)~",
         R"~(:1: CE_123: Too many ZkELSE clauses
)~"},
        {"if missing",
         R"~(<ZkIF></ZkIF>)~",
         {},
         "",
         R"~(:1: CE_155: ZkIF requires an EXPRESSION attribute
:1: CE_126: </ZkIF> found without matching ZkIF
)~"},
        {"elseif alone",
         R"~(<ZkELSEIF EXPR="1"></ZkIF>)~",
         {},
         R"~(.string s_1 "1")~",
         R"~(:1: CE_122: ZkELSE without ZkIF
:1: CE_126: </ZkIF> found without matching ZkIF
)~"},
        {"else closing",
         R"~(<ZkIF EXPR="{1 lt 2}"><ZkELSE></ZkELSE></ZkIF>)~",
         {},
         R"~(  lineno 1
  pushi 1
  pushi 2
  lt
  jmp_eq L_start_1
  jmp L_end_1
L_start_1:
L_end_1:)~",
         R"~(:1: CE_176: </ZkELSE> is not supported; use <ZkELSE> or <ZkELSE/>
)~"},
        {"while loops",
         R"~(<ZkWHILE EXPR="{l.i}"><ZkWHILECONTINUE><ZkWHILESTOP></ZkWHILE><ZkWHILE EXPR="{l.i gt 1}"><ZkFOR COUNT="2"><ZkFORCONTINUE><ZkFORSTOP></ZkFOR></ZkWHILE>)~",
         {},
         R"~(  lineno 1
L_start_1:
.local l_0 "i"
  pushl l_0
  pushi 0
  ne
  jmp_eq L_end_1
  jmp L_start_1
  jmp L_end_1
  jmp L_start_1
L_end_1:
L_start_2:
  pushl l_0
  pushi 1
  gt
  jmp_eq L_end_2
.string s_1 "2"
.local l_1 "__scratch:for_index_3:d41d8cd98f00b204e9800998ecf8427e"
.local l_2 "__scratch:for_count_1:d41d8cd98f00b204e9800998ecf8427e"
  pushc s_1
  pushi 0
  bitor
  popl l_2
  pushi 1
  popl l_1
  jmp L_start_3
L_loop_3:
  pushl l_1
  pushi 1
  add
  popl l_1
L_start_3:
  pushl l_1
  pushl l_2
  le
  jmp_eq L_end_3
  jmp L_loop_3
  jmp L_end_3
  jmp L_loop_3
L_end_3:
  jmp L_start_2
L_end_2:)~",
         ""},
        {"while without condition",
         R"~(<ZkWHILE>x<ZkWHILESTOP></ZkWHILE>)~",
         {},
         R"~(  lineno 1
L_start_1:
.string s_1 "x"
  pushc s_1
  out_comp
  jmp L_end_1
  jmp L_start_1
L_end_1:)~",
         ""},
        {"exits outside",
         R"~(<ZkWHILESTOP><ZkWHILECONTINUE><ZkFORSTOP><ZkFORCONTINUE><ZkFOREACHSTOP><ZkFOREACHCONTINUE><ZkCALLCONTINUE><ZkCOMMERCECONTINUE><ZkIMPORTCONTINUE><ZkPOPCONTINUE><ZkIMPORTSTOP><ZkPOPSTOP><ZkPOPDELETE><ZkCALLSTOP><ZkCOMMERCESTOP>)~",
         {},
         "",
         R"~(:1: CE_130: Found <ZkWHILESTOP> outside of a <ZkWHILE> block
:1: CE_198: Found <ZkWHILECONTINUE> outside of a <ZkWHILE> block
:1: CE_205: Found <ZkFORSTOP> outside of a <ZkFOR> block
:1: CE_206: Found <ZkFORCONTINUE> outside of a <ZkFOR> block
:1: CE_201: Found <ZkFOREACHSTOP> outside of a <ZkFOREACH> block
:1: CE_202: Found <ZkFOREACHCONTINUE> outside of a <ZkFOREACH> block
:1: CE_199: Found <ZkCALLCONTINUE> outside of a <ZkCALL> block
:1: CE_200: Found <ZkCOMMERCECONTINUE> outside of a <ZkCOMMERCE> block
:1: CE_196: Found <ZkIMPORTCONTINUE> outside of a <ZkIMPORT> block
:1: CE_197: Found <ZkPOPCONTINUE> outside of a <ZkPOP> block
:1: CE_155: ZkIMPORTSTOP not in ZkIMPORT block
:1: CE_160: ZkPOPSTOP not in ZkPOP block
:1: CE_159: ZkPOPDELETE not in ZkPOP block
:1: CE_147: ZkCALLSTOP not in ZkCALL block
:1: CE_150: ZkCOMMERCESTOP not in ZkCOMMERCE block
)~"},
        {"closings without openings",
         R"~(</ZkWHILE></ZkFOR></ZkFOREACH></ZkCALL></ZkCOMMERCE></ZkIMPORT></ZkPOP></ZkIF></ZkFUNCTION></ZkLOCKFILE></ZkSMTP></ZkCAPTURE></ZkASYNCHRONOUS></ZkCOMMENT></ZkFUNCTIONRETURN>)~",
         {},
         "",
         R"~(:1: CE_143: Found closing ZkWHILE tag without matching start ZkWHILE
:1: CE_143: Found closing ZkFOR tag without matching start ZkFOR
:1: CE_143: Found closing ZkFOREACH tag without matching start ZkFOREACH
:1: CE_143: Found closing ZkCALL tag without matching start ZkCALL
:1: CE_143: Found closing ZkCOMMERCE tag without matching start ZkCOMMERCE
:1: CE_143: Found closing ZkIMPORT tag without matching start ZkIMPORT
:1: CE_143: Found closing ZkPOP tag without matching start ZkPOP
:1: CE_126: </ZkIF> found without matching ZkIF
:1: CE_124: </ZkFUNCTION> found without matching <ZkFUNCTION>
:1: CE_128: Found end ZkLOCKFILE without matching start ZkLOCKFILE
:1: CE_129: Found </ZkSMTP> without <ZkSMTP> tag
:1: CE_195: </ZkCAPTURE> found without matching <ZkCAPTURE>
:1: CE_219: Found </ZkASYNCHRONOUS> without <ZkASYNCHRONOUS> tag
:1: CE_121: </ZkCOMMENT> found without matching <ZkCOMMENT>
:1: CE_176: </ZkFUNCTIONRETURN> is not supported; use <ZkFUNCTIONRETURN> or <ZkFUNCTIONRETURN/>
)~"},
        {"for",
         R"~(<ZkFOR INDEX="l.k" FIRST="1" LAST="10">x</ZkFOR>)~",
         {},
         R"~(.string s_1 "1"
.string s_2 "10"
.local l_0 "__scratch:for_index_1:d41d8cd98f00b204e9800998ecf8427e"
.local l_1 "k"
  lineno 1
  pushl l_1
  poprl l_0
  pushc s_1
  popl l_0
  jmp L_start_1
L_loop_1:
  pushl l_0
  pushi 1
  add
  popl l_0
L_start_1:
  pushl l_0
  pushc s_2
  pushi 0
  bitor
  le
  jmp_eq L_end_1
.string s_3 "x"
  pushc s_3
  out_comp
  jmp L_loop_1
L_end_1:)~",
         ""},
        {"for next",
         R"~(<ZkFOR INDEX="l.k" FIRST="1" LAST="10" NEXT="{l.k + 2}"></ZkFOR>)~",
         {},
         R"~(.string s_1 "1"
.string s_2 "10"
.local l_0 "k"
.local l_1 "__scratch:for_index_1:d41d8cd98f00b204e9800998ecf8427e"
  pushl l_0
  poprl l_1
  pushc s_1
  popl l_1
  jmp L_start_1
L_loop_1:
  lineno 1
  pushl l_0
  pushi 2
  add
  popl l_1
L_start_1:
  pushl l_1
  pushc s_2
  pushi 0
  bitor
  le
  jmp_eq L_end_1
  jmp L_loop_1
L_end_1:)~",
         ""},
        {"for expr and counts",
         R"~(<ZkFOR EXPR="{l.i lt 3}"></ZkFOR><ZkFOR COUNT="2"></ZkFOR><ZkFOR COUNT="3"><ZkFOR COUNT="4"></ZkFOR></ZkFOR>)~",
         {},
         R"~(.local l_0 "i"
.local l_1 "__scratch:for_index_1:d41d8cd98f00b204e9800998ecf8427e"
  pushi 1
  popl l_1
  jmp L_start_1
L_loop_1:
  pushl l_1
  pushi 1
  add
  popl l_1
L_start_1:
  lineno 1
  pushl l_0
  pushi 3
  lt
  jmp_eq L_end_1
  jmp L_loop_1
L_end_1:
.string s_1 "2"
.local l_2 "__scratch:for_index_2:d41d8cd98f00b204e9800998ecf8427e"
.local l_3 "__scratch:for_count_1:d41d8cd98f00b204e9800998ecf8427e"
  pushc s_1
  pushi 0
  bitor
  popl l_3
  pushi 1
  popl l_2
  jmp L_start_2
L_loop_2:
  pushl l_2
  pushi 1
  add
  popl l_2
L_start_2:
  pushl l_2
  pushl l_3
  le
  jmp_eq L_end_2
  jmp L_loop_2
L_end_2:
.string s_2 "3"
.local l_4 "__scratch:for_index_3:d41d8cd98f00b204e9800998ecf8427e"
  pushc s_2
  pushi 0
  bitor
  popl l_3
  pushi 1
  popl l_4
  jmp L_start_3
L_loop_3:
  pushl l_4
  pushi 1
  add
  popl l_4
L_start_3:
  pushl l_4
  pushl l_3
  le
  jmp_eq L_end_3
.string s_3 "4"
.local l_5 "__scratch:for_index_4:d41d8cd98f00b204e9800998ecf8427e"
.local l_6 "__scratch:for_count_2:d41d8cd98f00b204e9800998ecf8427e"
  pushc s_3
  pushi 0
  bitor
  popl l_6
  pushi 1
  popl l_5
  jmp L_start_4
L_loop_4:
  pushl l_5
  pushi 1
  add
  popl l_5
L_start_4:
  pushl l_5
  pushl l_6
  le
  jmp_eq L_end_4
  jmp L_loop_4
L_end_4:
  jmp L_loop_3
L_end_3:)~",
         ""},
        {"for missing",
         R"~(<ZkFOR></ZkFOR>)~",
         {},
         R"~(  lineno 1
  jmp L_loop_1
L_end_1:)~",
         R"~(:1: CE_207: ZkFOR requires the COUNT, LAST, or EXPR attribute
)~"},
        {"foreach",
         R"~(<ZkFOREACH ITERATOR="l.v" ARRAY="l.a">x<ZkFOREACHCONTINUE><ZkFOREACHSTOP></ZkFOREACH>)~",
         {},
         R"~(.local l_0 "__scratch:foreach_array_1:d41d8cd98f00b204e9800998ecf8427e"
.local l_1 "__scratch:foreach_index_1:d41d8cd98f00b204e9800998ecf8427e"
.local l_2 "__scratch:foreach_last_1:d41d8cd98f00b204e9800998ecf8427e"
.local l_3 "a"
  lineno 1
  pushl l_3
  poprl l_0
  pushl l_0
  call zirk_array_max
  popl l_2
  pushl l_0
  call zirk_array_min
  popl l_1
  pushl l_1
  jmp_le L_end_1
  pushl l_1
  pushl l_2
  le
  jmp_eq L_end_1
  jmp L_start_1
L_loop_1:
  pushl l_0
  pushl l_1
  call zirk_array_next
  popl l_1
  pushl l_1
  jmp_le L_end_1
  pushl l_1
  pushl l_2
  le
  jmp_eq L_end_1
L_start_1:
  pushl l_0
  pushl l_1
  elem
.local l_4 "v"
  pushl l_4
  refer
.string s_1 "x"
  pushc s_1
  out_comp
  jmp L_loop_1
  jmp L_end_1
  jmp L_loop_1
L_end_1:

.function zirk_array_max external stdoutinherit
.parameter l_0 "array" reference
.endfunction

.function zirk_array_min external stdoutinherit
.parameter l_0 "array" reference
.endfunction

.function zirk_array_next external stdoutinherit
.parameter l_0 "array" reference
.parameter l_1 "index"
.endfunction)~",
         ""},
        {"foreach version test",
         R"~(<ZkFOREACH ITERATOR="l.v" ARRAY="l.a"></ZkFOREACH>)~",
         {"-C", "5.0"},
         R"~(.local l_0 "__scratch:foreach_array_1:d41d8cd98f00b204e9800998ecf8427e"
.local l_1 "__scratch:foreach_index_1:d41d8cd98f00b204e9800998ecf8427e"
.local l_2 "__scratch:foreach_last_1:d41d8cd98f00b204e9800998ecf8427e"
.local l_3 "a"
  lineno 1
  pushl l_3
  poprl l_0
  pushl l_0
  call zirk_array_max
  popl l_2
.system sys_0 "zirkversion"
  pushs sys_0
  pushf 5.07
  ge
  jmp_ne L_versiontest_a_new_1
  pushi 1
  popl l_1
L_versiontest_a_loop_1:
  pushl l_1
  pushl l_2
  le
  jmp_eq L_end_1
  pushl l_0
  pushl l_1
  call zirk_element_exists
  jmp_ne L_start_1
  pushl l_1
  pushi 1
  add
  popl l_1
  jmp L_versiontest_a_loop_1
L_versiontest_a_new_1:
  pushl l_0
  call zirk_array_min
  popl l_1
  pushl l_1
  jmp_le L_end_1
  pushl l_1
  pushl l_2
  le
  jmp_eq L_end_1
  jmp L_start_1
L_loop_1:
  pushs sys_0
  pushf 5.07
  ge
  jmp_ne L_versiontest_b_new_1
L_versiontest_b_loop_1:
  pushl l_1
  pushi 1
  add
  popl l_1
  pushl l_1
  pushl l_2
  le
  jmp_eq L_end_1
  pushl l_0
  pushl l_1
  call zirk_element_exists
  jmp_ne L_start_1
  jmp L_versiontest_b_loop_1
L_versiontest_b_new_1:
  pushl l_0
  pushl l_1
  call zirk_array_next
  popl l_1
  pushl l_1
  jmp_le L_end_1
  pushl l_1
  pushl l_2
  le
  jmp_eq L_end_1
L_start_1:
  pushl l_0
  pushl l_1
  elem
.local l_4 "v"
  pushl l_4
  refer
  jmp L_loop_1
L_end_1:

.function zirk_array_max external stdoutinherit
.parameter l_0 "array" reference
.endfunction

.function zirk_element_exists external stdoutinherit
.parameter l_0 "array" reference
.parameter l_1 "key"
.endfunction

.function zirk_array_min external stdoutinherit
.parameter l_0 "array" reference
.endfunction

.function zirk_array_next external stdoutinherit
.parameter l_0 "array" reference
.parameter l_1 "index"
.endfunction)~",
         ""},
        {"foreach range",
         R"~(<ZkFOREACH ITERATOR="l.v" ARRAY="l.a" INDEX="l.i" FIRST="2" NEXT="{l.i + 2}" LAST="9"></ZkFOREACH>)~",
         {},
         R"~(.string s_1 "2"
.local l_0 "i"
.string s_2 "9"
.local l_1 "__scratch:foreach_array_1:d41d8cd98f00b204e9800998ecf8427e"
.local l_2 "__scratch:foreach_index_1:d41d8cd98f00b204e9800998ecf8427e"
.local l_3 "__scratch:foreach_last_1:d41d8cd98f00b204e9800998ecf8427e"
  pushl l_0
  poprl l_2
.local l_4 "a"
  pushl l_4
  poprl l_1
  pushc s_2
  pushi 0
  bitor
  popl l_3
  pushc s_1
  popl l_2
  pushl l_2
  pushl l_3
  le
  jmp_eq L_end_1
  jmp L_start_1
L_loop_1:
  lineno 1
  pushl l_0
  pushi 2
  add
  popl l_2
  pushl l_2
  pushl l_3
  le
  jmp_eq L_end_1
L_start_1:
  pushl l_1
  pushl l_2
  elem
.local l_5 "v"
  pushl l_5
  refer
  jmp L_loop_1
L_end_1:)~",
         ""},
        {"foreach count",
         R"~(<ZkFOREACH ITERATOR="l.v" ARRAY="l.a" COUNT="3"></ZkFOREACH>)~",
         {},
         R"~(.string s_1 "3"
.local l_0 "__scratch:foreach_array_1:d41d8cd98f00b204e9800998ecf8427e"
.local l_1 "__scratch:foreach_index_1:d41d8cd98f00b204e9800998ecf8427e"
.local l_2 "__scratch:foreach_last_1:d41d8cd98f00b204e9800998ecf8427e"
.local l_3 "a"
  lineno 1
  pushl l_3
  poprl l_0
  pushc s_1
  pushi 0
  bitor
  popl l_2
  pushi 1
  popl l_1
  pushl l_1
  pushl l_2
  le
  jmp_eq L_end_1
  jmp L_start_1
L_loop_1:
  pushl l_1
  pushi 1
  add
  popl l_1
  pushl l_1
  pushl l_2
  le
  jmp_eq L_end_1
L_start_1:
  pushl l_0
  pushl l_1
  elem
.local l_4 "v"
  pushl l_4
  refer
  jmp L_loop_1
L_end_1:)~",
         ""},
        {"foreach missing",
         R"~(<ZkFOREACH ARRAY="l.a"></ZkFOREACH><ZkFOREACH ITERATOR="l.v"></ZkFOREACH><ZkFOREACH ITERATOR="l.v" ARRAY="l.a" COUNT="1" LAST="2"></ZkFOREACH>)~",
         {},
         R"~(  lineno 1
  jmp L_loop_1
L_end_1:
  jmp L_loop_2
L_end_2:
.string s_1 "1"
.string s_2 "2"
  jmp L_loop_3
L_end_3:)~",
         R"~(:1: CE_203: ZkFOREACH requires the ITERATOR attribute
:1: CE_204: ZkFOREACH requires the ARRAY attribute
:1: CE_208: When the COUNT attribute is specified, FIRST, NEXT, and LAST may not be specified
)~"},
        {"function",
         R"~(<ZkFUNCTION NAME="Twice" PARAMETERS="n"><ZkFUNCTIONRETURN VALUE="{l.n * 2}"></ZkFUNCTION>)~",
         {},
         R"~(
.function twice stdoutinherit
  sourcefile s_0
.parameter l_0 "n"
  lineno 1
  pushl l_0
  pushi 2
  mul
  ret
.endfunction)~",
         ""},
        {"function attributes",
         R"~(<ZkFUNCTION NAME="f" PARAMETERS="a, b var" STANDARDOUTPUTLEVEL="text,compresswhitespace" ERROROUTPUTLEVEL="runtime" ACCESS="private"><ZkFUNCTIONRETURN></ZkFUNCTION>)~",
         {},
         R"~(
.function f erroroutputlevelon compresswhitespace private
.version 1.12
  sourcefile s_0
.parameter l_0 "a"
.parameter l_1 "b" reference
  lineno 1
  retn
.endfunction)~",
         ""},
        {"function locals",
         R"~(<ZkFUNCTION NAME="f" PARAMETERS="a"><ZkASSIGN NAME="l.b" VALUE="{l.a}"></ZkFUNCTION><ZkASSIGN NAME="l.a" VALUE="{l.b}">)~",
         {},
         R"~(
.function f stdoutinherit
  sourcefile s_0
.parameter l_0 "a"
.local l_1 "b"
  lineno 1
  pushl l_0
  popl l_1
.endfunction
.local l_0 "a"
.local l_1 "b"
  pushl l_1
  popl l_0)~",
         ""},
        {"function parameters",
         R"~(<ZkFUNCTION NAME="f" PARAMETERS="a, var b, , a, a-b,"></ZkFUNCTION>)~",
         {},
         R"~(
.function f stdoutinherit
  sourcefile s_0
.parameter l_0 "a"
.endfunction)~",
         R"~(:1: CE_213: Parameter name 'var b' cannot contain spaces
:1: CE_215: Parameter cannot be blank
:1: CE_144: a is already used as a parameter name
:1: CE_216: Parameter name "a-b" must contain only letters, numbers, or underscores
:1: CE_215: Parameter cannot be blank
)~"},
        {"function names",
         R"~(<ZkFUNCTION NAME="9f"></ZkFUNCTION><ZkFUNCTION NAME="my-f"></ZkFUNCTION><ZkFUNCTION></ZkFUNCTION><ZkFUNCTION NAME="f"></ZkFUNCTION><ZkFUNCTION NAME="F"></ZkFUNCTION>)~",
         {},
         R"~(.endfunction
.endfunction
.endfunction

.function f stdoutinherit
  sourcefile s_0
.endfunction
.endfunction)~",
         R"~(:1: CE_181: Function name "9f" must start with an underscore or letter
:1: CE_181: Function name "my-f" must contain only letters, numbers, or underscores
:1: CE_135: ZkFUNCTION requires the NAME attribute
:1: CE_136: Function name "F" already defined
)~"},
        {"function nested",
         R"~(<ZkFUNCTION NAME="f"><ZkFUNCTION NAME="g"></ZkFUNCTION></ZkFUNCTION>)~",
         {},
         R"~(
.function f stdoutinherit
  sourcefile s_0

.function g stdoutinherit
  sourcefile s_0
.endfunction)~",
         R"~(:1: CE_125: Nested ZkFUNCTION declarations not supported
:1: CE_124: </ZkFUNCTION> found without matching <ZkFUNCTION>
)~"},
        {"function bad access",
         R"~(<ZkFUNCTION NAME="f" ACCESS="x"></ZkFUNCTION>)~",
         {},
         R"~(.endfunction)~",
         R"~(:1: CE_228: ZkFUNCTION ACCESS must be "public" or "private", not "x".
)~"},
        {"function old engine access",
         R"~(<ZkFUNCTION NAME="f" ACCESS="public"></ZkFUNCTION>)~",
         {"-C", "5.2"},
         R"~(.endfunction)~",
         R"~(:1: CE_229: Engine version 5.2 does not support the ACCESS attribute to ZkFUNCTION
)~"},
        {"function defaults private compress",
         R"~(<ZkFUNCTION NAME="f"></ZkFUNCTION>)~",
         {"-A", "-f"},
         R"~(
.function f compresswhitespace private
.version 1.12
  sourcefile s_0
.endfunction
  lineno 1)~",
         ""},
        {"function defaults no output",
         R"~(<ZkFUNCTION NAME="f"></ZkFUNCTION>)~",
         {"-F"},
         R"~(
.function f
  sourcefile s_0
.endfunction
  lineno 1)~",
         ""},
        {"return warnings",
         R"~(<ZkFUNCTION NAME="f"><ZkLOCKFILE FILE="x"><ZkCAPTURE VARIABLE="l.c"><ZkASYNC><ZkFUNCTIONRETURN></ZkASYNC></ZkCAPTURE></ZkLOCKFILE></ZkFUNCTION>)~",
         {"-p", "all"},
         R"~(
.function f stdoutinherit
  sourcefile s_0
.string s_1 "x"
  lineno 1
  pushc s_1
  lockfile
.local l_0 "c"
  pushl l_0
  capture
.version 1.6
.version 1.11
  async L_end_1
  retn
  async_end
L_end_1:
  capture_end
  lockfile_end
.endfunction)~",
         R"~(:1: CW_7: ZkFUNCTIONRETURN found within a ZkLOCKFILE block
:1: CW_12: ZkFUNCTIONRETURN found within a ZkCAPTURE block
:1: CW_19: ZkFUNCTIONRETURN found within a ZkASYNC block
)~"},
        {"return errors",
         R"~(<ZkFUNCTION NAME="f"><ZkLOCKFILE FILE="x"><ZkCAPTURE VARIABLE="l.c"><ZkASYNC><ZkFUNCTIONRETURN></ZkASYNC></ZkCAPTURE></ZkLOCKFILE></ZkFUNCTION>)~",
         {"-p", "lock", "-P", "all"},
         R"~(
.function f stdoutinherit
  sourcefile s_0
.string s_1 "x"
  lineno 1
  pushc s_1
  lockfile
.local l_0 "c"
  pushl l_0
  capture
.version 1.6
.version 1.11
  async L_end_1
  retn
  async_end
L_end_1:
  capture_end
  lockfile_end
.endfunction)~",
         R"~(:1: CW_7: ZkFUNCTIONRETURN found within a ZkLOCKFILE block
:1: CE_190: ZkFUNCTIONRETURN found within a ZkLOCKFILE block
:1: CE_194: ZkFUNCTIONRETURN found within a ZkCAPTURE block
:1: CE_227: ZkFUNCTIONRETURN found within a ZkASYNC block
)~"},
    };
    // Check compares code and diagnostics as whole strings, so the order of the fifteen stray-exit
    // lines and every blank line in the function texts are part of what is checked.
    Check(cases);
}

}  // namespace
