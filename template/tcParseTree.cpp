/*
 * Builds, merges and frees the nodes of the template parse tree that the grammar actions create.
 * Constructors take token and child nodes and keep some as fields. The others are folded into the
 * line span through ExtendSpan and then deleted, and literals also unite their text ranges.
 * Template and If flatten appended nodes of their own kind, and adjacent literals merge into one.
 * Setting a body recomputes nesting as one more than the body's. Bodies are freed through
 * DeleteTree, which keeps a stack linked through next_pending_ and calls ReleaseBodies so that
 * tree depth never adds call depth.
 */
#include "template/tcParseTree.h"

#include <algorithm>
#include <cstring>

namespace {

template <class T>
T* As(tcParseTree* node) {
    // Unchecked downcast: the caller must pass a node of kind T, or null, which stays null.
    return static_cast<T*>(node);
}

// Unites the range [*text, *text + *length) with [other, other + otherLength); both lie in the
// same source buffer, so the result covers everything from the first start to the last end.
void UniteRange(const char** text, int32_t* length, const char* other, int32_t otherLength) {
    // A null other range leaves this range as it is.
    if (other == nullptr) return;
    // An empty range simply takes the other one.
    if (*text == nullptr) {
        *text = other;
        *length = otherLength;
        return;
    }
    const char* end = *text + *length;
    const char* other_end = other + otherLength;
    // Example with offsets: this covers 10..15 (length 5). Other at 4 with length 3 gives 4..15
    // (length 11). Other at 12 with length 8 gives 10..20 (length 10). Other inside 10..15 changes
    // nothing.
    if (other < *text) {
        *length = static_cast<int32_t>((end < other_end ? other_end : end) - other);
        *text = other;
    } else if (other_end > end) {
        *length = static_cast<int32_t>(other_end - *text);
    }
}

}  // namespace

// tcParseTree

tcParseTree::tcParseTree(tcNodeList nodes) {
    // Only widens the span: the listed nodes are neither kept nor deleted here, and each derived
    // constructor decides their fate.
    for (tcParseTree* node : nodes) {
        if (node != nullptr) ExtendSpan(node);
    }
}

// The base node prints nothing.
void tcParseTree::Dump(Output*) {}

// The base node adds no fragments and reports success.
const char* tcParseTree::Compile(tcCompileContext*) { return nullptr; }

void tcParseTree::ExtendSpan(tcParseTree* other) {
    // Only the first node with a span sets FirstLine; later nodes can only raise LastLine.
    // Example: 0/0 extended by 3/4 gives 3/4, then by 5/7 gives 3/7.
    if (first_line_ == 0) first_line_ = other->first_line_;
    if (other->last_line_ > last_line_) last_line_ = other->last_line_;
}

// Nodes that take no children discard the child; a null child is a no-op delete.
tcParseTree* tcParseTree::Append(tcParseTree* child) {
    delete child;
    return this;
}

// No range by default, so ExtendSpan callers widen only the line span.
bool tcParseTree::TextRange(const char**, int32_t*) const { return false; }

void tcParseTree::DeleteTree(tcParseTree* node) {
    tcParseTree* pending = nullptr;
    // The stack starts with just the node; null pushes nothing and the loop does not run.
    MoveToPending(&pending, &node);
    while (pending != nullptr) {
        tcParseTree* next = pending;
        pending = next->next_pending_;
        // Must run before delete: it empties the body fields, so the destructor's own
        // DeleteTree(body_) sees null and no recursion starts.
        next->ReleaseBodies(&pending);
        delete next;
    }
}

void tcParseTree::ReleaseBodies(tcParseTree**) {}

// LIFO push onto the intrusive stack; nulling *node ends the caller's ownership.
void tcParseTree::MoveToPending(tcParseTree** pending, tcParseTree** node) {
    if (*node == nullptr) return;
    (*node)->next_pending_ = *pending;
    *pending = *node;
    *node = nullptr;
}

