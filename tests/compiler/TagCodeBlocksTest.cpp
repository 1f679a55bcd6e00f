// The code of the tags: ZkCALL, ZkCOMMERCE, ZkIMPORT, ZkPOP, ZkASYNCHRONOUS,
// ZkDO, ZkSMTP, ZkCAPTURE, ZkLOCKFILE and ZkLOCALIZED. One small source per
// tag and per error path worth having, with the exact assembly text.
#include "TagCodeTestSupport.h"

namespace {

// Optional ZkCALL attributes have fixed argument slots, and the count on httpn says how many
// values were pushed. Action and method plus three empty strings give 5. TIMEOUT fills its slot
// after three more blanks for 9, HEADERS lands at 8, and CERTVALUE, FLAGS, PIN-ALGORITHM and
// PIN-DIGEST together give 14. With -C 4.9 the older http opcode takes five values without a
// count, and a certificate picks http_cf under .version 1.4. With -C 4.1 a TIMEOUT only warns
// (CW_13) and still uses httpn.
TEST_F(TagCode, BlocksWithRequests) {
    // When a tag's attributes fail a check, its argument pushes and request opcode are left out. A
    // missing required attribute also leaves the closing tag unmatched, giving CE_143 or the
    // matching error for that tag. ZkIMPORT keeps a braced filter as text for importf, but
    // FILTER_TYPE variable pushes the name with pushnc and reads it with pushn. ZkSMTP with -C
    // 5.18 sends smtpn with 8 values and a default port "25". With PORT and PASSWORD under -C 5.0,
    // it compiles both smtp and smtpn behind a run-time test of zirkversion below 5.18.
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
    // ZkDO stores VALUE as its text without braces and calls do_function. Without NAME the result
    // is popped and CW_2 warns, and l.i++ raises the version to 1.9. With -p scope, the unknown
    // names x and y inside called text raise no message. Nested ZkASYNC and ZkSMTP blocks are
    // rejected with CE_162. ZkLOCALIZED blocks without an ID are numbered "-0" and "-1" in order,
    // and ZkLOCALIZED-TEXT without LANGUAGE reports CE_140 while the localize opcode is still
    // emitted.
    Check(cases);
}

}  // namespace
