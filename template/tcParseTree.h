// The parse tree of a zkt: template. The grammar's actions build it bottom-up: every token
// arrives as a tcParseTree_Literal pointing into the parser's copy of the template text, and the
// actions combine tokens and nodes with the constructors below and with Append. The root is a
// tcParseTree_Template, owned by the parser; every other node is owned by its parent, and deleting
// a node deletes the children it holds. Literal texts are not owned: the template text must
// outlive the tree and everything made from it.
//
// Each node has a line span (FirstLine, LastLine; 0 = none yet) that grows as children are
// absorbed. Compile walks the tree into the compile context's fragments; Dump prints it. Both
// recurse once per tag body, so the parser keeps the nesting of bodies (Nesting) within its
// limit; deleting a tree does not recurse at all.
//
// Trailing node lists of the constructors and of AbsorbListed/DeleteListed name token nodes that
// the node does not keep: "absorbed" nodes widen the span and are deleted, "deleted" nodes are
// only deleted. Null entries of such lists are skipped.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "core/List.h"
#include "core/String.h"
#include "template/SearchableList.h"

class Output;
class tcCompileContext;
class tcParseTree;

using tcNodeList = std::initializer_list<tcParseTree*>;

class tcParseTree {
   public:
    // Node kinds, as Kind answers them.
    static constexpr int kLiteral = 0;
    static constexpr int kBoolean = 1;
    static constexpr int kTemplate = 2;
    static constexpr int kPrefix = 3;
    static constexpr int kEntity = 4;
    static constexpr int kItem = 5;
    static constexpr int kFragment = 6;
    static constexpr int kIfCond = 7;
    static constexpr int kIf = 8;
    static constexpr int kForeach = 9;
    static constexpr int kForeachcontinue = 10;
    static constexpr int kForeachstop = 11;
    static constexpr int kExit = 12;
    static constexpr int kComment = 13;
    static constexpr int kArray = 14;
    static constexpr int kShare = 15;
    static constexpr int kAssign = 16;
    static constexpr int kWhile = 17;
    static constexpr int kWhilecontinue = 18;
    static constexpr int kWhilestop = 19;
    static constexpr int kZirk = 20;
    static constexpr int kEval = 21;
    static constexpr int kDo = 22;
    static constexpr int kCall = 23;
    static constexpr int kCallcontinue = 24;
    static constexpr int kCallstop = 25;
    static constexpr int kCapture = 26;
    static constexpr int kAttribute = 27;
    static constexpr int kAttributeList = 28;

    tcParseTree() = default;
    tcParseTree(uint32_t firstLine, int32_t lastLine)
        : first_line_(firstLine), last_line_(lastLine) {}
    // Starts with span 0/0 and extends it by each listed node.
    explicit tcParseTree(tcNodeList nodes);
    virtual ~tcParseTree() = default;
    tcParseTree(const tcParseTree&) = delete;
    tcParseTree& operator=(const tcParseTree&) = delete;

    virtual int Kind() const = 0;
    // Prints the node and its children; nodes that are only parts of others print nothing.
    virtual void Dump(Output* output);
    // Adds the node's fragments to the context: null on success, else the error text (held by
    // the node or by the context, valid while both live).
    virtual const char* Compile(tcCompileContext* context);
    // Widens this span by the other node's: a FirstLine of 0 takes the other's, LastLine becomes
    // the larger of the two.
    virtual void ExtendSpan(tcParseTree* other);
    // Adds a child after construction; returns this node. Nodes that take no children delete it.
    virtual tcParseTree* Append(tcParseTree* child);
    // The source range a node stands for: only literals and entity prefixes have one.
    virtual bool TextRange(const char** text, int32_t* length) const;

    tcParseTree* DeleteListed(tcNodeList nodes);
    // ExtendSpan with each listed node, then deletes it.
    tcParseTree* AbsorbListed(tcNodeList nodes);

    uint32_t FirstLine() const { return first_line_; }
    int32_t LastLine() const { return last_line_; }
    // The tag bodies nested in the node along its deepest path: 1 + its body's for an item,
    // foreach, if, while, call or capture with a body; the deepest child's for a template or a
    // branch of an if; 0 for every other node.
    uint32_t Nesting() const { return nesting_; }

