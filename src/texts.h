// The texts that the console shows of a build and of a bank that cannot
// serve: written here once, so that every front end shows the same bytes
// (fxbank on the console, fxbank-studio in its report).
#ifndef FXBANK_TEXTS_H_
#define FXBANK_TEXTS_H_

#include <string>

#include "bankname.h"
#include "build.h"
#include "library.h"

// Where the texts of a build go: standard output, standard error.
class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void out(const std::string& text) = 0;
  virtual void err(const std::string& text) = 0;
  // Hands what was written so far to its reader.
  virtual void flush() = 0;
};

// A report that writes each step of a build as its text to sink.
class BuildTexts : public BuildReport {
 public:
  explicit BuildTexts(TextSink& sink) : sink_(sink) {}
  void creating(const std::string& name) override;
  void collecting() override;
  void position(unsigned k, const std::string& program, const std::string& bank) override;
  void writing() override { sink_.flush(); }

  // Writes the text of the outcome of the build of name: on standard
  // output for a bank created, on standard error for every failure.
  void outcome(const BuildOutcome& outcome, const std::string& name);

 private:
  TextSink& sink_;
};

// The one line, ending in a newline, that says that name cannot be a bank
// name, and why: fault, which is not none.
std::string refused_name_text(const std::string& name, const NameFault& fault);

// The one line, ending in a newline, that says why bank cannot serve.
std::string bank_problem_text(const BankRecord& bank);

#endif  // FXBANK_TEXTS_H_
