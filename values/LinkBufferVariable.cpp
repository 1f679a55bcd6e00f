// The LinkBuffer operations that take a Variable. They live with the value
// model, which the core does not depend on.
#include "core/LinkBuffer.h"
#include "values/Variable.h"

void LinkBuffer::ConcatVariable(Variable* variable) {
    String& text = variable->Value();
    ConcatString(text.Text(), text.Length());
}

void LinkBuffer::PrependVariable(Variable* variable) {
    String& text = variable->Value();
    PrependString(text.Text(), text.Length());
}
