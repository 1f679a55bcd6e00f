/*
 * Owns one named persistent entry: the constructor copies the name, and the destructor hands the
 * data to its callback or to free() and deletes the copy.
 */
#include "compiler/ExternalCallPersistentData.h"

#include <cstdlib>
#include <cstring>

ExternalCallPersistentData::ExternalCallPersistentData(void* owner, const char* name, int length,
                                                       void* data, FreeCallback free_callback)
    : owner_(owner), data_(data), free_callback_(free_callback) {
    if (name == nullptr) {
        name = "";
        length = 0;
    }
    name_length_ = length < 0 ? static_cast<int>(strlen(name)) : length;
    // At least one byte is allocated; the copy has no NUL, so readers must go by NameLength.
    name_ = new char[name_length_ > 0 ? name_length_ : 1];
    memcpy(name_, name, name_length_);
}

ExternalCallPersistentData::~ExternalCallPersistentData() {
    if (free_callback_ != nullptr) {
        free_callback_(owner_, data_);
    } else {
        free(data_);
    }
    delete[] name_;
}