uint32_t tcParseTree::NestingAround(const tcParseTree* body) {
    // Example: a body with nesting 2 gives 3; an empty (null) body gives 1.
    return 1 + (body != nullptr ? body->nesting_ : 0);
}

tcParseTree* tcParseTree::DeleteListed(tcNodeList nodes) {
    // Deleting null entries is a no-op.
    for (tcParseTree* node : nodes) delete node;
    return this;
}

tcParseTree* tcParseTree::AbsorbListed(tcNodeList nodes) {
    for (tcParseTree* node : nodes) {
        if (node == nullptr) continue;
        ExtendSpan(node);
        delete node;
    }
    return this;
}

// tcParseTree_Literal

tcParseTree_Literal::tcParseTree_Literal(tcNodeList literals) {
    for (tcParseTree* literal : literals) {
        if (literal != nullptr) Append(literal);
    }
}

// A node without a text range, such as a non-literal, only widens the line span.
void tcParseTree_Literal::ExtendSpan(tcParseTree* other) {
    const char* text = nullptr;
    int32_t length = 0;
    if (other->TextRange(&text, &length)) UniteRange(&text_, &length_, text, length);
    tcParseTree::ExtendSpan(other);
}

// The child's range joins this one, covering everything from the earlier start to the later end,
// including any bytes between the two tokens; the child is then deleted.
tcParseTree* tcParseTree_Literal::Append(tcParseTree* child) { return AbsorbListed({child}); }

bool tcParseTree_Literal::TextRange(const char** text, int32_t* length) const {
    *text = text_;
    *length = length_;
    // An empty literal reports success with a null text and length 0.
    return true;
}

// tcParseTree_Template

tcParseTree_Template::tcParseTree_Template(tcNodeList nodes) {
    for (tcParseTree* node : nodes) {
        if (node != nullptr) Append(node);
    }
}

tcParseTree* tcParseTree_Template::Append(tcParseTree* child) {
    if (child == nullptr) return this;
    // Read before anything is appended, so that the merge test looks at the previous tail.
    tcParseTree* last = children_.Last();
    ExtendSpan(child);
    // The child's own nesting already covers everything below it, so the template takes the
    // deepest child's nesting.
    nesting_ = std::max(nesting_, child->Nesting());
    // A nested template is never stored: its children are re-appended one by one, so a literal at
    // the seam merges with this template's tail. Example: [A] + Template[B, item] becomes [A+B,
    // item].
    if (child->Kind() == kTemplate) {
        List<tcParseTree>& moved = As<tcParseTree_Template>(child)->children_;
        while (tcParseTree* node = moved.Remove(ListPosition::kHead)) Append(node);
        delete child;
    } else if (child->Kind() == kLiteral && last != nullptr && last->Kind() == kLiteral) {
        // The tail literal absorbs the child and deletes it; the child is not inserted.
        last->Append(child);
    } else {
        children_.Insert(child, ListPosition::kTail);
    }
    return this;
}

void tcParseTree_Template::ReleaseBodies(tcParseTree** pending) {
    // Empties the list, so the template's destructor finds no children to delete.
    while (tcParseTree* child = children_.Remove(ListPosition::kHead)) {
        MoveToPending(pending, &child);
    }
}

// tcParseTree_Prefix

tcParseTree_Prefix::tcParseTree_Prefix(int32_t encoding, tcParseTree* ampersand, tcParseTree* word)
    : encoding_(encoding) {
    // A null token is skipped; each other token gives its text range and span and is deleted.
    for (tcParseTree* token : {ampersand, word}) {
        if (token == nullptr) continue;
        const char* text = nullptr;
        int32_t length = 0;
        if (token->TextRange(&text, &length)) UniteRange(&text_, &length_, text, length);
        ExtendSpan(token);
        delete token;
    }
}

bool tcParseTree_Prefix::TextRange(const char** text, int32_t* length) const {
    *text = text_;
    *length = length_;
    return true;
}

// tcParseTree_Entity

