// XML texts through ZKBArchive as a script calls it. The first byte chooses the colon replacement
// and the section level; the rest is the document, which is parsed from a variable with
// xml_parse_var, from a file of the data storage with xml_parse (read in pieces), and section by
// section with xml_parse_section, where the first byte asks for it with the state saved with
// xml_parse_section_getstate and restored with xml_parse_section_setstate between sections.
//
// Besides the sanitizers, the target checks that section parsing always moves on: each section
// but the last ends an element, so a document has no more sections than it has "<" characters.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/fuzz/LibraryFuzzHost.h"

namespace {

// Larger documents only repeat what small ones reach, slower; a file is read in 8 KiB pieces.
constexpr size_t kLargestInput = 256 * 1024;
const char kColonReplacements[] = {'\0', '_', '-', ':'};

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibraryFuzzHost::Get({ZKB_ARCHIVE_LIBRARY});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kLargestInput) return 0;
    const uint8_t options = data[0];
    const uint8_t* document = data + 1;
    const size_t length = size - 1;
    char colon = kColonReplacements[options % 4];
    int level = (options >> 2) % 4 + 1;
    bool restore = (options & 0x10) != 0;
    LibraryFuzzHost& host = LibraryFuzzHost::Get({});

    LibraryFuzzHost::Run run(host);
    if (colon != '\0') {
        run.Call("xml_parse_set_colon_replacement", {run.Text(std::string(1, colon))});
    }
    run.Call("xml_parse_var", {run.Text(document, length), run.Text("")});
    run.Call("xml_parse_error", {run.Integer(0), run.Text("")});
    run.WriteData("in.xml", document, length);
    run.Call("xml_parse", {run.Text("in.xml"), run.Text("data"), run.Text("")});
    run.Call("xml_parse_error", {run.Integer(0), run.Text("")});

    if (run.CallInteger("xml_parse_section_init",
                        {run.Text("in.xml"), run.Text("data"), run.Integer(level)}) != 1) {
        return 0;
    }
    const size_t most = static_cast<size_t>(std::count(document, document + length, '<')) + 1;
    Variable* output = run.Text("");
    Variable* eof = run.Text("");
    for (size_t sections = 0;; sections++) {
        Check(sections <= most);
        if (run.CallInteger("xml_parse_section", {output, eof}) != 1) break;
        if (eof->ValueInteger() != 0) break;
        if (restore) {
            Variable* state = run.Text("");
            if (run.CallInteger("xml_parse_section_getstate", {state}) != 1) break;
            if (run.CallInteger("xml_parse_section_setstate", {state}) != 1) break;
        }
    }
    run.Call("xml_parse_error", {run.Integer(0), run.Text("")});
    return 0;
}
