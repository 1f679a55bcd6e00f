// Fragments: the flat description of a template between the parse-tree walk and code
// generation. The compile context's builders create one fragment per piece of text, tag
// boundary or tag, in source order, and link the parts of a block (start, continue, stop, else,
// end) to each other; the generator walks them once, writing code and recording in them the
// code positions it must patch later. Every fragment is owned by the context's fragment list:
// the links between fragments, the lists of continues and stops, and the attribute nodes (which
// live in the parse tree) are not owned. Text pointers point into the template text.
#pragma once

#include <cstdint>

#include "core/List.h"
#include "core/String.h"
#include "template/tcVariablePath.h"

class tcParseTree_Attribute;

class tcFrag {
   public:
    static constexpr int32_t kHTML = 0;
    static constexpr int32_t kItemStart = 1;
    static constexpr int32_t kItemEnd = 2;
    static constexpr int32_t kFragment = 3;
    static constexpr int32_t kGlobalEntity = 4;
    static constexpr int32_t kEntity = 5;
    static constexpr int32_t kForeachStart = 6;
    static constexpr int32_t kForeachContinue = 7;
    static constexpr int32_t kForeachStop = 8;
    static constexpr int32_t kForeachEnd = 9;
    static constexpr int32_t kIfStart = 10;
    static constexpr int32_t kElseif = 11;
    static constexpr int32_t kElse = 12;
    static constexpr int32_t kIfEnd = 13;
    static constexpr int32_t kExit = 14;
    static constexpr int32_t kAssign = 15;
    static constexpr int32_t kWhileStart = 16;
    static constexpr int32_t kWhileContinue = 17;
    static constexpr int32_t kWhileStop = 18;
    static constexpr int32_t kWhileEnd = 19;
    static constexpr int32_t kSetOutputFlags = 20;
    static constexpr int32_t kEval = 21;
    static constexpr int32_t kDo = 22;
    static constexpr int32_t kCallStart = 23;
    static constexpr int32_t kCallContinue = 24;
    static constexpr int32_t kCallStop = 25;
    static constexpr int32_t kCallEnd = 26;
    static constexpr int32_t kCaptureStart = 27;
    static constexpr int32_t kCaptureEnd = 28;

    tcFrag(int32_t kind, int32_t line) : kind(kind), line(line) {}
    virtual ~tcFrag() = default;
    tcFrag(const tcFrag&) = delete;
    tcFrag& operator=(const tcFrag&) = delete;

    int32_t kind;
    int32_t line;
};

class tcFrag_HTML : public tcFrag {
   public:
    tcFrag_HTML(const char* text, int32_t length, int32_t line)
        : tcFrag(kHTML, line), text(text), length(length) {}
    const char* text;
    int32_t length;
};

// An item's start (names and texts escaped for single quotes) or its end (copies of the
// start's).
class tcFrag_Item : public tcFrag {
   public:
    tcFrag_Item(const char* name, int32_t nameLength, const char* param, int32_t paramLength,
                int32_t line);
    tcFrag_Item(const String& name, const String& param, int32_t line);
    String name;
    String param;
};

class tcFrag_Fragment : public tcFrag {
   public:
    tcFrag_Fragment(const char* code, int32_t codeLength, const char* share, int32_t shareLength,
                    bool global, int32_t line);
    String code;  // escaped for single quotes
    tcVariablePath share;
};

class tcFrag_Entity : public tcFrag {
   public:
    tcFrag_Entity(const char* text, int32_t length, int32_t encoding, int32_t line, int32_t kind);
    tcVariablePath path;
    int32_t encoding;  // 0, or 'a', 'e', 'j', 's'
};

class tcFrag_Global_Entity : public tcFrag_Entity {
   public:
    tcFrag_Global_Entity(const char* text, int32_t length, int32_t encoding, int32_t line)
        : tcFrag_Entity(text, length, encoding, line, kGlobalEntity) {}
};

// A continue or stop of a loop or call: a forward jump patched at the block's end.
class tcFrag_Jump : public tcFrag {
   public:
    tcFrag_Jump(int32_t kind, int32_t line) : tcFrag(kind, line) {}
    int32_t jump_operand = 0;  // position of the jump's operand, once written
};