tcParseTree_Entity::tcParseTree_Entity(bool global, tcParseTree* prefix, tcParseTree* item,
                                       tcParseTree* name, tcNodeList extra)
    : tcParseTree({prefix, item, name}),
      global_(global),
      item_(As<tcParseTree_Literal>(item)),
      name_(As<tcParseTree_Literal>(name)) {
    // Only the encoding is read from the prefix; a null prefix leaves encoding 0. The base
    // constructor has already taken the prefix's span.
    if (prefix != nullptr)
        encoding_ = static_cast<uint32_t>(As<tcParseTree_Prefix>(prefix)->Encoding());
    AbsorbListed(extra);
    delete prefix;
}

tcParseTree_Entity::~tcParseTree_Entity() {
    // Plain delete, since literals hold no bodies.
    delete item_;
    delete name_;
}

// tcParseTree_Item

tcParseTree_Item::tcParseTree_Item(tcParseTree* name, tcParseTree* param)
    : tcParseTree({name, param}),
      name_(As<tcParseTree_Literal>(name)),
      param_(As<tcParseTree_Literal>(param)) {}

tcParseTree_Item::~tcParseTree_Item() {
    delete name_;
    delete param_;
    // The body goes through DeleteTree so that a deep body does not recurse.
    DeleteTree(body_);
}

tcParseTree* tcParseTree_Item::Append(tcParseTree* child) {
    // Replaces any earlier body, deleting it. A null child clears the body and sets nesting to 1.
    DeleteTree(body_);
    body_ = child;
    nesting_ = NestingAround(body_);
    return this;
}

void tcParseTree_Item::ReleaseBodies(tcParseTree** pending) { MoveToPending(pending, &body_); }

// tcParseTree_Fragment

tcParseTree_Fragment::tcParseTree_Fragment(tcParseTree* code, tcParseTree* share)
    : tcParseTree({code, share}), code_(As<tcParseTree_Literal>(code)) {
    if (share != nullptr) {
        tcParseTree_Path* path = As<tcParseTree_Path>(share);
        // TakePath nulls the path node's field, so deleting the share node below leaves the
        // literal to this fragment.
        share_ = path->TakePath();
        share_global_ = path->Global();
        delete share;
    }
}

tcParseTree_Fragment::~tcParseTree_Fragment() {
    delete code_;
    delete share_;
}

// tcParseTree_IfCond

tcParseTree_IfCond::tcParseTree_IfCond(tcParseTree* expression, tcParseTree* body, tcNodeList extra)
    : expression_(As<tcParseTree_Literal>(expression)), body_(body) {
    // An else branch (no condition) has no span at all.
    if (expression != nullptr) {
        ExtendSpan(expression);
        if (body != nullptr) ExtendSpan(body);
    }
    // Equal to the body's nesting, not one more: the enclosing If adds the 1. Example: body 2,
    // IfCond 2, If 3.
    if (body != nullptr) nesting_ = body->Nesting();
    // Extra tokens are only deleted; they do not widen the span.
    DeleteListed(extra);
}

tcParseTree_IfCond::~tcParseTree_IfCond() {
    delete expression_;
    DeleteTree(body_);
}

void tcParseTree_IfCond::ReleaseBodies(tcParseTree** pending) { MoveToPending(pending, &body_); }

// tcParseTree_If

tcParseTree_If::tcParseTree_If(tcParseTree* firstCondition, tcNodeList extra)
    : tcParseTree({firstCondition}) {
    // The base constructor spans only the first branch; later branches added through Append do not
    // widen the If's span.
    if (firstCondition != nullptr) {
        conditions_.Insert(As<tcParseTree_IfCond>(firstCondition), ListPosition::kTail);
        nesting_ = NestingAround(firstCondition);
    }
    AbsorbListed(extra);
}

