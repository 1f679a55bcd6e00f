// Nesting records that the compiler keeps on its block stacks: where a block
// opened (label number, line, source file) and what each kind of block needs
// to remember until it closes.
#pragma once

#include <string>

class Resolution_Info {
   public:
    Resolution_Info(int label, int line, const char* file)
        : label_(label), line_(line), file_(file != nullptr ? file : "") {}
    virtual ~Resolution_Info() = default;

    int Label() const { return label_; }
    int Line() const { return line_; }
    const std::string& File() const { return file_; }

   private:
    int label_;
    int line_;
    std::string file_;
};

class If_Resolution_Info : public Resolution_Info {
   public:
    If_Resolution_Info(int label, int line, const char* file, int value)
        : Resolution_Info(label, line, file), value_(value) {}

    int Value() const { return value_; }
    void SetValue(int value) { value_ = value; }
    // 1 when an else branch was already marked; otherwise marks it and gives 0.
    int MarkElse() {
        if (else_seen_) return 1;
        else_seen_ = 1;
        return 0;
    }

   private:
    int value_;
    int else_seen_ = 0;
};

class Ifdef_Resolution_Info : public Resolution_Info {
   public:
    Ifdef_Resolution_Info(int line, const char* file, int active, int negated)
        : Resolution_Info(0, line, file), active_(active), negated_(negated) {}

    int Active() const { return active_; }
    int Negated() const { return negated_; }

   private:
    int active_;
    int negated_;
};

class Function_Resolution_Info : public Resolution_Info {
   public:
    Function_Resolution_Info(int line, const char* file, const std::string& name)
        : Resolution_Info(0, line, file), name_(name) {}
    Function_Resolution_Info(int line, const char* name, int name_length, const char* file)
        : Resolution_Info(0, line, file), name_(name, name_length) {}

    const std::string& Name() const { return name_; }
    int Count() const { return count_; }
    void SetCount(int count) { count_ = count; }

   private:
    std::string name_;
    int count_ = 0;
};

class Capture_Resolution_Info : public Resolution_Info {
   public:
    Capture_Resolution_Info(int label, int line, const char* file, int value)
        : Resolution_Info(label, line, file), value_(value) {}

    int Value() const { return value_; }

   private:
    int value_;
};
