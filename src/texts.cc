/*
 * Turns the steps and result codes of a bank build, and the faults of names and banks, into the
 * exact words the user reads. A build gets a BuildTexts as its report and tells it each step;
 * outcome is then called with the result that the build returned. The two free functions only
 * return a line and write nothing, so that a caller can frame it as it needs. Names and paths pass
 * through shown before they are printed.
 */
#include "texts.h"

#include <string>

#include "bank.h"
#include "console.h"

void BuildTexts::creating(const std::string& name) {
  sink_.out(format_text("\nCreating new effects bank: %s\n\n", shown(name).c_str()));
}

void BuildTexts::collecting() { sink_.out("Collecting data:\n"); }

// k is printed as it comes, so the caller does the numbering. The strings that shown returns live
// until the whole statement ends, so their c_str pointers hold while format_text reads them.
void BuildTexts::position(unsigned k, const std::string& program, const std::string& bank) {
  sink_.out(format_text("Position %u = Program: %s \tfrom Bank: %s\n", k, shown(program).c_str(),
                        shown(bank).c_str()));
}

// Only created goes to out; each other case writes one text to err, with a newline before it and
// an empty line after. The switch has no default: a result without a case writes nothing, but a
// compiler that warns of unhandled enumerators can point it out.
void BuildTexts::outcome(const BuildOutcome& o, const std::string& name) {
  // Held in a local because path points into it; c_str on the temporary itself would dangle after
  // this statement.
  const std::string path_text = shown(o.path);
  const char* const path = path_text.c_str();
  switch (o.result) {
    case Built::created:
      sink_.out("\nNew bank created successfully.\n\n");
      return;
    case Built::name_missing:
      sink_.err("\nError: a new bank needs a name.\n\n");
      return;
    case Built::name_too_long:
      sink_.err("\nError: new bank name exceeds 9 chars.\n\n");
      return;
    // The line from refused_name_text ends in one newline already; the two added here give it the
    // same frame as the other cases.
    case Built::name_refused:
      sink_.err("\n" + refused_name_text(name, o.name_fault) + "\n");
      return;
    case Built::config_cannot_open:
      sink_.err(format_text("\nCould not open config file %s.cfg\n\n", shown(name).c_str()));
      return;
    case Built::config_utf16:
      sink_.err(format_text("\nError: %s is saved as UTF-16; save it as UTF-8.\n\n",
                            shown(name + ".cfg").c_str()));
      return;
    case Built::folder_failed:
      sink_.err(format_text("\nError while creating folder: %s.\n\n", shown(name).c_str()));
      return;
    case Built::bin_exists:
    // One text serves both, since o.path says which file is in the way, such as HALF/HALF.txt.
    case Built::txt_exists:
      sink_.err(format_text("\nError: %s file already exists.\n\n", path));
      return;
    case Built::entry_cannot_parse:
      sink_.err(format_text("\nError: Could not parse line %u from config file.\n\n", o.position));
      return;
    case Built::illegal_number:
      sink_.err(format_text("\nError: Illegal program number (%d) at position %u.\n\n", o.number,
                            o.position));
      return;
    case Built::source_bin_cannot_open:
      sink_.err(format_text("\nError: Could not open bin file: %s.\n\n", path));
      return;
    // The cast gives the variable arguments the unsigned that %u reads.
    case Built::source_bin_short:
      sink_.err(format_text("\nError: Could not read %u bytes from bin file.\n\n",
                            static_cast<unsigned>(bank_size)));
      return;
    case Built::source_txt_cannot_open:
      sink_.err(format_text("\nError: Could not open txt file: %s.\n\n", path));
      return;
    case Built::source_txt_utf16:
      sink_.err(format_text("\nError: %s is saved as UTF-16; save it as UTF-8.\n\n", path));
      return;
    case Built::source_txt_too_long:
      sink_.err(format_text("\nError: Line %u of txt file %s is longer than 4095 characters.\n\n",
                            o.line, path));
      return;
    case Built::bin_cannot_create:
      sink_.err("\nError: Could not create bin file.\n\n");
      return;
    case Built::bin_write_failed:
      sink_.err("\nError: Could not write to bin file.\n\n");
      return;
    case Built::txt_cannot_create:
      sink_.err("\nError: Could not create txt file.\n\n");
      return;
    case Built::txt_write_failed:
      sink_.err("\nError: Could not write to txt file.\n\n");
      return;
    case Built::folder_unreadable:
      sink_.err(format_text(
          "\nError: Could not open folder %s to save the new bank; it must be readable.\n\n",
          path));
      return;
  }
}

