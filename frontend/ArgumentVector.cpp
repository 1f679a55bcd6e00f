/*
 * Owns each argument as a String, kept in order. Add discards the cached pointer array, so the
 * next Vector call rebuilds it with the new argument.
 */
#include "frontend/ArgumentVector.h"

ArgumentVector::~ArgumentVector() { delete[] vector_; }

void ArgumentVector::Add(const char* argument) {
    arguments_.Insert(new String(argument, -1), ListPosition::kTail);
    delete[] vector_;
    vector_ = nullptr;
}

const char* const* ArgumentVector::Vector() {
    if (vector_ == nullptr) {
        vector_ = new const char*[arguments_.Count() + 1];
        int index = 0;
        for (String* argument = arguments_.First(); argument != nullptr;
             argument = arguments_.Next()) {
            vector_[index++] = argument->Text();
        }
        vector_[index] = nullptr;
    }
    return vector_;
}
