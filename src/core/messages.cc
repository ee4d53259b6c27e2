#include "core/messages.h"

#include <string>

#include "core/bank_format.h"
#include "core/shown_text.h"

// Every string literal here is a text (tests/e2e.cc checks that a case
// reaches each), so the console's frame is made of characters.

namespace {

// Why the name rule refuses name: fault, which is not none.
std::string name_refused_text(const std::string& name, const NameFault& fault) {
  const std::string name_text = shown(name);
  const char* const n = name_text.c_str();
  switch (fault.kind) {
    case NameFault::none:
      break;
    case NameFault::empty:
      return format_text("Error: %s cannot be a bank name: it is empty.", n);
    case NameFault::too_long:
      return format_text("Error: %s cannot be a bank name: it is longer than %u characters.", n,
                         static_cast<unsigned>(max_bank_name));
    case NameFault::this_folder:
      return format_text("Error: %s cannot be a bank name: it means this folder.", n);
    case NameFault::folder_above:
      return format_text("Error: %s cannot be a bank name: it means the folder above.", n);
    case NameFault::control_character:
      return format_text(
          "Error: %s cannot be a bank name: it holds a control character, shown here as '?'.", n);
    case NameFault::windows_character:
      return format_text(
          "Error: %s cannot be a bank name: it holds '%s', which Windows file names cannot "
          "hold.",
          n, std::string(1, fault.character).c_str());
    case NameFault::ends_in_dot:
      return format_text(
          "Error: %s cannot be a bank name: it ends in a dot, which Windows drops from file "
          "names.",
          n);
    case NameFault::ends_in_space:
      return format_text(
          "Error: %s cannot be a bank name: it ends in a space, which Windows drops from file "
          "names.",
          n);
    case NameFault::space:
      return format_text(
          "Error: %s cannot be a bank name: it holds a space, which ends a name in a config "
          "file.",
          n);
    case NameFault::device:
      return format_text("Error: %s cannot be a bank name: Windows keeps that name for a device.",
                         n);
    case NameFault::leading_dash:
      return format_text(
          "Error: %s cannot be a bank name: it begins with '-', which commands read as an "
          "option.",
          n);
  }
  return std::string();
}

std::string utf16_text(const std::string& file) {
  return format_text("Error: %s is saved as UTF-16; save it as UTF-8.", shown(file).c_str());
}

std::string bin_cannot_open_text(const std::string& path) {
  return format_text("Error: Could not open bin file: %s.", shown(path).c_str());
}

std::string txt_cannot_open_text(const std::string& path) {
  return format_text("Error: Could not open txt file: %s.", shown(path).c_str());
}

std::string txt_too_long_text(unsigned line, const std::string& path) {
  return format_text("Error: Line %u of txt file %s is longer than %u characters.", line,
                     shown(path).c_str(), static_cast<unsigned>(max_line));
}

std::string cannot_parse_text(unsigned position) {
  return format_text("Error: Could not parse line %u from config file.", position);
}

// A text between the console's blank lines.
std::string framed(const std::string& text) { return '\n' + text + '\n' + '\n'; }

}  // namespace

void BuildTexts::creating(const std::string& name) {
  sink_.out(format_text("\nCreating new effects bank: %s\n\n", shown(name).c_str()));
}

void BuildTexts::collecting() { sink_.out("Collecting data:\n"); }

void BuildTexts::position(unsigned k, const std::string& program, const std::string& bank) {
  sink_.out(format_text("Position %u = Program: %s \tfrom Bank: %s\n", k, shown(program).c_str(),
                        shown(bank).c_str()));
}

void BuildTexts::outcome(const BuildOutcome& o, const std::string& name) {
  const std::string text = framed(outcome_text(o, name));
  if (o.result == Built::created) {
    sink_.out(text);
  } else {
    sink_.err(text);
  }
}

