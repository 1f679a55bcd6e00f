/*
 * A null target leaves a plain named Variable; otherwise the Variable switches to reference form
 * and retains the target, whose kind TargetKind reports.
 */
#include "values/ReferenceVariable.h"

ReferenceVariable::ReferenceVariable(const char* name, int32_t length, Variable* target)
    : Variable(name, length) {
    if (target == nullptr) return;
    form_ = Form::kReference;
    target_ = target;
    target->Retain();
}

int32_t ReferenceVariable::TargetKind() {
    return form_ == Form::kReference ? target_->Kind() : Kind();
}
