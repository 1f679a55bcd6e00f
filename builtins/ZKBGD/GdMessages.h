// libgd's warnings and errors, which it would print on the server's standard error: a sink
// installed in each copy of libgd the programs use hands each to the row running on the calling
// thread, where the first of the call becomes the program's last-error text (the first says
// what went wrong; libgd's later ones say how it gave up). Messages that come while no row runs
// are dropped.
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

// Sets up the libgd the program's state is bound to, once for each copy of libgd loaded: its
// font cache, which is process-wide, and the message sink. The library holds a reference of
// its own on that libgd from then on, so the host may unload "GD" when a program ends; when
// this library is unloaded it shuts the font cache down, restores libgd's own printing and
// lets go.
void GdSetUpLibrary(zkProgram program, GdState* state);
