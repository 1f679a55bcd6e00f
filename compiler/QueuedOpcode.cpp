/*
 * Replays buffered opcode entries in the back end. The base Replay restores the entry's recorded
 * source line through EmitExplicitLine. Each subclass calls it first, then passes its stored
 * operands to the matching CompilerParser writer. The code therefore comes out as if written on
 * its original line.
 */
#include "compiler/QueuedOpcode.h"

#include "compiler/CompilerParser.h"

void QueuedOpcode::Replay(CompilerParser* parser) { parser->EmitExplicitLine(line_); }

void QueuedOpcode_Integer::Replay(CompilerParser* parser) {
    QueuedOpcode::Replay(parser);
    parser->WriteOpcode(Opcode(), operand_, operand2_);
}

void QueuedOpcode_Double::Replay(CompilerParser* parser) {
    QueuedOpcode::Replay(parser);
    parser->WriteFloatOpcode(Opcode(), value_);
}

void QueuedOpcode_Label::Replay(CompilerParser* parser) {
    QueuedOpcode::Replay(parser);
    parser->WriteLabel(kind_, number_);
}

void QueuedOpcode_Text::Replay(CompilerParser* parser) {
    QueuedOpcode::Replay(parser);
    parser->WriteTextOperand(Opcode(), text_, length_, lowercase_);
}

void QueuedOpcode_Variable::Replay(CompilerParser* parser) {
    QueuedOpcode::Replay(parser);
    parser->WriteVariableOpcode(pop_, id_, scope_, alias_id_, reference_);
}

void QueuedOpcode_With_Label::Replay(CompilerParser* parser) {
    QueuedOpcode::Replay(parser);
    parser->WriteJump(Opcode(), kind_, number_);
}

void QueuedOpcode_With_Label_and_Immediate::Replay(CompilerParser* parser) {
    QueuedOpcode::Replay(parser);
    parser->WriteJumpWithOperand(Opcode(), kind_, number_, immediate_);
}
