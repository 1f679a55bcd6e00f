// The page of a test program: keeps every byte written and every header sent, for tests to
// compare.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/Output.h"

class TestOutput : public Output {
   public:
    int Write(const char* data, int length) override {
        if (length < 0) length = data ? static_cast<int>(std::char_traits<char>::length(data)) : 0;
        text_.append(data, static_cast<size_t>(length));
        return length;
    }
    int Flush() override {
        flushes_++;
        return 0;
    }
    int OutputKind() override { return 0; }
    using Output::OutputHeader;
    // Keeps copies; a block handed over is deleted (array delete) at once.
    int OutputHeader(char* name, int name_length, int adopt_name, char* value, int value_length,
                     int adopt_value) override {
        headers_.emplace_back(std::string(name, static_cast<size_t>(name_length)),
                              std::string(value, static_cast<size_t>(value_length)));
        if (adopt_name) delete[] name;
        if (adopt_value) delete[] value;
        return 1;
    }

    std::string& Text() { return text_; }
    const std::vector<std::pair<std::string, std::string>>& Headers() const { return headers_; }
    int Flushes() const { return flushes_; }

   private:
    std::string text_;
    std::vector<std::pair<std::string, std::string>> headers_;
    int flushes_ = 0;
};
