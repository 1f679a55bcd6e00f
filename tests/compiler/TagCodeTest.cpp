// The code of every tag: one small source per tag and per error path worth
// having, compiled with the builtin array functions of the fixture library,
// compared with the exact assembly text and diagnostics.
#include <gtest/gtest.h>

#include "CodeText.h"
#include "compiler/ExternalCallManager.h"
#include "core/win32/Win32ExternalLibraryManager.h"

namespace {

// One compilation to check. The fixture compiles source with options and compares both results as
// whole strings, so whitespace and line order in code and errors count.
struct TagCase {
  // Printed after a failed expectation to identify the case; it plays no part in the compile.
  const char* name;
  const char* source;
  // Compiler switches, such as -C with an engine version or -p and -P with a check name; empty
  // braces compile with the defaults.
  std::vector<std::string> options;
  // Expected assembly text in full. An empty string means nothing at all is emitted, which is what
  // cases such as "if missing" and "assign missing" expect.
  const char* code;
  // Expected diagnostics, one ":line: CODE: message" line each with its newline, in report order,
  // and empty when nothing is reported. The "return warnings" and "return errors" cases show one
  // message reported as CW_7 or as CE_190 depending on -P.
  const char* errors;
};

// Fixture shared by every TagCode test. gtest builds a fresh instance for each TEST_F, so the
// library loaded in SetUp and the call manager's state do not carry from one test to the next,
// though they do carry across the cases within one Check.
class TagCode : public testing::Test {
 protected:
  // Loads the array builtins before any case compiles. The foreach and inline-call cases expect
  // zirk_array_max, zirk_array_min, zirk_array_next and zirk_element_exists declared as external
  // functions, and that rests on this library being known to calls_. LoadLibrary must return 1;
  // any other value aborts the test with the manager's Error text. The path is the
  // ZIRK_FIXTURE_DIR macro joined to the file name by literal concatenation.
  void SetUp() override { ASSERT_EQ(calls_.LoadLibrary(ZIRK_FIXTURE_DIR "/ArrayBuiltins.so"), 1) << calls_.Error(); }

  // Takes the cases as a reference to a built-in array, so N is deduced and the range-for sees
  // every element; a pointer would lose the length.
  template <size_t N>
  void Check(const TagCase (&cases)[N]) {
    // Cases run in order against the same calls_, and EXPECT lets the rest run after a mismatch.
    for (const TagCase& c : cases) {
      // Compiles one source with its options against the loaded external calls. The returned
      // CodeRun carries the emitted code, the diagnostics, the compiler result and whether the
      // output was ended.
      CodeRun run = CompileCode(c.source, c.options, &calls_);
      // Code is checked even when errors are expected, so a failing case still pins the partial
      // code around the error, often only the .string lines of its attributes.
      EXPECT_EQ(run.code, c.code) << c.name;
      // Diagnostics compare as one string, so their order matters as much as their text.
      EXPECT_EQ(run.errors, c.errors) << c.name;
      // Only a compilation without errors ends its output.
      EXPECT_EQ(run.ended, run.result == 0) << c.name;
    }
  }