class tcFrag_Foreach_Continue : public tcFrag_Jump {
   public:
    explicit tcFrag_Foreach_Continue(int32_t line) : tcFrag_Jump(kForeachContinue, line) {}
};

class tcFrag_Foreach_Stop : public tcFrag_Jump {
   public:
    explicit tcFrag_Foreach_Stop(int32_t line) : tcFrag_Jump(kForeachStop, line) {}
};

class tcFrag_Foreach_End;

class tcFrag_Foreach_Start : public tcFrag {
   public:
    tcFrag_Foreach_Start(const char* iterator, int32_t iteratorLength, const char* array,
                         int32_t arrayLength, bool global, int32_t line)
        : tcFrag(kForeachStart, line),
          iterator(iterator),
          iterator_length(iteratorLength),
          array(array, arrayLength, global) {}
    const char* iterator;
    int32_t iterator_length;
    tcVariablePath array;
    int32_t loop_head = -1;
    int32_t exit_jump = 0;
    tcFrag_Foreach_End* end = nullptr;
    List<tcFrag_Foreach_Continue> continues{0};
    List<tcFrag_Foreach_Stop> stops{0};
};

class tcFrag_Foreach_End : public tcFrag {
   public:
    tcFrag_Foreach_End(tcFrag_Foreach_Start* start, int32_t line)
        : tcFrag(kForeachEnd, line), start(start) {}
    tcFrag_Foreach_Start* start;
};

// A branch with a condition: an if start, an elseif or a while start.
class tcFrag_Conditional : public tcFrag {
   public:
    tcFrag_Conditional(int32_t kind, int32_t line, const char* expression, int32_t length)
        : tcFrag(kind, line), expression(expression), expression_length(length) {}
    const char* expression;
    int32_t expression_length;
    int32_t pending_jump = 0;  // the operand of the branch's unresolved forward jump
};

class tcFrag_Elseif;
class tcFrag_Else;
class tcFrag_If_End;

class tcFrag_If_Start : public tcFrag_Conditional {
   public:
    tcFrag_If_Start(const char* expression, int32_t length, int32_t line)
        : tcFrag_Conditional(kIfStart, line, expression, length) {}
    List<tcFrag_Elseif> elseifs{0};
    tcFrag_Else* else_branch = nullptr;
    tcFrag_If_End* end = nullptr;
};

class tcFrag_Elseif : public tcFrag_Conditional {
   public:
    tcFrag_Elseif(tcFrag_If_Start* ifStart, tcFrag_Conditional* previous, const char* expression,
                  int32_t length, int32_t line)
        : tcFrag_Conditional(kElseif, line, expression, length),
          if_start(ifStart),
          previous(previous) {}
    tcFrag_If_Start* if_start;
    tcFrag_Conditional* previous;  // the branch before it: the last elseif, or the if start
};

class tcFrag_Else : public tcFrag {
   public:
    tcFrag_Else(tcFrag_If_Start* ifStart, int32_t line) : tcFrag(kElse, line), if_start(ifStart) {}
    tcFrag_If_Start* if_start;
};

class tcFrag_If_End : public tcFrag {
   public:
    tcFrag_If_End(tcFrag_If_Start* ifStart, int32_t line)
        : tcFrag(kIfEnd, line), if_start(ifStart) {}
    tcFrag_If_Start* if_start;
};

class tcFrag_Assign : public tcFrag {
   public:
    tcFrag_Assign(const char* name, int32_t nameLength, const char* value, int32_t valueLength,
                  int32_t line)
        : tcFrag(kAssign, line),
          name(name),
          name_length(nameLength),
          value(value),
          value_length(valueLength) {}
    const char* name;
    int32_t name_length;
    const char* value;  // the expression
    int32_t value_length;
};

class tcFrag_While_Continue : public tcFrag_Jump {
   public:
    explicit tcFrag_While_Continue(int32_t line) : tcFrag_Jump(kWhileContinue, line) {}
};