   protected:
    // Deletes the node and everything below it with a loop instead of recursion, however deep
    // the tree: each node hands its bodies over (ReleaseBodies) before it is deleted. Null is
    // skipped. Destructors delete their bodies with it.
    static void DeleteTree(tcParseTree* node);
    // Moves the nodes the node owns that may hold further nodes onto the stack of nodes still to
    // delete (MoveToPending); the node no longer owns them.
    virtual void ReleaseBodies(tcParseTree** pending);
    // Pushes *node (unless null) onto the stack of nodes still to delete and nulls *node.
    static void MoveToPending(tcParseTree** pending, tcParseTree** node);
    // The nesting of a tag whose body is the node (null: an empty body).
    static uint32_t NestingAround(const tcParseTree* body);

    uint32_t first_line_ = 0;
    int32_t last_line_ = 0;
    uint32_t nesting_ = 0;

   private:
    tcParseTree* next_pending_ = nullptr;
};

// A token, or a run of tokens merged into one text: the bytes from its first token's start to
// its last token's end. Text null means the empty text.
class tcParseTree_Literal : public tcParseTree {
   public:
    tcParseTree_Literal(uint32_t firstLine, int32_t lastLine, const char* text, int32_t length)
        : tcParseTree(firstLine, lastLine), text_(text), length_(length) {}
    // Starts empty (no text, span 0/0) and appends each listed literal.
    explicit tcParseTree_Literal(tcNodeList literals);
    int Kind() const override { return kLiteral; }
    const char* Compile(tcCompileContext* context) override;
    void Dump(Output* output) override;
    // Unites the other's text range with this one, then widens the span.
    void ExtendSpan(tcParseTree* other) override;
    // Absorbs the child: its range joins this one and it is deleted.
    tcParseTree* Append(tcParseTree* child) override;
    bool TextRange(const char** text, int32_t* length) const override;

    const char* Text() const { return text_; }
    int32_t Length() const { return length_; }

   private:
    const char* text_ = nullptr;
    int32_t length_ = 0;
};

// The on or off of a zkt:zirk attribute.
class tcParseTree_Boolean : public tcParseTree {
   public:
    tcParseTree_Boolean(bool value, tcNodeList extra) : value_(value) { DeleteListed(extra); }
    int Kind() const override { return kBoolean; }
    bool Value() const { return value_; }

   private:
    bool value_;
};

// A sequence of nodes. It never holds a nested Template nor two literals in a row: appending
// either flattens or merges.
class tcParseTree_Template : public tcParseTree {
   public:
    explicit tcParseTree_Template(tcNodeList nodes);
    ~tcParseTree_Template() override = default;
    int Kind() const override { return kTemplate; }
    const char* Compile(tcCompileContext* context) override;
    void Dump(Output* output) override;
    tcParseTree* Append(tcParseTree* child) override;
    List<tcParseTree>& Children() { return children_; }

   protected:
    void ReleaseBodies(tcParseTree** pending) override;

   private:
    List<tcParseTree> children_{1};
};

// "&zkt", "&zkta" ... of an entity: the encoding letter (0 for none) and the source range of the
// ampersand and the prefix word. Handed to an Entity, which keeps only the encoding.
class tcParseTree_Prefix : public tcParseTree {
   public:
    // Takes the span and the united text range of both literals and deletes them.
    tcParseTree_Prefix(int32_t encoding, tcParseTree* ampersand, tcParseTree* word);
    int Kind() const override { return kPrefix; }
    bool TextRange(const char** text, int32_t* length) const override;
    int32_t Encoding() const { return encoding_; }

   private:
    int32_t encoding_;
    const char* text_ = nullptr;
    int32_t length_ = 0;
};

class tcParseTree_Entity : public tcParseTree {
   public:
    // Deletes the prefix after copying its encoding; absorbs the extra nodes.
    tcParseTree_Entity(bool global, tcParseTree* prefix, tcParseTree* item, tcParseTree* name,
                       tcNodeList extra);
    ~tcParseTree_Entity() override;
    int Kind() const override { return kEntity; }
    const char* Compile(tcCompileContext* context) override;
    void Dump(Output* output) override;
    bool Global() const { return global_; }
    uint32_t Encoding() const { return encoding_; }
    tcParseTree_Literal* Item() const { return item_; }
    tcParseTree_Literal* Name() const { return name_; }