  // Must stay above calls_. Members are built in declaration order, and calls_ takes this object's
  // address in its initializer, so swapping the two lines would give calls_ a pointer to an object
  // not yet constructed.
  Win32ExternalLibraryManager libraries_;
  // Holds the loaded builtins and is passed by address to CompileCode for every case; functions
  // that the expected texts mark external are resolved through it.
  ExternalCallManager calls_{&libraries_};
};

// ZkASSIGN, ZkREFERENCE, the array blocks and ZkLOCALIZED-TOKEN.
TEST_F(TagCode, Assignment) {
  // Value code comes before target code: "assign index" pushes "v", then l.a and "3", and finishes
  // with elem and store. A NAME path such as "l.a:b[3]:c" becomes pushl a, memb "b", elem with
  // pushi 3, then memb "c". An index that is not a positive integer (x1, -1) reports CE_118 and
  // drops that step. Unscoped, g., s. and db. names use popnc, popg, pops and popdc. A plain VALUE
  // "5" becomes a string constant, while "{1}" compiles to pushi 1. ZkREFERENCE uses poprl, COPY
  // turns that into popl, and an s. target reports CE_192.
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
  // Runs the assignment cases. The bad-index cases still expect store, so a dropped path step does
  // not stop the assignment itself from being emitted.
  Check(cases);
}

// Output, database and settings tags.
TEST_F(TagCode, PlainSequences) {
  // ZkOPEN fills its four unset slots with the pooled empty string before dbopen; adding FLAGS
  // appends that value and switches to dbopenf. ZkREVEALSTRUCTURE emits dbrevealdb for DATABASE
  // and dbrevealagg for VARIABLE, pushing VIEW or the empty string, and giving both attributes
  // emits both instructions. The FIELDS of ZkOPENVIEW pass as written ("l.a, b,"), yet each entry
  // is checked, so b warns as unscoped and the trailing comma as empty. Some instructions are
  // followed by a .version line, such as 1.2 after dbopenf and dbcommit and 1.5 after dbtransact.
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
  // Runs the output and database cases. None of these tags opens a block, so an error here never
  // adds a stray-closing line after it.
  Check(cases);
}

// Conditions, loops, functions and their nesting diagnostics.
TEST_F(TagCode, ControlFlow) {
  // ZkFOREACH binds ARRAY to a foreach_array scratch with poprl and stores zirk_array_max in
  // foreach_last. It starts from zirk_array_min and steps with zirk_array_next. With COUNT the
  // index runs from 1 to COUNT, and with FIRST, NEXT and LAST no builtin is called. Under -C 5.0
  // the code tests zirkversion against 5.07 at run time and otherwise walks indexes through
  // zirk_element_exists. Function names are lowercased ("Twice" becomes twice) and clash without
  // regard to case, so "F" after "f" gives CE_136. A parameter written "b var" becomes a reference
  // parameter, and local numbering restarts after .endfunction.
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
  // Runs the control-flow cases. In "function names", each of the four rejected declarations (9f,
  // my-f, unnamed, and the duplicate F) still emits a bare .endfunction.
  Check(cases);
}

// ZkCALL, ZkCOMMERCE, ZkIMPORT, ZkPOP, ZkASYNCHRONOUS, ZkDO, ZkSMTP, ZkCAPTURE,
// ZkLOCKFILE and ZkLOCALIZED.
TEST_F(TagCode, BlocksWithRequests) {
  // ZkCALL wraps its request in spush and spop and gives httpn the operand count: 5 for ACTION,
  // METHOD and three empty slots, 8 with HEADERS, 9 with TIMEOUT and 14 with every attribute. At
  // -C 4.9 it falls back to http, or to http_cf with certificate attributes; at -C 4.1 a TIMEOUT
  // still uses httpn but warns CW_13. Inside request blocks, CONTINUE becomes the block's loop
  // instruction and STOP its stop instruction. Anonymous ZkLOCALIZED blocks take the ids -0, -1 in
  // order, an ID is used as written, and "GREET" after "greet" becomes "GREET-0".
  const TagCase cases[] = {
      {"call",
       R"~(<ZkCALL ACTION="a" METHOD="m">x<ZkCALLCONTINUE><ZkCALLSTOP></ZkCALL>)~",
       {},
       R"~(.string s_1 "a"
.string s_2 "m"
  lineno 1
  spush
.version 1.7
  pushc s_1
  pushc s_2
.string s_3 ""
  pushc s_3
  pushc s_3
  pushc s_3
  httpn L_end_1, 5
L_start_1:
.string s_4 "x"
  pushc s_4
  out_comp
  http_loop L_start_1
  jmp L_end_1
  http_stop L_end_1
  http_loop L_start_1
L_end_1:
  spop)~",
       ""},
      {"call timeout",
       R"~(<ZkCALL ACTION="a" METHOD="m" TIMEOUT="5"></ZkCALL>)~",
       {},
       R"~(.string s_1 "a"
.string s_2 "m"
.string s_3 "5"
  lineno 1
  spush
.version 1.7
  pushc s_1
  pushc s_2
.string s_4 ""
  pushc s_4
  pushc s_4
  pushc s_4
  pushc s_4
  pushc s_4
  pushc s_4
  pushc s_3
  httpn L_end_1, 9
L_start_1:
  http_loop L_start_1
L_end_1:
  spop)~",
       ""},
      {"call headers",
       R"~(<ZkCALL ACTION="a" METHOD="m" HEADERS="h"></ZkCALL>)~",
       {},
       R"~(.string s_1 "a"
.string s_2 "m"
.string s_3 "h"
  lineno 1
  spush
.version 1.7
  pushc s_1
  pushc s_2
.string s_4 ""
  pushc s_4
  pushc s_4
  pushc s_4
  pushc s_4
  pushc s_4
  pushc s_3
  httpn L_end_1, 8
L_start_1:
  http_loop L_start_1
L_end_1:
  spop)~",
       ""},
      {"call all attributes",
       R"~(<ZkCALL ACTION="a" METHOD="m" PIN-ALGORITHM="x" PIN-DIGEST="1" FLAGS="2" CERTVALUE="c"></ZkCALL>)~",
       {},
       R"~(.string s_1 "a"
.string s_2 "m"
.string s_3 "x"
.string s_4 "1"
.string s_5 "2"
.string s_6 "c"
  lineno 1
  spush
.version 1.7
  pushc s_1
  pushc s_2
.string s_7 ""
  pushc s_7
  pushc s_7
  pushc s_7
  pushc s_7
  pushc s_7
  pushc s_7
  pushc s_7
  pushc s_7
  pushc s_6
  pushc s_5
  pushc s_3
  pushc s_4
  httpn L_end_1, 14
L_start_1:
  http_loop L_start_1
L_end_1:
  spop)~",
       ""},
      {"call engine 4",
       R"~(<ZkCALL ACTION="a" METHOD="m"></ZkCALL>)~",
       {"-C", "4.9"},
       R"~(.string s_1 "a"
.string s_2 "m"
  lineno 1
  spush
  pushc s_1
  pushc s_2
.string s_3 ""
  pushc s_3
  pushc s_3
  pushc s_3
  http L_end_1
L_start_1:
  http_loop L_start_1
L_end_1:
  spop)~",
       ""},
      {"call engine 4 certificate",
       R"~(<ZkCALL ACTION="a" METHOD="m" FIELDS="f" FILES="g" CONTENT-TYPE="c" CERTFILE="c" CERTTYPE="pem"></ZkCALL>)~",
       {"-C", "4.9"},
       R"~(.string s_1 "a"
.string s_2 "m"
.string s_3 "f"
.string s_4 "g"
.string s_5 "c"
.string s_6 "pem"
  lineno 1
  spush
.version 1.4
  pushc s_1
  pushc s_2
  pushc s_3
  pushc s_4
  pushc s_5
  pushc s_5
  pushc s_6
.string s_7 ""
  pushc s_7
  http_cf L_end_1
L_start_1:
  http_loop L_start_1
L_end_1:
  spop)~",
       ""},
      {"call engine 4 timeout",
       R"~(<ZkCALL ACTION="a" METHOD="m" TIMEOUT="5"></ZkCALL>)~",
       {"-C", "4.1"},
       R"~(.string s_1 "a"
.string s_2 "m"
.string s_3 "5"
  lineno 1
  spush
.version 1.7
  pushc s_1
  pushc s_2
.string s_4 ""
  pushc s_4
  pushc s_4
  pushc s_4
  pushc s_4
  pushc s_4
  pushc s_4
  pushc s_3
  httpn L_end_1, 9
L_start_1:
  http_loop L_start_1
L_end_1:
  spop)~",
       R"~(:1: CW_13: Tag implements features that are not supported by Zirk Lanthor version v4.1
)~"},
      {"call certvalue old engine",
       R"~(<ZkCALL ACTION="a" METHOD="m" CERTVALUE="v"></ZkCALL>)~",
       {"-C", "5.2"},
       R"~(.string s_1 "a"
.string s_2 "m"
.string s_3 "v"
  lineno 1
  spush
.version 1.7
  http_loop L_start_1
L_end_1:
  spop)~",
       R"~(:1: CE_222: Engine version 5.2 does not support the CERTVALUE attribute to ZkCALL
)~"},
      {"call certificate twice",
       R"~(<ZkCALL ACTION="a" METHOD="m" CERTVALUE="v" CERTFILE="f"></ZkCALL>)~",
       {},
       R"~(.string s_1 "a"
.string s_2 "m"
.string s_3 "v"
.string s_4 "f"
  lineno 1
  spush
.version 1.7
  http_loop L_start_1
L_end_1:
  spop)~",
       R"~(:1: CE_221: ZkCALL tag may not have both CERTFILE and CERTVALUE attributes
)~"},
      {"call flags old engine",
       R"~(<ZkCALL ACTION="a" METHOD="m" FLAGS="1"></ZkCALL>)~",
       {"-C", "5.31"},
       R"~(.string s_1 "a"
.string s_2 "m"
.string s_3 "1"
  lineno 1
  spush
.version 1.7
  http_loop L_start_1
L_end_1:
  spop)~",
       R"~(:1: CE_224: Engine version 5.31 does not support the FLAGS attribute to ZkCALL
)~"},
      {"call pin old engine",
       R"~(<ZkCALL ACTION="a" METHOD="m" PIN-DIGEST="1"></ZkCALL>)~",
       {"-C", "5.32"},
       R"~(.string s_1 "a"
.string s_2 "m"
.string s_3 "1"
  lineno 1
  spush
.version 1.7
  http_loop L_start_1
L_end_1:
  spop)~",
       R"~(:1: CE_225: Engine version 5.32 does not support the PIN-ALGORITHM / PIN-DIGEST attributes to ZkCALL
)~"},
      {"call pin half",
       R"~(<ZkCALL ACTION="a" METHOD="m" PIN-DIGEST="1"></ZkCALL>)~",
       {},
       R"~(.string s_1 "a"
.string s_2 "m"
.string s_3 "1"
  lineno 1
  spush
.version 1.7
  http_loop L_start_1
L_end_1:
  spop)~",
       R"~(:1: CE_226: ZkCALL tag requires values for both PIN-ALGORITHM and PIN-DIGEST
)~"},
      {"call missing",
       R"~(<ZkCALL ACTION="a"></ZkCALL>)~",
       {},
       R"~(.string s_1 "a")~",
       R"~(:1: CE_131: ZkCALL tag requires ACTION and METHOD attributes
:1: CE_143: Found closing ZkCALL tag without matching start ZkCALL
)~"},
      {"commerce",
       R"~(<ZkCOMMERCE METHOD="m" ACTION="a" FIELDS="f">x<ZkCOMMERCECONTINUE><ZkCOMMERCESTOP></ZkCOMMERCE>)~",
       {},
       R"~(.string s_1 "m"
.string s_2 "a"
.string s_3 "f"
  lineno 1
  pushc s_1
  pushc s_2
  pushc s_3
  spush
  commerce L_end_1
L_start_1:
.string s_4 "x"
  pushc s_4
  out_comp
  commerce_loop L_start_1
  jmp L_end_1
  commerce_stop L_end_1
  commerce_loop L_start_1
L_end_1:
  spop)~",
       ""},
      {"commerce missing",
       R"~(<ZkCOMMERCE></ZkCOMMERCE>)~",
       {},
       "",
       R"~(:1: CE_132: ZkCOMMERCE tag requires METHOD attribute
:1: CE_143: Found closing ZkCOMMERCE tag without matching start ZkCOMMERCE
)~"},
      {"import",
       R"~(<ZkIMPORT FILE="f" DELIMITER="," FIELDS="a">x<ZkIMPORTCONTINUE><ZkIMPORTSTOP></ZkIMPORT>)~",
       {},
       R"~(.string s_1 "f"
.string s_2 ","
.string s_3 "a"
  lineno 1
  pushc s_1
  pushc s_2
  pushc s_3
  import L_end_1
L_start_1:
.string s_4 "x"
  pushc s_4
  out_comp
  import_loop L_start_1
  jmp L_end_1
  import_stop L_end_1
  import_loop L_start_1
L_end_1:)~",
       ""},
      {"import filter",
       R"~(<ZkIMPORT FILE="f" DELIMITER="," FIELDS="a" FILTER="{l.x eq 1}"></ZkIMPORT>)~",
       {},
       R"~(.string s_1 "f"
.string s_2 ","
.string s_3 "a"
.string s_4 "l.x eq 1"
  lineno 1
  pushc s_1
  pushc s_2
  pushc s_3
  pushc s_4
  importf L_end_1
L_start_1:
  import_loop L_start_1
L_end_1:)~",
       ""},
      {"import variable filter",
       R"~(<ZkIMPORT FILE="f" DELIMITER="," FIELDS="a" FILTER="{d.x}" FILTER_TYPE="variable"></ZkIMPORT>)~",
       {},
       R"~(.string s_1 "f"
.string s_2 ","
.string s_3 "a"
.string s_4 "d.x"
  lineno 1
  pushc s_1
  pushc s_2
  pushc s_3
  lineno 1
  pushnc s_4
  pushn
  importf L_end_1
L_start_1:
  import_loop L_start_1
L_end_1:)~",
       ""},
      {"import filter without braces",
       R"~(<ZkIMPORT FILE="f" DELIMITER="," FIELDS="a" FILTER="l.x eq 1"></ZkIMPORT>)~",
       {},
       R"~(.string s_1 "f"
.string s_2 ","
.string s_3 "a")~",
       R"~(:1: CE_145: Non-variable filter statements require "{}"
