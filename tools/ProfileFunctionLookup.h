// ProfileFunctionLookup: the identity of the function a log record calls or
// returns from, for finding it without creating it. Script calls and returns
// name their compiled file; builtin calls and returns have an empty file. The
// lookup refers to the record's texts and must not outlive the record.
#pragma once

#include "tools/LogRecord.h"
#include "tools/ProfileFunctionKey.h"

class ProfileFunctionLookup : public ProfileFunctionKey {
   public:
    explicit ProfileFunctionLookup(const LogRecord* record);

    const String& File() const override;
    const String& Name() const override;

   private:
    const LogRecord* record_;
    String empty_;
};
