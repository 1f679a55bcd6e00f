// Win32FilePath: a path split into components, for resolving a script's path inside a configured
// directory. Both '/' and '\' separate components; texts built here join them with '/'. A path
// that begins with a separator is rooted: its first component is the empty root. Normalisation
// drops "." components and lets ".." remove the component before it, but never the root.
#pragma once

#include <cstdint>
#include <vector>

class Win32FilePath {
   public:
    // Copies `text`.
    explicit Win32FilePath(const char* text);
    // With `copy` false the path takes over `text`, a block from array new; otherwise copies it.
    Win32FilePath(char* text, bool copy);
    // The path `directory` + '/' + `name`.
    Win32FilePath(const char* directory, const char* name);
    // A path made from the normalised text of `other`.
    explicit Win32FilePath(const Win32FilePath& other);
    virtual ~Win32FilePath();
    Win32FilePath& operator=(const Win32FilePath&) = delete;

    const char* Text() const { return text_; }
    int Length() const { return length_; }
    int ComponentCount() const { return static_cast<int>(starts_.size()); }
    bool IsRooted() const { return rooted_; }

    // Retained components after normalisation; computed when first needed.
    int NormalisedCount();
    // The text and length of retained component `index` (0 .. NormalisedCount() - 1).
    const char* NormalisedComponent(int index, int* length);
    // The last retained component; "." when nothing, only the root, or ".." is last.
    // Returns a pointer into the text (or a static ".") and its length.
    const char* Name(int* length);

    // Rewrites the text as the retained components joined by '/' and splits it again.
    void Normalise();
    // The normalised text in a new block (array new) owned by the caller, with its length and
    // block size (the text's length + 1, or 2 when nothing is retained).
    char* NormalisedText(int* length, int* size);
    // All components joined by '/', in a new block owned by the caller.
    char* FullText(int* length);
    // The text up to the last retained component, in a new block owned by the caller: "." when
    // nothing would remain, "/" for a rooted path with one retained component, the normalised
    // path itself when it ends in "..".
    char* Parent(int* length);
    // True when both paths retain the same number of components and all but the last `skip`
    // of them are equal, byte for byte.
    bool SameHead(Win32FilePath& other, int skip);
    // Hands the text block to the caller; the path is empty afterwards.
    char* Release(int* length);

   private:
    void Split();
    void ComputeRetained();
    int ComponentLength(int index) const;
    bool ComponentIs(int index, const char* text) const;
    // Joins the retained components into a new block of at least `minimum_size` bytes.
    char* Join(int* length, int minimum_size);

    char* text_;
    int length_;
    std::vector<std::int32_t> starts_;
    std::vector<std::int32_t> lengths_;  // of each component, beside its start
    bool rooted_;
    bool retained_known_ = false;
    std::vector<std::int32_t> retained_;
};