// Checks nothing itself: the words follow fault.kind, so fault must come from a check of this same
// name. For none the result is empty, without even a newline.
std::string refused_name_text(const std::string& name, const NameFault& fault) {
  const std::string name_text = shown(name);
  const char* const n = name_text.c_str();
  switch (fault.kind) {
    case NameFault::none:
      break;
    case NameFault::empty:
      return format_text("Error: %s cannot be a bank name: it is empty.\n", n);
    // Prints max_bank_name, so this text follows the constant, while name_too_long in outcome has
    // its 9 written out.
    case NameFault::too_long:
      return format_text("Error: %s cannot be a bank name: it is longer than %u characters.\n", n,
                         static_cast<unsigned>(max_bank_name));
    case NameFault::this_folder:
      return format_text("Error: %s cannot be a bank name: it means this folder.\n", n);
    case NameFault::folder_above:
      return format_text("Error: %s cannot be a bank name: it means the folder above.\n", n);
    // Relies on shown putting '?' for a control character, so the two must change together: A,
    // tab, B reads as A?B.
    case NameFault::control_character:
      return format_text(
          "Error: %s cannot be a bank name: it holds a control character, shown here as '?'.\n", n);
    // %s needs a terminated string, so the single character is made into one, which lasts until
    // format_text has returned. For A*B the text says that it holds '*'.
    case NameFault::windows_character:
      return format_text(
          "Error: %s cannot be a bank name: it holds '%s', which Windows file names cannot "
          "hold.\n",
          n, std::string(1, fault.character).c_str());
    case NameFault::ends_in_dot:
      return format_text(
          "Error: %s cannot be a bank name: it ends in a dot, which Windows drops from file "
          "names.\n",
          n);
    case NameFault::ends_in_space:
      return format_text(
          "Error: %s cannot be a bank name: it ends in a space, which Windows drops from file "
          "names.\n",
          n);
    case NameFault::space:
      return format_text(
          "Error: %s cannot be a bank name: it holds a space, which ends a name in a config "
          "file.\n",
          n);
    case NameFault::device:
      return format_text("Error: %s cannot be a bank name: Windows keeps that name for a device.\n",
                         n);
    case NameFault::leading_dash:
      return format_text(
          "Error: %s cannot be a bank name: it begins with '-', which commands read as an "
          "option.\n",
          n);
  }
  return std::string();
}

// Chosen by bank.problem alone; none gives an empty string. Unlike the texts of outcome, the line
// comes without newlines before it or an empty line after.
std::string bank_problem_text(const BankRecord& bank) {
  const std::string path = shown(bank.path);
  switch (bank.problem) {
    case BankRecord::none:
      break;
    // Hands on the fault kept in the record, so a bank and a build refused for the same name fault
    // read alike.
    case BankRecord::name_refused:
      return refused_name_text(bank.name, bank.name_fault);
    case BankRecord::no_bank:
      return format_text("Error: There is no bank %s here.\n", shown(bank.name).c_str());
    case BankRecord::cannot_enter:
      return format_text("Error: Could not open bank folder: %s.\n", path.c_str());
    case BankRecord::bin_cannot_open:
      return format_text("Error: Could not open bin file: %s.\n", path.c_str());
    case BankRecord::bin_short:
      return format_text("Error: Could not read %u bytes from bin file: %s.\n",
                         static_cast<unsigned>(bank_size), path.c_str());
    case BankRecord::txt_cannot_open:
      return format_text("Error: Could not open txt file: %s.\n", path.c_str());
    case BankRecord::txt_utf16:
      return format_text("Error: %s is saved as UTF-16; save it as UTF-8.\n", path.c_str());
    case BankRecord::txt_too_long:
      return format_text("Error: Line %u of txt file %s is longer than 4095 characters.\n",
                         bank.line, path.c_str());
  }
  return std::string();
}