:1: CE_143: Found closing ZkIMPORT tag without matching start ZkIMPORT
)~"},
      {"import bad filter type",
       R"~(<ZkIMPORT FILE="f" DELIMITER="," FIELDS="a" FILTER="{1}" FILTER_TYPE="bad"></ZkIMPORT>)~",
       {},
       R"~(.string s_1 "f"
.string s_2 ","
.string s_3 "a")~",
       R"~(:1: CE_134: Unknown filter type "bad"
:1: CE_143: Found closing ZkIMPORT tag without matching start ZkIMPORT
)~"},
      {"import missing",
       R"~(<ZkIMPORT FILE="f"></ZkIMPORT>)~",
       {},
       R"~(.string s_1 "f")~",
       R"~(:1: CE_137: ZkIMPORT requires FILE, FIELDS, and DELIMITER attributes
:1: CE_143: Found closing ZkIMPORT tag without matching start ZkIMPORT
)~"},
      {"pop",
       R"~(<ZkPOP MAILHOST="h" LOGIN="l" PASSWORD="p" DIRECTORY="d">x<ZkPOPCONTINUE><ZkPOPSTOP><ZkPOPDELETE></ZkPOP>)~",
       {},
       R"~(.string s_1 "h"
.string s_2 "l"
.string s_3 "p"
.string s_4 "d"
  lineno 1
  pushc s_1
  pushc s_2
  pushc s_3
  pushc s_4
  pop3 L_end_1
L_start_1:
.string s_5 "x"
  pushc s_5
  out_comp
  pop3_loop L_start_1
  jmp L_end_1
  pop3_stop L_end_1
  pop3_delete
  pop3_loop L_start_1
L_end_1:)~",
       ""},
      {"pop missing",
       R"~(<ZkPOP MAILHOST="h"></ZkPOP>)~",
       {},
       R"~(.string s_1 "h")~",
       R"~(:1: CE_141: ZkPOP requires the MAILHOST, LOGIN, PASSWORD, and DIRECTORY attributes
:1: CE_143: Found closing ZkPOP tag without matching start ZkPOP
)~"},
      {"asynchronous",
       R"~(<ZkASYNCHRONOUS>x</ZkASYNCHRONOUS><ZkASYNC ISOLATION="1">y</ZkASYNC>)~",
       {},
       R"~(.version 1.11
  lineno 1
  async L_end_1
.string s_1 "x"
  pushc s_1
  out_comp
  async_end
L_end_1:
.string s_2 "1"
.version 1.13
  pushc s_2
  asyncn L_end_2, 1
.string s_3 "y"
  pushc s_3
  out_comp
  async_end
L_end_2:)~",
       ""},
      {"asynchronous nested",
       R"~(<ZkASYNC><ZkASYNC></ZkASYNC></ZkASYNC></ZkASYNC>)~",
       {},
       R"~(.version 1.11
  lineno 1
  async L_end_1
  async_end
L_end_1:)~",
       R"~(:1: CE_162: ZkASYNCHRONOUS blocks cannot be nested
