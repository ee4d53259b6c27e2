/*
 * Turns the result values of builds, bank reads, listings and config files into the sentences a
 * user reads. A switch on the result picks a sentence or hands the value, with the path or name
 * that belongs to it, to a helper that several results share. Names and paths stay raw until the
 * function that formats them passes them through shown, so a caller hands on the raw string. A
 * result that means success falls out of its switch to an empty string, except a created bank,
 * which has a sentence of its own. BuildTexts alone adds blank lines and chooses between the
 * sink's two streams.
 */
#include "core/messages.h"

#include <string>

#include "core/bank_files.h"
#include "core/bank_format.h"
#include "core/name_rule.h"
#include "core/shown_text.h"
#include "core/text_rules.h"

// Every string literal here is a text (tests/e2e.cc checks that a case
// reaches each), so the console's frame is made of characters.

namespace {

// Why the name rule refuses name, as a sentence that names it: fault,
// which is not none.
std::string name_refusal(const std::string& name, const NameFault& fault) {
  // Kept in a local because n points into it: the characters must live until the format_text call
  // of the chosen case has returned.
  const std::string name_text = shown(name);
  const char* const n = name_text.c_str();
  // With no default, a compiler that warns about unhandled enumerators can point here when a kind
  // is added to NameFault; the same holds for the other switches in these texts.
  switch (fault.kind) {
    case NameFault::none:
      break;
    // This kind and too_long come from bank_name_fault, which tests for them before it calls
    // name_fault; name_fault itself gives neither.
    case NameFault::empty:
      return format_text("%s cannot be a bank name: it is empty.", n);
    case NameFault::too_long:
      return format_text("%s cannot be a bank name: it is longer than %u characters.", n,
                         static_cast<unsigned>(max_bank_name));
    case NameFault::this_folder:
      return format_text("%s cannot be a bank name: it means this folder.", n);
    case NameFault::folder_above:
      return format_text("%s cannot be a bank name: it means the folder above.", n);
    case NameFault::control_character:
      return format_text(
          "%s cannot be a bank name: it holds a control character, shown here as '?'.", n);
    case NameFault::windows_character:
      // fault.character is filled for this kind only. For the name a:b the scan stops at the
      // colon, and the text says that it holds ':'. The one-character string is a temporary that
      // lives until the full expression ends, so its c_str() is still valid inside format_text.
      return format_text(
          "%s cannot be a bank name: it holds '%s', which Windows file names cannot "
          "hold.",
          n, std::string(1, fault.character).c_str());
    case NameFault::ends_in_dot:
      return format_text(
          "%s cannot be a bank name: it ends in a dot, which Windows drops from file "
          "names.",
          n);
    case NameFault::ends_in_space:
      return format_text(
          "%s cannot be a bank name: it ends in a space, which Windows drops from file "
          "names.",
          n);
    case NameFault::space:
      return format_text(
          "%s cannot be a bank name: it holds a space, which ends a name in a config "
          "file.",
          n);
    case NameFault::device:
      return format_text("%s cannot be a bank name: Windows keeps that name for a device.", n);
    // Given by name_fault only for NameUse::new_bank. bank_name_fault asks for any_bank, so an
    // existing bank whose name begins with a dash is still listed and read.
    case NameFault::leading_dash:
      return format_text(
          "%s cannot be a bank name: it begins with '-', which commands read as an "
          "option.",
          n);
  }
  return std::string();
}

// The prefix is added here and not in name_refusal, because config_line_text puts the same
// sentence after an "Error: line" opening of its own.
std::string name_refused_text(const std::string& name, const NameFault& fault) {
  return format_text("Error: %s", name_refusal(name, fault).c_str());
}

// Serves txt files and config files alike. file comes raw, as shown is applied here.
std::string utf16_text(const std::string& file) {
  return format_text("Error: %s is saved as UTF-16; save it as UTF-8.", shown(file).c_str());
}

// A file that the system had no descriptor left to open: nothing is known
// of the file itself.
std::string no_descriptor_text(const std::string& file) {
  return format_text(
      "Error: Could not open %s: too many files are open; close some programs and try again.",
      shown(file).c_str());
}

std::string bin_cannot_open_text(const std::string& path) {
  return format_text("Error: Could not open bin file: %s.", shown(path).c_str());
}

// The number printed is the entry's position among the eight, as both callers pass it; the line in
// the config file is a separate value, which config_line_text takes from place.line.
std::string cannot_parse_text(unsigned position) {
  return format_text("Error: Could not parse line %u from config file.", position);
}

// Why the source's bin file at path cannot serve a build.
std::string source_bin_text(BinRead read, const std::string& path) {
  switch (read) {
    case BinRead::ok:
      break;
    case BinRead::missing:
    case BinRead::cannot_open:
      return bin_cannot_open_text(path);
    // The one case whose text differs from listed_bin_text: a build's text leaves out the path, a
    // listed bank's text names it.
    case BinRead::short_read:
      return format_text("Error: Could not read %u bytes from bin file.",
                         static_cast<unsigned>(bank_size));
    case BinRead::no_descriptor:
      return no_descriptor_text(path);
  }
  return std::string();
}

// Why the bin file at path of a bank listed cannot serve.
std::string listed_bin_text(BinRead read, const std::string& path) {
  switch (read) {
    case BinRead::ok:
      break;
    case BinRead::missing:
    case BinRead::cannot_open:
      return bin_cannot_open_text(path);
    case BinRead::short_read:
      return format_text("Error: Could not read %u bytes from bin file: %s.",
                         static_cast<unsigned>(bank_size), shown(path).c_str());
    case BinRead::no_descriptor:
      return no_descriptor_text(path);
  }
  return std::string();
}

// Why the txt file at path cannot serve, a build's source or a bank listed.
std::string txt_read_text(const TxtRead& read, const std::string& path) {
  switch (read.result) {
    case TxtRead::ok:
      break;
    case TxtRead::missing:
    case TxtRead::cannot_open:
      return format_text("Error: Could not open txt file: %s.", shown(path).c_str());
    case TxtRead::utf16:
      return utf16_text(path);
    // The one case that reads read.line; the other results need no more than the path.
    case TxtRead::too_long:
      return format_text("Error: Line %u of txt file %s is longer than %u characters.", read.line,
                         shown(path).c_str(), static_cast<unsigned>(max_line));
    case TxtRead::no_descriptor:
      return no_descriptor_text(path);
  }
  return std::string();
}

// Why the entry at position cannot serve; number as the text shows it.
std::string entry_text(ReadEntry read, const std::string& number, unsigned position) {
  switch (read) {
    case ReadEntry::ok:
      break;
    case ReadEntry::cannot_parse:
      return cannot_parse_text(position);
    // number is already text here, so its form is the caller's choice; outcome_text passes the
    // decimal digits of o.number.
    case ReadEntry::illegal_number:
      return illegal_number_text(number, position);
  }
  return std::string();
}

std::string exists_text(const std::string& path) {
  return format_text("Error: %s file already exists.", shown(path).c_str());
}

// Why the new bank name was not written; path: the folder that could not be
// opened to sync it, or the file or folder there was no descriptor left for.
std::string write_bank_text(WriteBank written, const std::string& name, const std::string& path) {
  // path matters only for folder_unreadable and no_descriptor. The two exists cases form their
  // path from name instead, so it need not be set for them.
  switch (written) {
    case WriteBank::ok:
      break;
    case WriteBank::bin_cannot_create:
      return "Error: Could not create bin file.";
    case WriteBank::bin_write_failed:
      return "Error: Could not write to bin file.";
    case WriteBank::bin_exists:
      return exists_text(bank_paths(name).bin);
    case WriteBank::txt_cannot_create:
      return "Error: Could not create txt file.";
    case WriteBank::txt_write_failed:
      return "Error: Could not write to txt file.";
    case WriteBank::txt_exists:
      return exists_text(bank_paths(name).txt);
    case WriteBank::folder_unreadable:
      return format_text(
          "Error: Could not open folder %s to save the new bank; it must be readable.",
          shown(path).c_str());
    case WriteBank::no_descriptor:
      return no_descriptor_text(path);
  }
  return std::string();
}

std::string config_other_text(const std::string& name) {
  return format_text(
      "Error: %s exists with other entries, and is never overwritten; choose another name.",
      shown(config_file_name(name)).c_str());
}

// A text between the console's blank lines.
std::string framed(const std::string& text) { return '\n' + text + '\n' + '\n'; }

}  // namespace

