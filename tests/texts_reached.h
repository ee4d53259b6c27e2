// Which case reaches which text of the programs, console and API alike.
// tests/e2e.cc compares the list with the sources and checks each row of an
// end-to-end table; tests/api_test.cc checks each row of its "Api" table,
// tests/studio_test.cc each of its "Studio" table.
#ifndef FXBANK_TESTS_TEXTS_REACHED_H_
#define FXBANK_TESTS_TEXTS_REACHED_H_

#include <regex>
#include <string>
#include <utility>

namespace texts {

// The texts that the tables compare whole, written here once: each
// program's help, and the lines after the version.
inline const char fxbank_help[] =
    "Usage: fxbank NAME...\n"
    "   or: fxbank [FOLDER/]NAME.cfg...\n"
    "Builds the effects bank NAME, a folder NAME holding NAME.bin and NAME.txt,\n"
    "from the eight programs that the config file NAME.cfg chooses out of\n"
    "existing banks. Several banks are built one after the other.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Example: fxbank MIX    builds the bank MIX from MIX.cfg in this folder\n"
    "\n"
    "Manual: man fxbank, or README.md beside fxbank.exe.\n";
// The literals are joined into one string with no line break but the written \n, so a line that
// loses its \n runs into the next. Spaces and blank lines count as well, since the text is
// compared whole. The lines on --help and --version are spelled as in fxbank_help, but each help
// holds its own copy, so a change to one does not reach the other.
inline const char list_help[] =
    "Usage: fxbank-list [BANK]...\n"
    "Shows the eight programs of every bank in this folder, or of each BANK\n"
    "given (a bank's name, its folder, or its NAME/NAME.bin or NAME/NAME.txt),\n"
    "one line per program. The first two words of a line are the config file\n"
    "entry that picks that program.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Example: fxbank-list ROOMS MODS\n"
    "\n"
    "Manual: man fxbank-list, or README.md beside fxbank-list.exe.\n";
// The version line itself is not part of this text, so a new version number leaves it as it is.
// Being inline, the array is one object for the whole program, however many test files include
// this header. The row below that names it points to this array and holds no second copy.
inline const char copyright_lines[] =
    "Copyright (c) 2026 the fxbank authors\n"
    "MIT License: the file LICENSE says what it allows.\n";

// Every text that the programs can print or answer is listed here, so a
// text that no case reaches stands out. Table names are those of the
// end-to-end tables' instantiations, "Api" for the cases of
// tests/api_test.cc, and "Studio" for those of tests/studio_test.cc that
// only the HTTP server answers.
struct Reached {
  // The format as the program's source spells it, with %s and %u still in place, not the line as
  // printed; format_pattern turns it into something that output can be matched against. It is not
  // a unique key: "Error: Could not open bin file: %s." has one row for Fxbank and another for
  // List. The pointer is not owned, and leads to a literal or to one of the arrays above, which
  // last as long as the program.
  const char* text;
  // Needed beside the name, because a case name can occur in more than one table: "help" stands
  // for a case of Fxbank and for one of List, each reaching a different text.
  const char* table;
  // One case may answer for several texts, as "demo" does for the heading, the "Collecting data"
  // line, the position lines and the success line. Renaming a case therefore means changing each
  // row that names it. The Studio row's name is a phrase with spaces, not an identifier, so names
  // are to be handled as plain strings.
  const char* name;
};
// Each row gives text, table and name in the order of the fields. A row may hold just a part of a
// line, as " --help to see what it takes.\n" does with its leading space, which belongs to the
// text. Some rows are very broad once turned into patterns: "Error: %s" matches any one-line error
// that starts so, and "  %s\n" any line that starts with two spaces. A match of those says less
// than a match of a longer text.
inline const Reached texts_reached[] = {
    // fxbank
    {"\nMissing input file name for config file.\n\n", "Fxbank", "no_argument"},
    {"Error: new bank name exceeds %u chars.", "Fxbank", "name_of_ten_bytes"},
    {"Error: a new bank needs a name.", "Fxbank", "empty_name_without_config"},
    {"\nCreating new effects bank: %s\n\n", "Fxbank", "demo"},
    {"Could not open config file %s.cfg", "Fxbank", "config_missing"},
    {"Error while creating folder: %s.", "Strace", "folder_cannot_be_made"},
    {"Error: Could not open folder %s to save the new bank; it must be readable.", "Strace",
     "working_folder_cannot_be_read"},
    {"Error: %s file already exists.", "Fxbank", "txt_file_already_there"},
    {"Collecting data:\n", "Fxbank", "demo"},
    {"Error: Could not parse line %u from config file.", "Fxbank", "only_five_entries"},
    {"Error: Illegal program number (%s) at position %u.", "Fxbank", "program_minus_1"},
    {"Error: Could not open bin file: %s.", "Fxbank", "source_missing"},
    {"Error: Could not read %u bytes from bin file.", "Fxbank", "source_bin_too_short"},
    {"Error: Could not open txt file: %s.", "Fxbank", "source_without_txt"},
    {"Position %u = Program: %s \tfrom Bank: %s\n", "Fxbank", "demo"},
    {"Error: Could not create bin file.", "Fxbank", "plain_file_under_the_new_name"},
    {"Error: Could not write to bin file.", "Fxbank", "bin_write_fails"},
    {"Error: Could not create txt file.", "Fxbank", "txt_cannot_be_created"},
    {"Error: Could not write to txt file.", "Fxbank", "txt_write_fails"},
    {"New bank created successfully.", "Fxbank", "demo"},
    {"Error: %s is saved as UTF-16; save it as UTF-8.", "Fxbank", "txt_file_saved_as_utf16"},
    {"Error: Line %u of txt file %s is longer than %u characters.", "Fxbank", "txt_line_too_long"},
    {"\nError: Could not write to standard output.\n\n", "Fxbank", "output_to_a_full_disk"},
    {fxbank_help, "Fxbank", "help"},
    {copyright_lines, "Fxbank", "version"},
    {"Error: %s is not an option of %s.\n", "Fxbank", "bad_option"},
    {" --help to see what it takes.\n", "Fxbank", "bad_option"},
    {"Error: %s ends in .txt, so it is no config file.\nRename it to %s: in its folder, run  %s\n"
     "(Renamed in Explorer while it hides file name extensions, it keeps the .txt.)\n",
     "Fxbank", "config_saved_with_txt"},
    {"Error: %s is no config file: fxbank builds a bank from a config\n"
     "file, NAME.cfg. fxbank-list shows what a bank holds.\n",
     "Fxbank", "bank_bin_file_given"},
    {"\nError: No file matches %s.\n\n", "Fxbank", "pattern_that_matches_nothing"},
    {"All %u banks created.\n\n", "Fxbank", "two_banks"},
    {"%u of %u banks created. Not created:\n", "Fxbank", "one_failure_does_not_stop_the_others"},
    {"  %s\n", "Fxbank", "one_failure_does_not_stop_the_others"},
    // fxbank-list
    {list_help, "List", "help"},
    {"Error: Could not open bin file: %s.", "List", "bin_file_missing"},
    {"Error: Could not read %u bytes from bin file: %s.", "List", "bin_file_short"},
    {"Error: Could not open txt file: %s.", "List", "txt_file_missing"},
    {"Error: %s is saved as UTF-16; save it as UTF-8.", "List", "txt_file_utf16"},
    {"Error: Line %u of txt file %s is longer than %u characters.", "List", "txt_line_too_long"},
    {"Error: There is no bank %s here.", "List", "named_bank_not_there"},
    // the name rule's reasons, one line each, which fxbank frames with blank
    // lines
    {"Error: %s", "Fxbank", "refused_name_0"},
    {"%s cannot be a bank name: it is empty.", "List", "empty_name_refused"},
    {"%s cannot be a bank name: it is longer than %u characters.", "List", "named_bank_refused"},
    {"%s cannot be a bank name: it means this folder.", "Fxbank", "refused_name_1"},
    {"%s cannot be a bank name: it means the folder above.", "Fxbank", "refused_name_0"},
    {"%s cannot be a bank name: it holds a control character, shown here as '?'.", "Fxbank",
     "refused_name_7"},
    {"%s cannot be a bank name: it holds '%s', which Windows file names cannot hold.", "Fxbank",
     "refused_name_6"},
    {"%s cannot be a bank name: it ends in a dot, which Windows drops from file names.", "Fxbank",
     "refused_name_2"},
    {"%s cannot be a bank name: it ends in a space, which Windows drops from file "
     "names.",
     "Fxbank", "refused_name_10"},
    {"%s cannot be a bank name: it holds a space, which ends a name in a config file.", "Fxbank",
     "refused_name_8"},
    {"%s cannot be a bank name: Windows keeps that name for a device.", "List",
     "named_bank_refused"},
    {"%s cannot be a bank name: it begins with '-', which commands read as an option.", "Fxbank",
     "refused_name_9"},
    {"Error: Could not open bank folder: %s.", "Strace", "bank_folder_that_cannot_be_entered"},
    {"Error: Could not read the banks folder.", "Strace", "list_folder_cannot_be_read"},
    {"Error: Could not read the banks folder: too many files are open; close some programs and "
     "try again.",
     "Strace", "list_folder_no_descriptor"},
    {"Error: Could not open %s: too many files are open; close some programs and try again.",
     "Strace", "list_bin_no_descriptor"},
    {"No banks found here.\n", "List", "empty_folder"},
    {"Error: Could not write to standard output.\n", "List", "output_to_a_full_disk"},
    // fxbank-studio's answers
    {"Error: this server answers only to %s.", "Api", "wrong_host"},
    {"Error: OPTIONS is not answered.", "Api", "options"},
    {"Error: the token is missing or wrong; open the address that fxbank-studio printed.", "Api",
     "no_token"},
    {"Error: Transfer-Encoding is not taken; send Content-Length.", "Api", "transfer_encoding"},
    {"Error: a POST needs Content-Length.", "Api", "post_without_length"},
    {"Error: Content-Length is not a number.", "Api", "length_not_a_number"},
    {"Error: the request's body is longer than %u KiB.", "Api", "length_of_20_digits"},
    {"Error: a POST must be sent as application/json.", "Api", "text_plain"},
    {"Error: there is no such request.", "Api", "no_such_request"},
    {"Error: there is no such page.", "Api", "no_such_page"},
    {"Error: a page takes GET.", "Api", "page_takes_get"},
    {"Error: %s takes %s.", "Api", "get_of_a_post"},
    {"Error: the request's JSON is nested deeper than %u levels.", "Api", "json_17_deep"},
    {"Error: the request's body is not valid JSON.", "Api", "not_json"},
    {"Error: the request's JSON holds a string longer than %u bytes.", "Api", "key_of_4097_bytes"},
    {"Error: the request needs \"name\", a string.", "Api", "check_without_name"},
    {"Error: a new bank needs eight entries.", "Api", "build_of_seven"},
    {"Error: /api/config needs name=NAME, once.", "Api", "config_without_name"},
    {"Error: the folder name %s is not valid UTF-8; rename it to pick from it.", "Api",
     "name_not_utf8"},
    {"Error: the bank at position %u cannot be a bank name.", "Api", "bank_with_a_space"},
    {"Error: the program at position %u is not a whole number.", "Api", "program_as_text"},
    {"Error: %s exists with other entries, and is never overwritten; choose another name.", "Api",
     "build_config_of_other_entries"},
    {"Error: %s is a link; fxbank-studio never builds a bank through a link.", "Api",
     "build_into_a_link"},
    {"Error: %s is no config file; choose another name.", "Api", "build_on_a_folder_config"},
    {"Error: Could not create config file %s.", "Api", "config_cannot_be_created"},
    // a config's lines as the page reads them
    {"Error: line %u, %s: %s", "Api", "config_lines"},
    {"Error: line %u, %s: no program number follows the bank's name.", "Api", "config_lines"},
    {"Error: line %u, %s: %s is no program number.", "Api", "config_lines"},
    {"fxbank-studio is stopping: the bank %s was not built.", "Api", "build_once_stopping"},
    {"Error: the request could not be read.", "Studio", "a request line the library cannot read"},
};

// Texts that no case can reach, and why.
inline const std::pair<const char*, const char*> texts_unreached[] = {
    {"\nPress a key to close this window.\n",
     "shown only in a console window of the program's own, which Explorer opens"},
    {"Error: Could not write to config file %s.",
     "fxbank-studio's config failing once its bank is in place: only the disk failing right then, "
     "which StudioTest.ConfigWhoseSyncFails makes with strace"},
};

// A pattern that matches what printf makes of format.
inline std::regex format_pattern(const std::string& format) {
  // Built up in one pass over the format. For example, "All %u banks created." becomes "All [0-9]+
  // banks created\.": the conversion turns into a class of characters, the dot is escaped, and the
  // rest is copied.
  std::string re;
  for (std::size_t i = 0; i < format.size(); ++i) {
    // The second condition keeps the read of the next character inside the string. A '%' that ends
    // the format falls through to the branches below and is copied as an ordinary character, which
    // it also is in a regular expression.
    if (format[i] == '%' && i + 1 < format.size()) {
      // Steps over the letter as well, so that the loop goes on behind the conversion and does not
      // copy the letter as text. Just one character is taken, so a conversion has to be '%' and a
      // single letter, with no width, flag or length between them.
      const char conv = format[++i];
      // %s may stand for nothing at all, but not for a line break, so a match cannot run on into
      // the next line of output; a value that itself holds a newline does not match. %u needs at
      // least one digit and takes no sign. Any other letter is taken for a signed number, so that
      // -1 matches as well as 12.
      re += conv == 's' ? "[^\n]*" : conv == 'u' ? "[0-9]+" : "-?[0-9]+";
    } else if (std::string("\\^$.|?*+()[]{}").find(format[i]) != std::string::npos) {
      re += std::string("\\") + format[i];
    } else {
      re += format[i];
    }
  }
  // The syntax is the default, ECMAScript. No anchors are added, so the caller chooses:
  // std::regex_match asks for the whole output, std::regex_search finds the text within a longer
  // one. Each call compiles the pattern anew, so a caller that tries one text against many outputs
  // does better to keep the result.
  return std::regex(re);
}

}  // namespace texts

#endif  // FXBANK_TESTS_TEXTS_REACHED_H_
