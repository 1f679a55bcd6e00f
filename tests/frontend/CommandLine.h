// A test's command line for an application: "zkc" and the given arguments as a writable,
// null-terminated argument vector that lives as long as the object.
#pragma once

#include <string>
#include <vector>

class CommandLine {
   public:
    CommandLine(std::vector<std::string> arguments) : strings_(std::move(arguments)) {
        strings_.insert(strings_.begin(), "zkc");
        for (std::string& s : strings_) pointers_.push_back(s.data());
        pointers_.push_back(nullptr);
    }
    int Count() const { return static_cast<int>(strings_.size()); }
    char** Vector() { return pointers_.data(); }

   private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};