tcParseTree* tcParseTree_If::Append(tcParseTree* child) {
    if (child == nullptr) return this;
    if (child->Kind() == kIfCond) {
        conditions_.Insert(As<tcParseTree_IfCond>(child), ListPosition::kTail);
        // Example: the existing nesting is 2 and a new branch has a body of nesting 3, giving
        // max(2, 4) = 4.
        nesting_ = std::max(nesting_, NestingAround(child));
    } else if (child->Kind() == kIf) {
        // The child If's nesting already includes its own 1, so it is compared without adding 1.
        nesting_ = std::max(nesting_, child->Nesting());
        List<tcParseTree_IfCond>& moved = As<tcParseTree_If>(child)->conditions_;
        while (tcParseTree_IfCond* condition = moved.Remove(ListPosition::kHead)) {
            conditions_.Insert(condition, ListPosition::kTail);
        }
        delete child;
    } else {
        // Children of any other kind are discarded.
        delete child;
    }
    return this;
}

void tcParseTree_If::ReleaseBodies(tcParseTree** pending) {
    // Hands every branch to the delete stack; each branch then releases its own body.
    while (tcParseTree* condition = conditions_.Remove(ListPosition::kHead)) {
        MoveToPending(pending, &condition);
    }
}

// tcParseTree_Foreach

tcParseTree_Foreach::tcParseTree_Foreach(tcParseTree* iterator, tcParseTree* array)
    : tcParseTree({iterator, array}), iterator_(As<tcParseTree_Literal>(iterator)) {
    if (array != nullptr) {
        tcParseTree_Path* path = As<tcParseTree_Path>(array);
        // Same hand-over as the fragment's share: the literal moves here before the array node is
        // deleted.
        array_ = path->TakePath();
        array_global_ = path->Global();
        delete array;
    }
}

tcParseTree_Foreach::~tcParseTree_Foreach() {
    delete iterator_;
    delete array_;
    DeleteTree(body_);
}

tcParseTree* tcParseTree_Foreach::Append(tcParseTree* child) {
    // Replacing the body deletes the old one and recomputes nesting from the new one.
    DeleteTree(body_);
    body_ = child;
    nesting_ = NestingAround(body_);
    return this;
}

void tcParseTree_Foreach::ReleaseBodies(tcParseTree** pending) { MoveToPending(pending, &body_); }

// tcParseTree_Comment

tcParseTree_Comment::tcParseTree_Comment(tcParseTree* open, tcParseTree* body, tcParseTree* close)
    : tcParseTree({open, body, close}), body_(body) {
    // The tags' spans were already taken by the base constructor; only the body is kept.
    delete open;
    delete close;
}

tcParseTree_Comment::~tcParseTree_Comment() { delete body_; }

// tcParseTree_Path

tcParseTree_Path::tcParseTree_Path(bool global, tcParseTree* path, tcNodeList extra)
    : tcParseTree({path}), global_(global), path_(As<tcParseTree_Literal>(path)) {
    // The base constructor took the path's span; the extra tokens widen the span further before
    // being deleted.
    AbsorbListed(extra);
}

tcParseTree_Path::~tcParseTree_Path() { delete path_; }

// tcParseTree_Assign

tcParseTree_Assign::tcParseTree_Assign(tcParseTree* name, tcParseTree* value)
    : tcParseTree({name, value}),
      name_(As<tcParseTree_Literal>(name)),
      value_(As<tcParseTree_Literal>(value)) {}

tcParseTree_Assign::~tcParseTree_Assign() {
    delete name_;
    delete value_;
}

// tcParseTree_While

tcParseTree_While::tcParseTree_While(tcParseTree* expression, tcParseTree* body, tcNodeList extra)
    : tcParseTree({expression, body}),
      expression_(As<tcParseTree_Literal>(expression)),
      body_(body) {
    // One more than the body's nesting, or 1 when the body is null.
    nesting_ = NestingAround(body);
    DeleteListed(extra);
}

tcParseTree_While::~tcParseTree_While() {
    delete expression_;
    DeleteTree(body_);
}

void tcParseTree_While::ReleaseBodies(tcParseTree** pending) { MoveToPending(pending, &body_); }

