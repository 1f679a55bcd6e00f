// Test support: an application whose diagnostics are collected in memory,
// and compiling a source text held in memory into assembly text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "compiler/CompilerApplication.h"
#include "compiler/FileCompilerParser.h"
#include "compiler/StringOutput.h"
#include "compiler/Tokenizer.h"

// A compiler application over the given options ("zkc1" comes first), with
// standard error collected in `Errors()`.
class TestApplication : public CompilerApplication {
   public:
    explicit TestApplication(std::vector<std::string> options = {})
        : TestApplication(Storage(std::move(options))) {}

    ~TestApplication() override { SetOutput(previous_); }

    ExternalCallManager* GetExternalCallManager() override { return nullptr; }
    const char* SystemErrorText() override { return "no system error"; }

    std::string Errors() {
        int length = 0;
        const char* text = errors_.Text(&length);
        return std::string(text, length);
    }

   private:
    struct Arguments {
        std::vector<std::string> words;
        std::vector<char*> pointers;
    };
    static std::shared_ptr<Arguments> Storage(std::vector<std::string> options) {
        auto arguments = std::make_shared<Arguments>();
        arguments->words.push_back("zkc1");
        for (std::string& option : options) arguments->words.push_back(std::move(option));
        for (std::string& word : arguments->words) arguments->pointers.push_back(word.data());
        arguments->pointers.push_back(nullptr);
        return arguments;
    }
    explicit TestApplication(std::shared_ptr<Arguments> arguments)
        : CompilerApplication(static_cast<int>(arguments->words.size()),
                              arguments->pointers.data()),
          arguments_(arguments) {
        previous_ = SetOutput(&errors_);
        ParseCommandLine();
    }

    std::shared_ptr<Arguments> arguments_;
    StringOutput errors_;
    Output* previous_ = nullptr;
};

struct Compiled {
    std::string text;  // the assembly text
    int result = 0;    // the parse result: 1 when errors were counted
};

// Compiles `source` as the last (and only) input file.
inline Compiled Compile(const std::string& source, CompilerApplication* application = nullptr) {
    StringOutput output;
    Compiled compiled;
    {
        FileCompilerParser parser(nullptr, &output, nullptr, application,
                                  application != nullptr ? application->DefaultOutputLevel() : -1,
                                  application != nullptr ? application->DefaultAccess() : -1, 0);
        delete parser.SetTokenizer(
            new Tokenizer(source.data(), static_cast<int>(source.size()), 0));
        parser.SetLastFile();
        compiled.result = parser.Parse();
    }
    int length = 0;
    const char* text = output.Text(&length);
    compiled.text.assign(text, length);
    return compiled;
}

// The assembly text of a memory source: the lines after its preamble (the
// path constant and the sourcefile instruction), tabs shown as '|'.
inline std::string Body(const std::string& text) {
    std::string preamble = "\n.string\ts_0\t\"\"\n\tsourcefile\ts_0";
    std::string body =
        text.compare(0, preamble.size(), preamble) == 0 ? text.substr(preamble.size()) : text;
    for (char& c : body) {
        if (c == '\t') c = '|';
    }
    return body;
}
