// Helpers shared by the sources of Variable and its kinds.
#pragma once

#include "values/Variable.h"

// Keeps a Variable alive until the end of the scope, for operations that may
// release its last outside reference while they run (an aggregate holding
// itself). It counts on the object alone, so a reference's target is left
// alone even when the object changes form in between.
class SelfHold {
   public:
    SelfHold(Variable* variable, bool needed) : variable_(needed ? variable : nullptr) {
        if (variable_ != nullptr) ++variable_->reference_count_;
    }
    ~SelfHold() {
        if (variable_ != nullptr && --variable_->reference_count_ == 0) delete variable_;
    }
    SelfHold(const SelfHold&) = delete;
    SelfHold& operator=(const SelfHold&) = delete;

   private:
    Variable* variable_;
};

// Marks one kind of walk as running on a Variable; Entered() is false when
// that walk was already running on it, which means the value holds itself.
class WalkGuard {
   public:
    WalkGuard(Variable* variable, uint8_t walk)
        : variable_(variable), walk_(walk), entered_((variable->walking_ & walk) == 0) {
        if (entered_) variable_->walking_ |= walk_;
    }
    ~WalkGuard() {
        if (entered_) variable_->walking_ &= static_cast<uint8_t>(~walk_);
    }
    bool Entered() const { return entered_; }
    WalkGuard(const WalkGuard&) = delete;
    WalkGuard& operator=(const WalkGuard&) = delete;

   private:
    Variable* variable_;
    uint8_t walk_;
    bool entered_;
};