std::string outcome_text(const BuildOutcome& o, const std::string& name) {
  const std::string path_text = shown(o.path);
  const char* const path = path_text.c_str();
  switch (o.result) {
    case Built::created:
      return "New bank created successfully.";
    case Built::name_missing:
      return "Error: a new bank needs a name.";
    case Built::name_too_long:
      return format_text("Error: new bank name exceeds %u chars.",
                         static_cast<unsigned>(max_bank_name));
    case Built::name_refused:
      return name_refused_text(name, o.name_fault);
    case Built::config_cannot_open:
      return format_text("Could not open config file %s.cfg", shown(name).c_str());
    case Built::config_utf16:
      return utf16_text(config_file_name(name));
    case Built::folder_failed:
      return format_text("Error while creating folder: %s.", shown(name).c_str());
    case Built::bin_exists:
    case Built::txt_exists:
      return format_text("Error: %s file already exists.", path);
    case Built::entry_cannot_parse:
      return cannot_parse_text(o.position);
    case Built::illegal_number:
      return illegal_number_text(std::to_string(o.number), o.position);
    case Built::source_bin_cannot_open:
      return bin_cannot_open_text(o.path);
    case Built::source_bin_short:
      return format_text("Error: Could not read %u bytes from bin file.",
                         static_cast<unsigned>(bank_size));
    case Built::source_txt_cannot_open:
      return txt_cannot_open_text(o.path);
    case Built::source_txt_utf16:
      return utf16_text(o.path);
    case Built::source_txt_too_long:
      return txt_too_long_text(o.line, o.path);
    case Built::bin_cannot_create:
      return "Error: Could not create bin file.";
    case Built::bin_write_failed:
      return "Error: Could not write to bin file.";
    case Built::txt_cannot_create:
      return "Error: Could not create txt file.";
    case Built::txt_write_failed:
      return "Error: Could not write to txt file.";
    case Built::folder_unreadable:
      return format_text(
          "Error: Could not open folder %s to save the new bank; it must be readable.", path);
    case Built::config_other:
      return format_text(
          "Error: %s exists with other entries, and is never overwritten; choose another name.",
          path);
    case Built::folder_is_link:
      return format_text("Error: %s is a link; fxbank-studio never builds a bank through a link.",
                         path);
  }
  return std::string();
}

std::string bank_problem_text(const BankState& bank) {
  switch (bank.problem) {
    case BankState::none:
      break;
    case BankState::name_refused:
      return name_refused_text(bank.name, bank.name_fault);
    case BankState::no_bank:
      return format_text("Error: There is no bank %s here.", shown(bank.name).c_str());
    case BankState::cannot_enter:
      return format_text("Error: Could not open bank folder: %s.", shown(bank.path).c_str());
    case BankState::bin_cannot_open:
      return bin_cannot_open_text(bank.path);
    case BankState::bin_short:
      return format_text("Error: Could not read %u bytes from bin file: %s.",
                         static_cast<unsigned>(bank_size), shown(bank.path).c_str());
    case BankState::txt_cannot_open:
      return txt_cannot_open_text(bank.path);
    case BankState::txt_utf16:
      return utf16_text(bank.path);
    case BankState::txt_too_long:
      return txt_too_long_text(bank.line, bank.path);
  }
  return std::string();
}

std::string banks_unreadable_text() { return "Error: Could not read the banks folder."; }

std::string illegal_number_text(const std::string& number, unsigned position) {
  return format_text("Error: Illegal program number (%s) at position %u.", number.c_str(),
                     position);
}

std::string config_entry_text(const ConfigEntry& entry, unsigned position) {
  switch (entry.read) {
    case ConfigEntry::ok:
      break;
    case ConfigEntry::illegal_number:
      return illegal_number_text(std::to_string(signed_program(entry.entry.program)), position);
    case ConfigEntry::cannot_parse:
      return cannot_parse_text(position);
  }
  return std::string();
}

std::string config_read_text(ConfigRead read, const std::string& name) {
  BuildOutcome o;
  o.result = read == ConfigRead::utf16 ? Built::config_utf16 : Built::config_cannot_open;
  return outcome_text(o, name);
}

std::string config_write_text(WriteConfig written, const std::string& name) {
  const std::string file = shown(config_file_name(name));
  switch (written) {
    case WriteConfig::written:
      break;
    case WriteConfig::taken: {
      BuildOutcome o;
      o.result = Built::config_other;
      o.path = config_file_name(name);
      return outcome_text(o, name);
    }
    case WriteConfig::cannot_create:
      return format_text("Error: Could not create config file %s.", file.c_str());
    case WriteConfig::write_failed:
      return format_text("Error: Could not write to config file %s.", file.c_str());
  }
  return std::string();
}