:1: CE_219: Found </ZkASYNCHRONOUS> without <ZkASYNCHRONOUS> tag
)~"},
      {"do",
       R"~(<ZkDO FILE="lib.zkc" VALUE="{myfunc(1, 2)}" NAME="l.r"><ZkDO FILE="lib.zkc"><ZkDO FILE="lib.zkc" VALUE="{f(l.i++)}">)~",
       {},
       R"~(.string s_1 "lib.zkc"
.local l_0 "r"
  lineno 1
  pushc s_1
.string s_2 "myfunc(1, 2)"
  pushc s_2
  do_function
  popl l_0
  pushc s_1
  do_file
  pushc s_1
.version 1.9
.string s_3 "f(l.i++)"
  pushc s_3
  do_function
  pop)~",
       R"~(:1: CW_2: ZkDO has a VALUE attribute with no NAME attribute; discarding result
)~"},
      {"do errors",
       R"~(<ZkDO FILE="lib.zkc" VALUE="myfunc(1, 2"><ZkDO FILE="lib.zkc" VALUE="myfunc(1)" NAME="l.r"><ZkDO VALUE="{f()}" NAME="l.r">)~",
       {},
       R"~(.string s_1 "lib.zkc"
  lineno 1
  pushc s_1
.local l_0 "r"
  pushc s_1)~",
       R"~(:1: CW_2: ZkDO has a VALUE attribute with no NAME attribute; discarding result
:1: CE_145: Error in ZkDO value expression: Too many open parentheses
:1: CE_145: Non-variable filter statements require "{}"
:1: CE_133: ZkDO requires FILE attribute
)~"},
      {"do checks without pedantry",
       R"~(<ZkDO FILE="lib.zkc" VALUE="{f(x)}" NAME="l.r"><ZkEVAL EXPR="{[l.f].g(y)}">)~",
       {"-p", "scope"},
       R"~(.string s_1 "lib.zkc"
.local l_0 "r"
  lineno 1
  pushc s_1
.string s_2 "f(x)"
  pushc s_2
  do_function
  popl l_0
.local l_1 "f"
.string s_3 "g(y)"
  pushl l_1
  pushc s_3
  do_function
  out)~",
       ""},
      // A builtin called only inside the text of an inline call is declared.
      {"builtin in checked text",
       R"~(<ZkEVAL EXPR="{[l.f].g(zirk_array_max(l.a))}">)~",
       {},
       R"~(.local l_0 "f"
.string s_1 "g(zirk_array_max(l.a))"
  lineno 1
  pushl l_0
  pushc s_1
  do_function
  out

.function zirk_array_max external stdoutinherit
.parameter l_0 "array" reference
.endfunction)~",
       ""},
      {"smtp",
       R"~(<ZkSMTP TO="a" FROM="b" MAILHOST="c">x</ZkSMTP>)~",
       {},
       R"~(.string s_1 "a"
.string s_2 "b"
.string s_3 "c"
  lineno 1
  pushc s_1
  pushc s_2
  pushc s_3
.string s_4 ""
  pushc s_4
  pushc s_4
  smtp L_end_1
.string s_5 "x"
  pushc s_5
  out_comp
  smtp_end
L_end_1:)~",
       ""},
      {"smtp new engine",
       R"~(<ZkSMTP TO="a" FROM="b" MAILHOST="c" USER="u">x</ZkSMTP>)~",
       {"-C", "5.18"},
       R"~(.string s_1 "a"
.string s_2 "b"
.string s_3 "c"
.string s_4 "u"
.string s_5 "25"
.version 1.10
  lineno 1
  pushc s_1
  pushc s_2
  pushc s_3
.string s_6 ""
  pushc s_6
  pushc s_6
  pushc s_5
  pushc s_6
  pushc s_4
  smtpn L_end_1, 8
.string s_7 "x"
  pushc s_7
  out_comp
  smtp_end
L_end_1:)~",
       ""},
      {"smtp version test",
       R"~(<ZkSMTP TO="a" FROM="b" MAILHOST="c" PORT="26" PASSWORD="p">x</ZkSMTP>)~",
       {"-C", "5.0"},
       R"~(.string s_1 "a"
.string s_2 "b"
.string s_3 "c"
.string s_4 "26"
.string s_5 "p"
  lineno 1
  pushc s_1
  pushc s_2
  pushc s_3
.string s_6 ""
  pushc s_6
  pushc s_6
.system sys_0 "zirkversion"
  pushs sys_0
  pushf 5.18
  lt
  jmp_eq L_versiontest_a_new_1
  smtp L_end_1
  jmp L_start_1
L_versiontest_a_new_1:
  pushc s_4
  pushc s_6
  pushc s_6
  pushc s_5
  smtpn L_end_1, 9
L_start_1:
.string s_7 "x"
  pushc s_7
  out_comp
  smtp_end
L_end_1:)~",
       ""},
      {"smtp nested",
       R"~(<ZkSMTP TO="a" FROM="b" MAILHOST="c"><ZkSMTP TO="a" FROM="b" MAILHOST="c"></ZkSMTP></ZkSMTP>)~",
       {},
       R"~(.string s_1 "a"
.string s_2 "b"
.string s_3 "c"
  lineno 1
  pushc s_1
  pushc s_2
  pushc s_3
.string s_4 ""
  pushc s_4
  pushc s_4
  smtp L_end_1
  smtp_end
L_end_1:)~",
       R"~(:1: CE_162: ZkSMTP blocks cannot be nested