   private:
    bool global_;
    uint32_t encoding_ = 0;
    tcParseTree_Literal* item_;
    tcParseTree_Literal* name_;
};

class tcParseTree_Item : public tcParseTree {
   public:
    tcParseTree_Item(tcParseTree* name, tcParseTree* param);
    ~tcParseTree_Item() override;
    int Kind() const override { return kItem; }
    const char* Compile(tcCompileContext* context) override;
    void Dump(Output* output) override;
    // The child becomes the body.
    tcParseTree* Append(tcParseTree* child) override;
    tcParseTree_Literal* Name() const { return name_; }
    tcParseTree_Literal* Param() const { return param_; }
    tcParseTree* Body() const { return body_; }

   protected:
    void ReleaseBodies(tcParseTree** pending) override;

   private:
    tcParseTree_Literal* name_;
    tcParseTree_Literal* param_;
    tcParseTree* body_ = nullptr;
};

class tcParseTree_Fragment : public tcParseTree {
   public:
    // With a Share node: takes its path and global flag and deletes it.
    tcParseTree_Fragment(tcParseTree* code, tcParseTree* share);
    ~tcParseTree_Fragment() override;
    int Kind() const override { return kFragment; }
    const char* Compile(tcCompileContext* context) override;
    void Dump(Output* output) override;
    tcParseTree_Literal* Code() const { return code_; }
    tcParseTree_Literal* Share() const { return share_; }
    bool ShareGlobal() const { return share_global_; }

   private:
    tcParseTree_Literal* code_;
    tcParseTree_Literal* share_ = nullptr;
    bool share_global_ = false;
};

// One branch of an if: its condition (null for the else branch) and its body.
class tcParseTree_IfCond : public tcParseTree {
   public:
    tcParseTree_IfCond(tcParseTree* expression, tcParseTree* body, tcNodeList extra);
    ~tcParseTree_IfCond() override;
    int Kind() const override { return kIfCond; }
    tcParseTree_Literal* Expression() const { return expression_; }
    tcParseTree* Body() const { return body_; }

   protected:
    void ReleaseBodies(tcParseTree** pending) override;

   private:
    tcParseTree_Literal* expression_;
    tcParseTree* body_;
};

// An if with its branches in source order: the if branch, then elseif and else branches.
class tcParseTree_If : public tcParseTree {
   public:
    tcParseTree_If(tcParseTree* firstCondition, tcNodeList extra = {});
    int Kind() const override { return kIf; }
    const char* Compile(tcCompileContext* context) override;
    void Dump(Output* output) override;
    // An IfCond joins the branches; an If hands over its branches and is deleted.
    tcParseTree* Append(tcParseTree* child) override;
    List<tcParseTree_IfCond>& Conditions() { return conditions_; }

   protected:
    void ReleaseBodies(tcParseTree** pending) override;

   private:
    List<tcParseTree_IfCond> conditions_{1};
};

class tcParseTree_Foreach : public tcParseTree {
   public:
    // Takes the Array node's path and global flag and deletes it.
    tcParseTree_Foreach(tcParseTree* iterator, tcParseTree* array);
    ~tcParseTree_Foreach() override;
    int Kind() const override { return kForeach; }
    const char* Compile(tcCompileContext* context) override;
    void Dump(Output* output) override;
    // The child becomes the body.
    tcParseTree* Append(tcParseTree* child) override;
    bool ArrayGlobal() const { return array_global_; }
    tcParseTree_Literal* Iterator() const { return iterator_; }
    tcParseTree_Literal* Array() const { return array_; }
    tcParseTree* Body() const { return body_; }

   protected:
    void ReleaseBodies(tcParseTree** pending) override;

   private:
    bool array_global_ = false;
    tcParseTree_Literal* iterator_;
    tcParseTree_Literal* array_ = nullptr;
    tcParseTree* body_ = nullptr;
};

// The tags without attributes or body: their span is that of their tokens.
class tcParseTree_Marker : public tcParseTree {
   public:
    explicit tcParseTree_Marker(tcNodeList extra) { AbsorbListed(extra); }
};

