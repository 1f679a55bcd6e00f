// The code of the tags: Output, database and settings tags. One small source
// per tag and per error path worth having, with the exact assembly text.
#include "TagCodeTestSupport.h"

namespace {

TEST_F(TagCode, PlainSequences) {
    // ZkGO without ROW pushes the constant "1", and ROW="top" pushes "-1"; ZkSKIP without ROWS
    // also pushes "1". A plain FILTER passes its expression as text with the braces removed ("l.x
    // eq 1"), while FILTER_TYPE="variable" compiles it in place, here as pushnc then pushn. An
    // empty "{}" reports CE_145 but still emits dbfilter with empty strings, whereas an unknown
    // filter type drops its tag's code. Repeated constants are pooled: s_1 "n" serves every tag of
    // a case.
    const TagCase cases[] = {
        {"output tags",
         R"~(<ZkEVAL EXPR="{1}"><ZkHIDE FIELDS="a"><ZkEXIT><ZkEXPORT FILE="f" DELIMITER="," FIELDS="a">)~",
         {},
         R"~(  lineno 1
  pushi 1
  out
.string s_1 "a"
  pushc s_1
  hide
  exit
.string s_2 "f"
.string s_3 ","
  pushc s_2
  pushc s_3
  pushc s_1
  export)~",
         ""},
        {"open",
         R"~(<ZkOPEN NAME="n" DATABASE="d"><ZkOPEN NAME="n" DATABASE="d" FLAGS="1">)~",
         {},
         R"~(.string s_1 "n"
.string s_2 "d"
  lineno 1
  pushc s_1
  pushc s_2
.string s_3 ""
  pushc s_3
  pushc s_3
  pushc s_3
  pushc s_3
  dbopen
.string s_4 "1"
  pushc s_1
  pushc s_2
  pushc s_3
  pushc s_3
  pushc s_3
  pushc s_3
  pushc s_4
  dbopenf
.version 1.2)~",
         ""},
        {"close and go",
         R"~(<ZkCLOSE NAME="n"><ZkGO NAME="db"><ZkGO NAME="db" ROW="top">)~",
         {},
         R"~(.string s_1 "n"
  lineno 1
  pushc s_1
  dbclose
.string s_2 "db"
.string s_3 "1"
  pushc s_2
.string s_4 ""
  pushc s_4
  pushc s_3
  dbgo
.string s_5 "-1"
  pushc s_2
  pushc s_4
  pushc s_5
  dbgo)~",
         ""},
        {"database rows",
         R"~(<ZkPRIMARY NAME="n"><ZkFIND NAME="n" EXACT><ZkSETINDEX NAME="n"><ZkUPDATE NAME="n"><ZkDELETE NAME="n"><ZkUNDELETE NAME="n"><ZkADD NAME="n"><ZkPACK NAME="n"><ZkREINDEX NAME="n">)~",
         {},
         R"~(.string s_1 "n"
  lineno 1
  pushc s_1
.string s_2 ""
  pushc s_2
  pushc s_2
  dbprimary
.string s_3 "1"
  pushc s_1
  pushc s_2
  pushc s_2
  pushc s_3
  dbfind
  pushc s_1
  pushc s_2
  pushc s_2
  dbsetindex
  pushc s_1
  pushc s_2
  dbupdate
  pushc s_1
  pushc s_2
  dbdelete
  pushc s_1
  pushc s_2
  dbundelete
  pushc s_1
  pushc s_2
  dbadd
  pushc s_1
  dbpack
  pushc s_1
  dbreindex)~",
         ""},
        {"database tables",
         R"~(<ZkCREATE NAME="n" DATABASE="d" FIELDS="f"><ZkCLOSEVIEW NAME="n" VIEW="v"><ZkCOMMIT NAME="n"><ZkROLLBACK NAME="n"><ZkTRANSACT NAME="n"><ZkDBCOMMAND NAME="n" COMMAND="c" PARAMETER="p">)~",
         {},
         R"~(.string s_1 "n"
.string s_2 "d"
.string s_3 "f"
  lineno 1
  pushc s_1
  pushc s_2
.string s_4 ""
  pushc s_4
  pushc s_3
  dbcreate
.string s_5 "v"
  pushc s_1
  pushc s_5
  dbcloseview
  pushc s_1
  dbcommit
.version 1.2
  pushc s_1
  dbrollback
.version 1.2
  pushc s_1
  dbtransact
.version 1.5
.string s_6 "c"
.string s_7 "p"
  pushc s_1
  pushc s_6
  pushc s_7
  dbcommand
.version 1.5)~",
         ""},
        {"filter",
         R"~(<ZkFILTER NAME="n" FILTER="{l.x eq 1}"><ZkFILTER NAME="n" FILTER="{x}" FILTER_TYPE="variable">)~",
         {},
         R"~(.string s_1 "n"
.string s_2 "l.x eq 1"
  lineno 1
  pushc s_1
.string s_3 ""
  pushc s_3
  pushc s_2
  dbfilter
.string s_4 "x"
  pushc s_1
  pushc s_3
  lineno 1
  pushnc s_4
  pushn
  dbfilter)~",
         ""},
        {"filter errors",
         R"~(<ZkFILTER NAME="n" FILTER="{}"><ZkFILTER NAME="n" FILTER="{1}" FILTER_TYPE="other">)~",
         {},
         R"~(.string s_1 "n"
  lineno 1
  pushc s_1
.string s_2 ""
  pushc s_2
  pushc s_2
  dbfilter)~",
         R"~(:1: CE_145: Error in filter expression: Expression has too many operators