:1: CE_129: Found </ZkSMTP> without <ZkSMTP> tag
)~"},
      {"smtp missing",
       R"~(<ZkSMTP TO="a"></ZkSMTP>)~",
       {},
       R"~(.string s_1 "a")~",
       R"~(:1: CE_163: ZkSMTP tag missing FROM, TO, or MAILHOST attribute
:1: CE_129: Found </ZkSMTP> without <ZkSMTP> tag
)~"},
      {"capture",
       R"~(<ZkCAPTURE VARIABLE="l.b">x</ZkCAPTURE><ZkCAPTURE VARIABLE="l.b" STANDARDOUTPUTLEVEL="text,compresswhitespace">x</ZkCAPTURE>)~",
       {},
       R"~(.local l_0 "b"
  lineno 1
  pushl l_0
  capture
.version 1.6
.string s_1 "x"
  pushc s_1
  out_comp
  capture_end
  stdoutput 1
  pushl l_0
  capture
.version 1.6
  pushc s_1
  out_comp
  capture_end
  stdoutput 0)~",
       ""},
      {"capture missing",
       R"~(<ZkCAPTURE></ZkCAPTURE>)~",
       {},
       "",
       R"~(:1: CE_193: ZkCAPTURE requires the VARIABLE attribute
:1: CE_195: </ZkCAPTURE> found without matching <ZkCAPTURE>
)~"},
      {"lock file",
       R"~(<ZkLOCKFILE FILE="f">x</ZkLOCKFILE>)~",
       {},
       R"~(.string s_1 "f"
  lineno 1
  pushc s_1
  lockfile
.string s_2 "x"
  pushc s_2
  out_comp
  lockfile_end)~",
       ""},
      {"lock file missing",
       R"~(<ZkLOCKFILE></ZkLOCKFILE>)~",
       {},
       "",
       R"~(:1: CE_156: ZkLOCKFILE requires the FILE attribute
:1: CE_128: Found end ZkLOCKFILE without matching start ZkLOCKFILE
)~"},
      {"localized",
       R"~(<ZkLOCALIZED><ZkLOCALIZED-TEXT LANGUAGE="en">Hi</ZkLOCALIZED-TEXT><ZkLOCALIZED-TEXT LANGUAGE="de">Ha</ZkLOCALIZED-TEXT></ZkLOCALIZED><ZkLOCALIZED NAME="l.v"><ZkLOCALIZED-TEXT LANGUAGE="en">Ho</ZkLOCALIZED-TEXT></ZkLOCALIZED>)~",
       {},
       R"~(.localized "en" "-0" "Hi"
.version 1.8
.localized "de" "-0" "Ha"
.string s_1 "-0"
  lineno 1
  localize s_1
.local l_0 "v"
.localized "en" "-1" "Ho"
.string s_2 "-1"
  localizev s_2
  popl l_0)~",
       ""},
      {"localized ids",
       R"~(<ZkLOCALIZED ID="greet"><ZkLOCALIZED-TOKEN NAME="who" VALUE="{l.w}"><ZkLOCALIZED-TEXT LANGUAGE="en">Hi</ZkLOCALIZED-TEXT></ZkLOCALIZED><ZkLOCALIZED ID="GREET"></ZkLOCALIZED>)~",
       {},
       R"~(.string s_1 "who"
.local l_0 "w"
  lineno 1
  pushl l_0
  poplvnc s_1
.localized "en" "greet" "Hi"
.string s_2 "greet"
  localize s_2
.string s_3 "GREET-0"
  localize s_3)~",
       ""},
      {"localized nesting",
       R"~(<ZkLOCALIZED><ZkLOCALIZED-TEXT>x<ZkLOCALIZED-TEXT LANGUAGE="en"><ZkLOCALIZED-TOKEN NAME="t" VALUE="1"></ZkLOCALIZED-TEXT></ZkLOCALIZED>)~",
       {},
       R"~(.string s_1 "t"
.string s_2 "1"
  lineno 1
  pushc s_2
  poplvnc s_1
.localized "en" "-0" "x"
.string s_3 "-0"
  localize s_3)~",
       R"~(:1: CE_127: Found ZkLOCALIZED-TEXT inside a ZkLOCALIZED-TEXT block
:1: CE_127: Found ZkLOCALIZED-TOKEN inside a ZkLOCALIZED-TEXT block
)~"},
      // A tag inside the block that clears the ID leaves nothing to localize,
      // but the output level comes back.
      {"localized id cleared",
       R"~(<ZkLOCALIZED><ZkASSIGN NAME="l.a" VALUE="1"></ZkLOCALIZED>after)~",
       {},
       R"~(.local l_0 "a"
.string s_1 "1"
  lineno 1
  pushc s_1
  popl l_0
.string s_2 "after"
  pushc s_2
  out_comp)~",
       ""},
      {"localized without language",
       R"~(<ZkLOCALIZED><ZkLOCALIZED-TEXT>x</ZkLOCALIZED-TEXT></ZkLOCALIZED>)~",
       {},
       R"~(.string s_1 "-0"
  lineno 1
  localize s_1)~",
       R"~(:1: CE_140: ZkLOCALIZED-TEXT requires the LANGUAGE attribute
)~"},
  };
  // Runs the request-block cases. A block tag missing a required attribute emits no block, so its
  // closing tag then reports CE_143 or the block's own stray-close error. That is why most of the
  // missing cases expect two lines.
  Check(cases);
}

}  // namespace