class tcParseTree_Foreachcontinue : public tcParseTree_Marker {
   public:
    using tcParseTree_Marker::tcParseTree_Marker;
    int Kind() const override { return kForeachcontinue; }
    const char* Compile(tcCompileContext* context) override;
    void Dump(Output* output) override;
};

class tcParseTree_Foreachstop : public tcParseTree_Marker {
   public:
    using tcParseTree_Marker::tcParseTree_Marker;
    int Kind() const override { return kForeachstop; }
    const char* Compile(tcCompileContext* context) override;
    void Dump(Output* output) override;
};

class tcParseTree_Exit : public tcParseTree_Marker {
   public:
    using tcParseTree_Marker::tcParseTree_Marker;
    int Kind() const override { return kExit; }
    const char* Compile(tcCompileContext* context) override;
    void Dump(Output* output) override;
};

class tcParseTree_Whilecontinue : public tcParseTree_Marker {
   public:
    using tcParseTree_Marker::tcParseTree_Marker;
    int Kind() const override { return kWhilecontinue; }
    const char* Compile(tcCompileContext* context) override;
    void Dump(Output* output) override;
};

class tcParseTree_Whilestop : public tcParseTree_Marker {
   public:
    using tcParseTree_Marker::tcParseTree_Marker;
    int Kind() const override { return kWhilestop; }
    const char* Compile(tcCompileContext* context) override;
    void Dump(Output* output) override;
};

class tcParseTree_Callcontinue : public tcParseTree_Marker {
   public:
    using tcParseTree_Marker::tcParseTree_Marker;
    int Kind() const override { return kCallcontinue; }
    const char* Compile(tcCompileContext* context) override;
    void Dump(Output* output) override;
};

class tcParseTree_Callstop : public tcParseTree_Marker {
   public:
    using tcParseTree_Marker::tcParseTree_Marker;
    int Kind() const override { return kCallstop; }
    const char* Compile(tcCompileContext* context) override;
    void Dump(Output* output) override;
};

// zkt:comment: everything between the tags as one literal.
class tcParseTree_Comment : public tcParseTree {
   public:
    // Deletes the opening and closing tags after taking their span.
    tcParseTree_Comment(tcParseTree* open, tcParseTree* body, tcParseTree* close);
    ~tcParseTree_Comment() override;
    int Kind() const override { return kComment; }
    void Dump(Output* output) override;
    tcParseTree* Body() const { return body_; }

   private:
    tcParseTree* body_;
};

// The path of a foreach array or of a fragment's share, and whether it names a global.
class tcParseTree_Path : public tcParseTree {
   public:
    tcParseTree_Path(bool global, tcParseTree* path, tcNodeList extra);
    ~tcParseTree_Path() override;
    bool Global() const { return global_; }
    // Hands the path literal to the caller.
    tcParseTree_Literal* TakePath() {
        tcParseTree_Literal* path = path_;
        path_ = nullptr;
        return path;
    }

   private:
    bool global_;
    tcParseTree_Literal* path_;
};

class tcParseTree_Array : public tcParseTree_Path {
   public:
    using tcParseTree_Path::tcParseTree_Path;
    int Kind() const override { return kArray; }
};

class tcParseTree_Share : public tcParseTree_Path {
   public:
    using tcParseTree_Path::tcParseTree_Path;
    int Kind() const override { return kShare; }
};

class tcParseTree_Assign : public tcParseTree {
   public:
    tcParseTree_Assign(tcParseTree* name, tcParseTree* value);
    ~tcParseTree_Assign() override;
    int Kind() const override { return kAssign; }
    const char* Compile(tcCompileContext* context) override;
    tcParseTree_Literal* Name() const { return name_; }
    tcParseTree_Literal* Value() const { return value_; }

   private:
    tcParseTree_Literal* name_;
    tcParseTree_Literal* value_;
};

class tcParseTree_While : public tcParseTree {
   public:
    tcParseTree_While(tcParseTree* expression, tcParseTree* body, tcNodeList extra);
    ~tcParseTree_While() override;
    int Kind() const override { return kWhile; }
    const char* Compile(tcCompileContext* context) override;
    void Dump(Output* output) override;
    tcParseTree_Literal* Expression() const { return expression_; }
    tcParseTree* Body() const { return body_; }