// tcParseTree_Zirk

tcParseTree_Zirk::tcParseTree_Zirk(tcParseTree* compress, tcParseTree* output, tcNodeList extra)
    : compress_(As<tcParseTree_Boolean>(compress)), output_(As<tcParseTree_Boolean>(output)) {
    // Nothing here widens the span, so a zirk node keeps span 0/0.
    DeleteListed(extra);
}

tcParseTree_Zirk::~tcParseTree_Zirk() {
    delete compress_;
    delete output_;
}

// tcParseTree_Eval

tcParseTree_Eval::tcParseTree_Eval(tcParseTree* expression, tcNodeList extra)
    : tcParseTree({expression}), expression_(As<tcParseTree_Literal>(expression)) {
    DeleteListed(extra);
}

tcParseTree_Eval::~tcParseTree_Eval() { delete expression_; }

// tcParseTree_Attribute

tcParseTree_Attribute::tcParseTree_Attribute(const char* name, tcParseTree* value, tcNodeList extra)
    : name_(name), value_(As<tcParseTree_Literal>(value)) {
    // The name pointer is stored as given; the value is kept, and the extra tokens are only
    // deleted.
    DeleteListed(extra);
}

tcParseTree_Attribute::~tcParseTree_Attribute() { delete value_; }

int tcParseTree_Attribute::CompareName(const char* name) const {
    size_t length = std::strlen(name);
    // Lengths are compared first: a shorter given name yields -1. Example: "id" against "name"
    // gives 2 < 4, so -1. Equal lengths go to CompareNoCase over that many characters.
    if (length != std::strlen(name_)) return length < std::strlen(name_) ? -1 : 1;
    return CompareNoCase(name, name_, static_cast<int>(length));
}

// tcParseTree_AttributeList

tcParseTree* tcParseTree_AttributeList::Append(tcParseTree* child) {
    if (child == nullptr) return this;
    tcParseTree_Attribute* attribute = As<tcParseTree_Attribute>(child);
    // An attribute without a value leaves the span unchanged; the list's span covers only
    // attribute values.
    if (attribute->Value() != nullptr) ExtendSpan(attribute->Value());
    attributes_.Insert(attribute, ListPosition::kTail);
    return this;
}

const char* tcParseTree_AttributeList::Check(bool required, const char* tag, const char* name) {
    // Example: Check(true, "call", "name") with no such attribute sets "Missing required attribute
    // name for ZKT:call".
    if (attributes_.FindFirst(name) == nullptr) {
        if (!required) return nullptr;
        error_ = String("Missing required attribute ") + name + " for ZKT:" + tag;
    } else if (attributes_.FindNext(name) != nullptr) {
        error_ = String("Duplicate attribute ") + name + " for ZKT:" + tag;
    } else {
        return nullptr;
    }
    return error_.Text();
}

// tcParseTree_Do

tcParseTree_Do::tcParseTree_Do(tcParseTree* attributes, tcNodeList extra)
    : tcParseTree({attributes}), attributes_(As<tcParseTree_AttributeList>(attributes)) {
    // Extra tokens are only deleted, so the span comes from the attribute list alone.
    DeleteListed(extra);
}

tcParseTree_Do::~tcParseTree_Do() { delete attributes_; }

// tcParseTree_Block

tcParseTree_Block::tcParseTree_Block(tcParseTree* attributes, tcParseTree* body, tcNodeList extra)
    : tcParseTree({attributes, body}),
      attributes_(As<tcParseTree_AttributeList>(attributes)),
      body_(body) {
    // One more than the body's nesting, or 1 for an empty body; shared by call and capture.
    nesting_ = NestingAround(body);
    DeleteListed(extra);
}

tcParseTree_Block::~tcParseTree_Block() {
    delete attributes_;
    DeleteTree(body_);
}

void tcParseTree_Block::ReleaseBodies(tcParseTree** pending) { MoveToPending(pending, &body_); }
