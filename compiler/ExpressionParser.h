// Turns the tokens of one expression into the expression events of the
// compiler. This first form only recognises that an expression was given:
// expressions are not compiled yet, and the end of one that holds anything
// but white space is reported as an internal error, so that no output is
// produced from it.
#pragma once

class Parser;
class Tokenizer;

class ExpressionParser {
 public:
  explicit ExpressionParser(Parser* parser) : parser_(parser) {}
  virtual ~ExpressionParser() = default;

  ExpressionParser(const ExpressionParser&) = delete;
  ExpressionParser& operator=(const ExpressionParser&) = delete;

  // Called when an expression starts.
  void Reset();
  void ResetToken();
  // One token of the expression; class 16 marks its end. `scan_state` is the
  // tag scanner's state, which an error path may move on.
  int AddToken(int token_class, const char* text, int length, Tokenizer* tokenizer, int* scan_state);
  int Flush();

 private:
  Parser* parser_;
  int tokens_ = 0;
};
