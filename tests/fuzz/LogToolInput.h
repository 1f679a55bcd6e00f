// The input of the zkprof and zkcov fuzz targets: an optional first line of options, then the
// engine's log, written to a file in a scratch directory for the program to read.
//
//   -M -p 12 -f a.zkc          <- options: only when the first byte is '-'
//   Jan 5 2024 10:00:00.000000<TAB>12<TAB>Function Call<TAB>...
//
// Only the options that choose what is read and reported are taken (`allowed` lists the letters;
// `with_value` those that take the next word); the others, which would name files outside the
// scratch directory, are dropped. Letters of `own` are the target's own switches: Flag tells
// whether the line held them, and they do not reach the program. The program's argument vector is
// built of what is left, the output option pointing into the scratch directory, and the log's path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/String.h"
#include "tests/support/TempDir.h"

// A tool's application that drops its messages (the report lines waiting still go out first, as
// before a message).
template <class Application>
class QuietApplication : public Application {
   public:
    using Application::Application;
    int ReportError(const String& /*message*/) override {
        this->FlushLines();
        return 1;
    }
};

class LogToolInput {
   public:
    // Options after the first line are not looked at: a program has a handful.
    static constexpr size_t kMaxOptions = 8;

    LogToolInput(const char* program, const char* allowed, const char* with_value,
                 const char* own = "")
        : allowed_(allowed), with_value_(with_value), own_(own) {
        words_.push_back(program);
    }

    // Splits |data| into options and log, writes the log to the scratch file and returns the
    // log's bytes after the options line.
    std::string Take(const TempDir& scratch, const uint8_t* data, size_t size) {
        words_.resize(1);
        flags_.clear();
        const char* text = reinterpret_cast<const char*>(data);
        size_t start = 0;
        if (size > 0 && text[0] == '-') {
            const char* end = static_cast<const char*>(std::memchr(text, '\n', size));
            start = end != nullptr ? static_cast<size_t>(end - text) + 1 : size;
            TakeOptions(std::string(text, end != nullptr ? end - text : size));
        }
        log_path_ = scratch / "engine.log";
        output_path_ = scratch / "report.txt";
        std::string log(text + start, size - start);
        std::FILE* file = std::fopen(log_path_.c_str(), "wb");
        if (file != nullptr) {
            std::fwrite(log.data(), 1, log.size(), file);
            std::fclose(file);
        }
        return log;
    }

    const std::string& LogPath() const { return log_path_; }
    // True when the options line held the target's own switch -<letter>.
    bool Flag(char letter) const { return flags_.find(letter) != std::string::npos; }

    // Adds a word to the argument vector before the output option and the log.
    void Add(const std::string& word) { words_.push_back(word); }

    // The argument vector: the options taken, -o <scratch>/report.txt and the log's path. Valid
    // until the next Take or Add.
    std::vector<char*>& Arguments() {
        all_ = words_;
        all_.push_back("-o");
        all_.push_back(output_path_);
        all_.push_back(log_path_);
        pointers_.clear();
        for (std::string& word : all_) pointers_.push_back(word.data());
        pointers_.push_back(nullptr);
        return pointers_;
    }
    int Count() const { return static_cast<int>(pointers_.size()) - 1; }

   private:
    void TakeOptions(const std::string& line) {
        std::vector<std::string> tokens;
        size_t at = 0;
        while (at < line.size() && tokens.size() < 2 * kMaxOptions) {
            size_t end = line.find(' ', at);
            if (end == std::string::npos) end = line.size();
            if (end > at) tokens.push_back(line.substr(at, end - at));
            at = end + 1;
        }
        for (size_t i = 0; i < tokens.size(); ++i) {
            const std::string& token = tokens[i];
            if (token.size() != 2 || token[0] != '-' || token[1] == '\0') continue;
            if (std::strchr(own_, token[1]) != nullptr) {
                flags_ += token[1];
                continue;
            }
            if (std::strchr(allowed_, token[1]) == nullptr) continue;
            words_.push_back(token);
            if (std::strchr(with_value_, token[1]) != nullptr && i + 1 < tokens.size()) {
                words_.push_back(tokens[++i]);
            }
        }
    }

    const char* allowed_;
    const char* with_value_;
    const char* own_;
    std::string flags_;
    std::vector<std::string> words_;
    std::vector<std::string> all_;
    std::vector<char*> pointers_;
    std::string log_path_;
    std::string output_path_;
};