// Brings its own blank lines and does not go through framed: one newline before the text, then one
// to end the line and one for the blank line after it.
void BuildTexts::creating(const std::string& name) {
  sink_.out(format_text("\nCreating new effects bank: %s\n\n", shown(name).c_str()));
}

void BuildTexts::collecting() { sink_.out("Collecting data:\n"); }

void BuildTexts::position(unsigned k, const std::string& program, const std::string& bank) {
  sink_.out(format_text("Position %u = Program: %s \tfrom Bank: %s\n", k, shown(program).c_str(),
                        shown(bank).c_str()));
}

void BuildTexts::outcome(const BuildOutcome& o, const std::string& name) {
  // outcome_text gives a line with no line end, and framed puts one newline before it and two
  // after. The bare text stays available to front ends that want no blank lines.
  const std::string text = framed(outcome_text(o, name));
  if (o.result == Built::created) {
    sink_.out(text);
  } else {
    sink_.err(text);
  }
}

// o.result decides which other fields of o are read, so whoever fills a BuildOutcome must set the
// ones its case uses: path for bin_exists, for example, or number, position and entry_read for
// entry_unread.
std::string outcome_text(const BuildOutcome& o, const std::string& name) {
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
    case Built::config_unread:
      return config_read_text(o.config_read, name);
    case Built::folder_failed:
      return format_text("Error while creating folder: %s.", shown(name).c_str());
    // One text serves both, since o.path already tells which of the two files was found.
    case Built::bin_exists:
    case Built::txt_exists:
      return exists_text(o.path);
    case Built::entry_unread:
      return entry_text(o.entry_read, std::to_string(o.number), o.position);
    case Built::source_bin_unread:
      return source_bin_text(o.bin_read, o.path);
    case Built::source_txt_unread:
      return txt_read_text(o.txt_read, o.path);
    // o.source is a whole BankState, so this failure gets the same words as a bank that cannot
    // serve in a listing, path included.
    case Built::source_cannot_serve:
      return bank_problem_text(o.source);
    case Built::bank_unwritten:
      return write_bank_text(o.written, name, o.path);
    case Built::config_other:
      return config_other_text(name);
    case Built::folder_is_link:
      return format_text("Error: %s is a link; fxbank-studio never builds a bank through a link.",
                         shown(o.path).c_str());
    case Built::no_descriptor:
      return no_descriptor_text(o.path);
    case Built::config_not_a_file:
      return format_text("Error: %s is no config file; choose another name.",
                         shown(o.path).c_str());
  }
  return std::string();
}

