/*
 * Holds a library's requested name and kind; the copy leaves the error text default-constructed.
 */
#include "core/ExternalLibrary.h"

ExternalLibrary::ExternalLibrary(const char* name, int kind) : name_(name), kind_(kind) {}

ExternalLibrary::ExternalLibrary(const ExternalLibrary& other)
    : name_(other.name_), kind_(other.kind_) {}

ExternalLibrary::~ExternalLibrary() = default;
