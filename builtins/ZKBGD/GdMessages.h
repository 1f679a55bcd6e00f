// libgd's warnings and errors, which it would print on the server's standard error: a sink
// installed in libgd once per process hands each to the row running on the calling thread,
// where it becomes the program's last-error text. Messages that come while no row runs are
// dropped.
#pragma once

#include "hostbinding/HostInterface.h"

struct GdState;

// Hands one message to the innermost scope of the thread. REQUIRES: a scope lives.
void GdTakeMessage(const char* text);

// While it lives, libgd's messages on this thread go to its program. Scopes nest.
class GdMessageScope {
   public:
    explicit GdMessageScope(zkProgram program);
    ~GdMessageScope();
    GdMessageScope(const GdMessageScope&) = delete;
    GdMessageScope& operator=(const GdMessageScope&) = delete;

    // The first message libgd gave since the scope began, or null.
    const char* First() const { return first_[0] != '\0' ? first_ : nullptr; }

   private:
    friend void GdTakeMessage(const char* text);
    static constexpr int kFirstSize = 256;

    zkProgram program_;
    GdMessageScope* outer_;
    char first_[kFirstSize];
};

// Installs the sink through the program's libgd, once per process; later calls do nothing. The
// library restores libgd's own printing when it is unloaded.
void GdInstallMessageSink(zkProgram program, GdState* state);
