// The texts of a build, of a bank that cannot serve, and of fxbank-studio's
// answers: each written here once, in one form, a line with no line end,
// so that every front end shows the same bytes. The console adds its
// blank lines around a text; an answer of the studio holds it as it is.
#ifndef FXBANK_CORE_MESSAGES_H_
#define FXBANK_CORE_MESSAGES_H_

#include <string>

#include "core/build.h"
#include "core/config_files.h"
#include "core/file_results.h"
#include "core/listing.h"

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

  // Writes the text of the outcome of the build of name, between blank
  // lines: on standard output for a bank created, on standard error for
  // every failure.
  void outcome(const BuildOutcome& outcome, const std::string& name);

 private:
  TextSink& sink_;
};

// The text of the outcome of a build, or of a check, of the bank name.
std::string outcome_text(const BuildOutcome& outcome, const std::string& name);

// Why bank cannot serve.
std::string bank_problem_text(const BankState& bank);

// Why a listing did not end done; empty for done.
std::string listing_failed_text(const Listed& listed);

// A number at position (1 to 8), as it was given, that is no program's.
std::string illegal_number_text(const std::string& number, unsigned position);

// The words of place (read_config_lines'), as the page shows them: shown,
// one space between two, cut after 60 characters.
std::string config_line_words(const ConfigLine& place);

// What the place at position (1 to 8) of a config read for the page says
// is wrong with it, naming its line and words; empty if nothing is.
std::string config_line_text(const ConfigLine& place, unsigned position);

// Why the config of name cannot be read; empty for ok.
std::string config_read_text(ConfigRead read, const std::string& name);

// Why the new config of name was not written; empty for done.
std::string config_write_text(WriteNew written, const std::string& name);

#endif  // FXBANK_CORE_MESSAGES_H_