// Takes the BankState base, so a full BankRecord can be passed as well as a state kept without the
// file contents.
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
    // Also covers a folder with no bin file. If it holds just a readable txt file, read_files
    // leaves bin_read at missing and sets this problem, and the text says that the bin file could
    // not be opened.
    case BankState::bin_unread:
      return listed_bin_text(bank.bin_read, bank.path);
    case BankState::txt_unread:
      return txt_read_text(bank.txt_read, bank.path);
  }
  return std::string();
}

std::string listing_failed_text(const Listed& listed) {
  switch (listed.result) {
    case Listed::done:
      break;
    case Listed::unreadable:
      return "Error: Could not read the banks folder.";
    case Listed::no_descriptor:
      // The path tells the two stops apart: show_read fills it when a bank's file could not be
      // opened, while listed_names leaves it empty when the folder itself could not be.
      if (!listed.path.empty()) return no_descriptor_text(listed.path);
      return "Error: Could not read the banks folder: too many files are open; close some "
             "programs and try again.";
  }
  return std::string();
}

// number is printed as it is, without shown. The callers here pass the output of std::to_string,
// which holds only digits and perhaps a minus sign.
std::string illegal_number_text(const std::string& number, unsigned position) {
  return format_text("Error: Illegal program number (%s) at position %u.", number.c_str(),
                     position);
}