:1: CE_134: Unknown filter type "other"
)~"},
        // A variable filter is compiled where its tag stands: its calls are
        // resolved at the end of the input, its diagnostics name the tag's line.
        {"variable filter calls",
         R"~(
<ZkFILTER NAME="n" FILTER="{zirk_array_min(1) $ undefined_fn(2)}" FILTER_TYPE="variable">)~",
         {"-p", "scope"},
         R"~(.string s_1 "
"
  pushc s_1
  out_comp
.string s_2 "n"
  lineno 2
  pushc s_2
.string s_3 ""
  pushc s_3
  lineno 2
  pushi 1
  call zirk_array_min
  sourcefile s_0
  lineno 2
  pushi 2
  call undefined_fn
  sourcefile s_0
  lineno 2
  cat
  pushn
  dbfilter

.function undefined_fn unresolved stdoutinherit
  sourcefile s_0
.parameter l_1 "param1"
.endfunction

.function zirk_array_min external stdoutinherit
.parameter l_0 "array" reference
.endfunction)~",
         R"~(:2: CE_167: Function name 'undefined_fn' not defined nor recognized as an external function.
)~"},
        {"variable filter position",
         R"~(
<ZkFILTER NAME="n" FILTER="{x}" FILTER_TYPE="variable">)~",
         {"-p", "scope"},
         R"~(.string s_1 "
"
  pushc s_1
  out_comp
.string s_2 "n"
.string s_3 "x"
  lineno 2
  pushc s_2
.string s_4 ""
  pushc s_4
  lineno 2
  pushnc s_3
  pushn
  dbfilter)~",
         R"~(:2: CW_10: Unscoped variable "x"
)~"},
        {"make index",
         R"~(<ZkMAKEINDEX NAME="n" INDEXFILE="i" EXPR="{l.a $ l.b}">)~",
         {},
         R"~(.string s_1 "n"
.string s_2 "i"
.string s_3 "l.a $ l.b"
  lineno 1
  pushc s_1
  pushc s_2
  pushc s_3
.string s_4 ""
  pushc s_4
  dbmakeindex)~",
         ""},
        {"make index errors",
         R"~(<ZkMAKEINDEX NAME="n">)~",
         {},
         R"~(.string s_1 "n")~",
         R"~(:1: CE_138: ZkMAKEINDEX requires the INDEXFILE attribute
:1: CE_139: ZkMAKEINDEX requires the EXPRESSION attribute
)~"},
        {"views and queries",
         R"~(<ZkOPENVIEW NAME="n" VIEW="v" QUERY="q" FIELDS="l.a, b,"><ZkQUERY NAME="n" QUERY="q" FIELDS="l.a">)~",
         {},
         R"~(.string s_1 "n"
.string s_2 "v"
.string s_3 "q"
  lineno 1
  pushc s_1
  pushc s_2
  pushc s_3
.string s_4 "l.a, b,"
  pushc s_4
  dbopenview
  pushc s_1
  pushc s_3
.string s_5 "l.a"
  pushc s_5
  dbquery)~",
         R"~(:1: CW_18: Unscoped variable "b"
:1: CW_18: Empty variable
)~"},
        {"views and queries missing",
         R"~(<ZkOPENVIEW NAME="n"><ZkOPENVIEW NAME="n" VIEW="v"><ZkQUERY NAME="n">)~",
         {},
         R"~(.string s_1 "n"
.string s_2 "v")~",
         R"~(:1: CE_161: ZkOPENVIEW requires the VIEW attribute
:1: CE_161: ZkOPENVIEW requires the QUERY attribute
:1: CE_161: ZkQUERY requires the QUERY attribute
)~"},
        {"reveal structure",
         R"~(<ZkREVEALSTRUCTURE NAME="n" DATABASE="d"><ZkREVEALSTRUCTURE NAME="n" VARIABLE="l.v" VIEW="w"><ZkREVEALSTRUCTURE NAME="n" DATABASE="d" VARIABLE="l.v">)~",
         {},
         R"~(.string s_1 "n"
.string s_2 "d"
  lineno 1
  pushc s_1
.string s_3 ""
  pushc s_3
  pushc s_2
  dbrevealdb
.local l_0 "v"
.string s_4 "w"
  pushc s_1
  pushc s_4
  pushl l_0
  dbrevealagg
  pushc s_1
  pushc s_3
  pushc s_2
  dbrevealdb
  pushc s_1
  pushc s_3
  pushl l_0
  dbrevealagg)~",
         ""},
        {"reveal structure missing",
         R"~(<ZkREVEALSTRUCTURE NAME="n">)~",
         {},
         R"~(.string s_1 "n")~",
         R"~(:1: CE_142: ZkREVEALSTRUCTURE requires the DATABASE or the VARIABLE attribute
)~"},
        {"skip",
         R"~(<ZkSKIP NAME="n"><ZkSKIP NAME="n" ROWS="3">)~",
         {},
         R"~(.string s_1 "n"
.string s_2 "1"
  lineno 1
  pushc s_1
.string s_3 ""
  pushc s_3
  pushc s_2
  dbskip
.string s_4 "3"
  pushc s_1
  pushc s_3
  pushc s_4
  dbskip)~",
         ""},
        {"return outside",
         R"~(<ZkFUNCTIONRETURN>)~",
         {},
         "",
         R"~(:1: CE_153: ZkFUNCTIONRETURN outside of a ZkFUNCTION block
)~"},
        {"settings",
         R"~(<Zirk ERRORMESSAGE="oops" DISABLE-LOGGING><Zirk DISABLE-LOGGING="yes" ERRORMESSAGE_SUFFIX="s">)~",
         {},
         R"~(.string s_1 "oops"
  lineno 1
  pushc s_1
  errmsg
.disable_logging
.string s_2 "s"
.disable_logging)~",
         ""},
    };
    // Check uses EXPECT, so every case runs even after one fails, and each failure is labelled
    // with the case name.
    Check(cases);
}

}  // namespace