   protected:
    void ReleaseBodies(tcParseTree** pending) override;

   private:
    tcParseTree_Literal* expression_;
    tcParseTree* body_;
};

class tcParseTree_Zirk : public tcParseTree {
   public:
    tcParseTree_Zirk(tcParseTree* compress, tcParseTree* output, tcNodeList extra = {});
    ~tcParseTree_Zirk() override;
    int Kind() const override { return kZirk; }
    const char* Compile(tcCompileContext* context) override;
    void Dump(Output* output) override;
    tcParseTree_Boolean* CompressWhitespace() const { return compress_; }
    tcParseTree_Boolean* OutputFlag() const { return output_; }

   private:
    tcParseTree_Boolean* compress_;
    tcParseTree_Boolean* output_;
};

class tcParseTree_Eval : public tcParseTree {
   public:
    tcParseTree_Eval(tcParseTree* expression, tcNodeList extra);
    ~tcParseTree_Eval() override;
    int Kind() const override { return kEval; }
    const char* Compile(tcCompileContext* context) override;
    tcParseTree_Literal* Expression() const { return expression_; }

   private:
    tcParseTree_Literal* expression_;
};

// One attribute of a do, call or capture tag: its constant lowercase name and its value.
class tcParseTree_Attribute : public tcParseTree {
   public:
    tcParseTree_Attribute(const char* name, tcParseTree* value, tcNodeList extra);
    ~tcParseTree_Attribute() override;
    int Kind() const override { return kAttribute; }
    const char* Name() const { return name_; }
    tcParseTree_Literal* Value() const { return value_; }
    // 0 when the names are equal without regard to case.
    int CompareName(const char* name) const;

   private:
    const char* name_;
    tcParseTree_Literal* value_;
};

class tcParseTree_AttributeList : public tcParseTree {
   public:
    tcParseTree_AttributeList() = default;
    int Kind() const override { return kAttributeList; }
    // Widens the span by the attribute's value and adds the attribute at the tail.
    tcParseTree* Append(tcParseTree* child) override;
    // Null when the attribute NAME is present once, or absent and not required; otherwise the
    // message "Missing required attribute NAME for ZKT:TAG" or "Duplicate attribute NAME for
    // ZKT:TAG", kept in the list.
    const char* Check(bool required, const char* tag, const char* name);
    // Prints "\t<name> is <value>\n" for each of the names the list holds, in the order given.
    void DumpAttributes(Output* output, std::initializer_list<const char*> names);
    SearchableList<tcParseTree_Attribute>& Attributes() { return attributes_; }
    const String& Error() const { return error_; }

   private:
    String error_;
    SearchableList<tcParseTree_Attribute> attributes_{1};
};

class tcParseTree_Do : public tcParseTree {
   public:
    tcParseTree_Do(tcParseTree* attributes, tcNodeList extra);
    ~tcParseTree_Do() override;
    int Kind() const override { return kDo; }
    const char* Compile(tcCompileContext* context) override;
    void Dump(Output* output) override;
    tcParseTree_AttributeList* Attributes() const { return attributes_; }

   private:
    tcParseTree_AttributeList* attributes_;
};

// zkt:call and zkt:capture: an attribute list and a body.
class tcParseTree_Block : public tcParseTree {
   public:
    tcParseTree_Block(tcParseTree* attributes, tcParseTree* body, tcNodeList extra);
    ~tcParseTree_Block() override;
    tcParseTree_AttributeList* Attributes() const { return attributes_; }
    tcParseTree* Body() const { return body_; }

   protected:
    void ReleaseBodies(tcParseTree** pending) override;

    tcParseTree_AttributeList* attributes_;
    tcParseTree* body_;
};

class tcParseTree_Call : public tcParseTree_Block {
   public:
    using tcParseTree_Block::tcParseTree_Block;
    int Kind() const override { return kCall; }
    const char* Compile(tcCompileContext* context) override;
    void Dump(Output* output) override;
};

class tcParseTree_Capture : public tcParseTree_Block {
   public:
    using tcParseTree_Block::tcParseTree_Block;
    int Kind() const override { return kCapture; }
    const char* Compile(tcCompileContext* context) override;
    void Dump(Output* output) override;
};
