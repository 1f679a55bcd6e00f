// The client of the GLR engine's tests: one token per character of its input ('N' is the token
// NAME, '!' a code beyond the table), one column per character. Actions merge their values into
// one literal and record a tag; messages and ambiguity reports are kept.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "template/tcGlrEngine.h"
#include "template/tcParseTree.h"

class EngineTestClient : public tcGlrClient {
   public:
    explicit EngineTestClient(std::string input) : input_(std::move(input)) {}

    int Lex(tcParseTree** value, tcLocation* location) override {
        int column = static_cast<int>(position_) + 1;
        *location = {1, column, 1, column};
        if (position_ >= input_.size()) {
            *value = new tcParseTree_Literal(1, 1, input_.data() + position_, 0);
            return 0;
        }
        char c = input_[position_];
        *value = new tcParseTree_Literal(1, 1, input_.data() + position_, 1);
        position_++;
        if (c == 'N') return 300;
        if (c == '!') return 1000;
        return static_cast<unsigned char>(c);
    }
    void ReportError(const tcLocation& l, const char* message) override {
        char text[256];
        std::snprintf(text, sizeof text, "At %d:%d-%d:%d - %s", l.first_line, l.first_column,
                      l.last_line, l.last_column, message);
        errors.push_back(text);
    }
    void ReportAmbiguity(const std::string& text) override { ambiguity += text; }

    tcParseTree* Merge(int tag, tcNodeList values) {
        log.push_back(tag);
        auto* merged = new tcParseTree_Literal(values);
        if (tag == 0 && merged->Text() != nullptr) {
            result.assign(merged->Text(), static_cast<size_t>(merged->Length()));
        }
        return merged;
    }

    std::vector<int> log;
    std::vector<std::string> errors;
    std::string ambiguity;
    std::string result;

   private:
    std::string input_;
    size_t position_ = 0;
};

inline int FailRule(EngineTestClient* client, tcParseTree** values, const tcLocation* locations,
                    int count, const char* message) {
    for (int i = 1; i < count; i++) delete values[i];
    client->ReportError(locations[0], message);
    delete values[0];
    return tcGlrEngine::kActionError;
}
