// Test support for the end of the input and the -L and -d back ends: a parser
// whose comment blocks starting with '!' are commands to the compiler state,
// so that tests can record calls, define functions and open blocks at a given
// source line without the tags that normally do it. Commands, separated by
// ';':
//   call NAME N       a call of NAME with N arguments, as tag code records it
//   define NAME N     a function of the sources with N parameters
//   open KIND         an open block: if, while, import, commerce, pop,
//                     lockfile, call, foreach, for, capture, smtp, async
//   function NAME P.. a function header with parameters P ("&p": by reference)
//   end               the end of the open function
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CompilerTestSupport.h"
#include "compiler/CoverageCompilerParser.h"
#include "compiler/DoxygenCompilerParser.h"

template <class Base>
class ScriptedParser : public Base {
   public:
    using Base::Base;

    int Comment(const char* text, int length) override {
        std::string block(text, length);
        if (block.empty() || block[0] != '!') return Base::Comment(text, length);
        std::stringstream commands(block.substr(1));
        std::string command;
        while (std::getline(commands, command, ';')) Run(command);
        return 0;
    }

   private:
    void Run(const std::string& command) {
        std::stringstream words(command);
        std::string verb;
        std::string name;
        words >> verb >> name;
        int number = 0;
        if (verb == "call" || verb == "define") words >> number;
        if (verb == "call")
            this->DeclareFunctionCall(name.data(), static_cast<int>(name.size()), number);
        if (verb == "define")
            this->RecordDefinedFunction(name.data(), static_cast<int>(name.size()), number);
        if (verb == "open") Open(name);
        if (verb == "function") {
            this->BeginFunction(name.data(), static_cast<int>(name.size()), 0, -1, -1, -1);
            this->current_local_table_ = &this->function_table_;
            std::string parameter;
            for (int id = 0; words >> parameter; id++) {
                bool reference = parameter[0] == '&';
                if (reference) parameter.erase(0, 1);
                this->DeclareParameter(parameter.data(), static_cast<int>(parameter.size()), id,
                                       reference ? 0 : 1);
            }
        }
        if (verb == "end") {
            this->EndFunction();
            this->current_local_table_ = this->global_table_;
        }
    }

    void Open(const std::string& kind) {
        int line = this->CurrentLine();
        const char* file = "";
        static const struct {
            const char* kind;
            int stack;
        } kLoops[] = {
            {"while", CompilerParser::kLoopWhile},       {"import", CompilerParser::kLoopImport},
            {"commerce", CompilerParser::kLoopCommerce}, {"pop", CompilerParser::kLoopPop},
            {"lockfile", CompilerParser::kLoopLockFile}, {"call", CompilerParser::kLoopCall},
            {"foreach", CompilerParser::kLoopForEach},   {"for", CompilerParser::kLoopFor},
        };
        for (const auto& loop : kLoops) {
            if (kind == loop.kind)
                this->loop_stacks_[loop.stack].push_back(
                    std::make_unique<Resolution_Info>(1, line, file));
        }
        if (kind == "if")
            this->if_stack_.push_back(std::make_unique<If_Resolution_Info>(1, line, file, 0));
        if (kind == "capture")
            this->capture_stack_.push_back(
                std::make_unique<Capture_Resolution_Info>(1, line, file, -1));
        if (kind == "smtp")
            this->open_mail_block_ = std::make_unique<Resolution_Info>(1, line, file);
        if (kind == "async")
            this->open_async_block_ = std::make_unique<Resolution_Info>(1, line, file);
    }
};

struct BackEndRun {
    std::string text;    // the output
    int result = 0;      // the parse result: 1 when errors were counted
    std::string errors;  // standard error
};

// Compiles `source` as the only input file through a parser that `make`
// creates over the output.
template <class Make>
BackEndRun RunBackEnd(const std::string& source, TestApplication* application, Make make) {
    StringOutput output;
    BackEndRun run;
    {
        std::unique_ptr<FileCompilerParser> parser = make(&output);
        delete parser->SetTokenizer(
            new Tokenizer(source.data(), static_cast<int>(source.size()), 0));
        parser->SetLastFile();
        run.result = parser->Parse();
        // As the program ends a run: the line list is written here.
        parser->Finish();
    }
    int length = 0;
    const char* text = output.Text(&length);
    run.text.assign(text, length);
    run.errors = application->Errors();
    return run;
}

inline BackEndRun CompileAssembly(const std::string& source, TestApplication* application,
                                  ExternalCallManager* calls = nullptr) {
    return RunBackEnd(source, application,
                      [&](CompilerOutput* output) -> std::unique_ptr<FileCompilerParser> {
                          return std::make_unique<ScriptedParser<FileCompilerParser>>(
                              nullptr, output, calls, application,
                              application->DefaultOutputLevel(), application->DefaultAccess(), 0);
                      });
}

inline BackEndRun CompileLineList(const std::string& source, TestApplication* application) {
    return RunBackEnd(source, application,
                      [&](CompilerOutput* output) -> std::unique_ptr<FileCompilerParser> {
                          return std::make_unique<ScriptedParser<CoverageCompilerParser>>(
                              nullptr, output, nullptr, application,
                              application->DefaultOutputLevel(), application->DefaultAccess(), 0);
                      });
}

inline BackEndRun CompileDoxygen(const std::string& source, TestApplication* application) {
    return RunBackEnd(source, application,
                      [&](CompilerOutput* output) -> std::unique_ptr<FileCompilerParser> {
                          return std::make_unique<ScriptedParser<DoxygenCompilerParser>>(
                              nullptr, output, nullptr, application);
                      });
}