class tcFrag_While_Stop : public tcFrag_Jump {
   public:
    explicit tcFrag_While_Stop(int32_t line) : tcFrag_Jump(kWhileStop, line) {}
};

class tcFrag_While_End;

class tcFrag_While_Start : public tcFrag_Conditional {
   public:
    tcFrag_While_Start(const char* expression, int32_t length, int32_t line)
        : tcFrag_Conditional(kWhileStart, line, expression, length) {}
    int32_t loop_head = 0;
    tcFrag_While_End* end = nullptr;
    List<tcFrag_While_Continue> continues{0};
    List<tcFrag_While_Stop> stops{0};
};

class tcFrag_While_End : public tcFrag {
   public:
    tcFrag_While_End(tcFrag_While_Start* start, int32_t line)
        : tcFrag(kWhileEnd, line), start(start) {}
    tcFrag_While_Start* start;
};

// A zkt:zirk tag: bit value 1 is output, 2 whitespace compression; mask says which it sets.
class tcFrag_SetOutputFlags : public tcFrag {
   public:
    tcFrag_SetOutputFlags(int32_t values, int32_t mask, int32_t line)
        : tcFrag(kSetOutputFlags, line), values(values), mask(mask) {}
    int32_t values;
    int32_t mask;
};

class tcFrag_Eval : public tcFrag {
   public:
    tcFrag_Eval(const char* expression, int32_t length, int32_t line)
        : tcFrag(kEval, line), expression(expression), expression_length(length) {}
    const char* expression;
    int32_t expression_length;
};

class tcFrag_Do : public tcFrag {
   public:
    tcFrag_Do(tcParseTree_Attribute* name, tcParseTree_Attribute* file,
              tcParseTree_Attribute* value, int32_t line)
        : tcFrag(kDo, line), name(name), file(file), value(value) {}
    tcParseTree_Attribute* name;
    tcParseTree_Attribute* file;
    tcParseTree_Attribute* value;
};

class tcFrag_Call_Continue : public tcFrag_Jump {
   public:
    explicit tcFrag_Call_Continue(int32_t line) : tcFrag_Jump(kCallContinue, line) {}
};

class tcFrag_Call_Stop : public tcFrag_Jump {
   public:
    explicit tcFrag_Call_Stop(int32_t line) : tcFrag_Jump(kCallStop, line) {}
};

class tcFrag_Call_End;

class tcFrag_Call_Start : public tcFrag {
   public:
    // The attributes of a zkt:call, in this order; each may be null.
    enum Attribute {
        kAction,
        kMethod,
        kContentType,
        kFields,
        kFiles,
        kCertfile,
        kCertvalue,
        kCerttype,
        kCertpass,
        kTimeout,
        kHeaders,
        kFlags,
        kPinAlgorithm,
        kPinDigest,
        kAttributeCount
    };

    tcFrag_Call_Start(tcParseTree_Attribute* const* attributes, int32_t line);
    int32_t label_operand = 0;  // the operand of the httpn label
    int32_t body_start = 0;     // the position after httpn
    tcFrag_Call_End* end = nullptr;
    List<tcFrag_Call_Continue> continues{0};
    List<tcFrag_Call_Stop> stops{0};
    tcParseTree_Attribute* attributes[kAttributeCount];
};

class tcFrag_Call_End : public tcFrag {
   public:
    tcFrag_Call_End(tcFrag_Call_Start* start, int32_t line)
        : tcFrag(kCallEnd, line), start(start) {}
    tcFrag_Call_Start* start;
};

class tcFrag_Capture_End;

class tcFrag_Capture_Start : public tcFrag {
   public:
    tcFrag_Capture_Start(tcParseTree_Attribute* variable, int32_t line)
        : tcFrag(kCaptureStart, line), variable(variable) {}
    tcFrag_Capture_End* end = nullptr;
    tcParseTree_Attribute* variable;
};

class tcFrag_Capture_End : public tcFrag {
   public:
    tcFrag_Capture_End(tcFrag_Capture_Start* start, int32_t line)
        : tcFrag(kCaptureEnd, line), start(start) {}
    tcFrag_Capture_Start* start;
};