std::string config_line_words(const ConfigLine& place) {
  std::string words;
  for (const std::string& w : place.words) {
    if (!words.empty()) words += ' ';
    words += w;
    // Spares joining words that would be cut anyway: a UTF-8 character takes at most 4 bytes, so
    // more than 240 bytes hold more than 60 characters. A word is added whole before the test, so
    // the string can end well past 240 bytes.
    if (words.size() > 240) break;
  }
  // Shown first and cut afterwards, so that the 60 characters are counted in the form that the
  // reader sees.
  return cut_after(shown(words), 60);
}

std::string config_line_text(const ConfigLine& place, unsigned position) {
  // Two switches in turn: read settles the places that parsed or hold an illegal number, and only
  // cannot_parse goes on to the second, where fault gives the detail.
  switch (place.read) {
    case ReadEntry::ok:
      return std::string();
    case ReadEntry::illegal_number:
      return illegal_number_text(std::to_string(signed_program(place.entry.program)), position);
    case ReadEntry::cannot_parse:
      break;
  }
  const std::string words = config_line_words(place);
  // A place can hold fewer than two words, and indexing past the end of the vector is undefined,
  // so a word that is not there becomes an empty string.
  const std::string bank = place.words.empty() ? std::string() : place.words[0];
  const std::string number = place.words.size() < 2 ? std::string() : place.words[1];
  switch (place.fault) {
    case EntryFault::none:
    case EntryFault::ended:
      break;
    case EntryFault::bank_name:
      // The fault is judged on the whole word and only the display is cut to 40 characters.
      // Judging the cut word could lose the reason, such as a dot at the end of a long name. The
      // cut word goes in raw because name_refusal applies shown itself.
      return format_text("Error: line %u, %s: %s", place.line, words.c_str(),
                         name_refusal(cut_after(bank, 40), bank_name_fault(bank)).c_str());
    case EntryFault::no_number:
      return format_text("Error: line %u, %s: no program number follows the bank's name.",
                         place.line, words.c_str());
    case EntryFault::not_a_number:
      return format_text("Error: line %u, %s: %s is no program number.", place.line, words.c_str(),
                         cut_after(shown(number), 20).c_str());
  }
  // Reached for none and ended, where no word can be blamed, so the text names the position alone.
  return cannot_parse_text(position);
}

std::string config_read_text(ConfigRead read, const std::string& name) {
  switch (read) {
    case ConfigRead::ok:
      break;
    case ConfigRead::cannot_open:
      return format_text("Could not open config file %s.cfg", shown(name).c_str());
    case ConfigRead::utf16:
      return utf16_text(config_file_name(name));
    case ConfigRead::no_descriptor:
      return no_descriptor_text(config_file_name(name));
  }
  return std::string();
}

std::string config_write_text(WriteNew written, const std::string& name) {
  // Only cannot_create and write_failed use this shown form. The helpers called for taken and
  // no_descriptor apply shown themselves, so they get the raw name or file name.
  const std::string file = shown(config_file_name(name));
  switch (written) {
    case WriteNew::done:
      break;
    case WriteNew::taken:
      return config_other_text(name);
    case WriteNew::cannot_create:
      return format_text("Error: Could not create config file %s.", file.c_str());
    case WriteNew::write_failed:
      return format_text("Error: Could not write to config file %s.", file.c_str());
    case WriteNew::no_descriptor:
      return no_descriptor_text(config_file_name(name));
  }
  return std::string();
}
