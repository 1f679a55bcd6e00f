// Test support for code generation: compiles a source held in memory with
// the given zkc1 options and gives the assembly text in a form that is easy
// to write in a table: one item per line, without the preamble (the path
// constant and its sourcefile) and the end comment, instructions indented by
// two blanks and their operands separated by one blank.
#pragma once

#include <string>
#include <vector>

#include "CompilerTestSupport.h"

// The digest that names the scratch locals of a source held in memory (whose
// path is empty).
constexpr char kEmptyPathDigest[] = "d41d8cd98f00b204e9800998ecf8427e";

inline std::string CodeText(const std::string& text) {
    static const std::string kPreamble = "\n.string\ts_0\t\"\"\n\tsourcefile\ts_0";
    static const std::string kEnd = "\n; end of compiled file\n";
    std::string body =
        text.compare(0, kPreamble.size(), kPreamble) == 0 ? text.substr(kPreamble.size()) : text;
    if (body.size() >= kEnd.size() &&
        body.compare(body.size() - kEnd.size(), kEnd.size(), kEnd) == 0) {
        body.resize(body.size() - kEnd.size());
    }
    if (!body.empty() && body[0] == '\n') body.erase(0, 1);
    std::string result;
    bool line_start = true;
    for (char c : body) {
        if (c == '\t') {
            result += line_start ? "  " : " ";
        } else {
            result += c;
        }
        line_start = c == '\n';
    }
    return result;
}

struct CodeRun {
    std::string code;    // the assembly text in the form of CodeText
    std::string errors;  // the diagnostics
    int result = 0;      // 1 when errors were counted
    bool ended = false;  // whether the end comment was written
};

// Compiles `source` as the only input file, with the builtin functions of
// `calls` when given.
inline CodeRun CompileCode(const std::string& source, std::vector<std::string> options = {},
                           ExternalCallManager* calls = nullptr) {
    TestApplication application(std::move(options));
    StringOutput output;
    CodeRun run;
    {
        FileCompilerParser parser(nullptr, &output, calls, &application,
                                  application.DefaultOutputLevel(), application.DefaultAccess(), 0);
        delete parser.SetTokenizer(
            new Tokenizer(source.data(), static_cast<int>(source.size()), 0));
        parser.SetLastFile();
        run.result = parser.Parse();
    }
    int length = 0;
    const char* text = output.Text(&length);
    std::string assembly(text, length);
    run.ended = assembly.find("\n; end of compiled file\n") != std::string::npos;
    run.code = CodeText(assembly);
    run.errors = application.Errors();
    return run;
}
