/*
 * Sorts the arguments into options and operands in one pass, and words the answers to a command
 * line that asks for something other than a run. read_command_line neither prints nor exits: it
 * leaves its verdict in ask, which the caller must look at before it uses options or operands.
 */
#include "console/command_line.h"

#include "core/shown_text.h"
#include "sys/console.h"
#include "sys/files.h"
#include "version.h"

std::vector<std::string> command_line(int argc, char** argv) { return sys::arguments(argc, argv); }

namespace {

// The option of own that arg gives, by its name alone or as NAME=VALUE;
// nullptr if none.
const ProgramOption* own_option(const std::vector<ProgramOption>& own, const std::string& arg) {
  for (const ProgramOption& o : own) {
    const std::string name = o.name;
    if (arg == name) return &o;
    // The = is compared too, so --ports is not taken for --port; --port= gives an empty value.
    if (o.takes_value && arg.compare(0, name.size() + 1, name + "=") == 0) return &o;
  }
  return nullptr;
}

}  // namespace

CommandLine read_command_line(const std::vector<std::string>& args,
                              const std::vector<ProgramOption>& own) {
  CommandLine line;
  bool options = true;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // After the first verdict later options are skipped unjudged, so that --help --bad still asks
    // for help.
    const bool deciding = options && line.ask == CommandLine::run;
    if (options && arg == "--") {
      options = false;
    } else if (deciding && (arg == "-h" || arg == "--help" ||
                            (sys::help_switch != nullptr && arg == sys::help_switch))) {
      line.ask = CommandLine::help;
    } else if (deciding && arg == "--version") {
      line.ask = CommandLine::version;
    } else if (const ProgramOption* o = deciding ? own_option(own, arg) : nullptr) {
      const std::string name = o->name;
      if (!o->takes_value) {
        line.options.emplace_back(name, "");
      } else if (arg.size() > name.size()) {
        line.options.emplace_back(name, arg.substr(name.size() + 1));
      } else if (i + 1 < args.size()) {
        // Taken unread and stepped over: in --port --help the value is --help, and no help is
        // asked for.
        line.options.emplace_back(name, args[++i]);
      } else {
        line.ask = CommandLine::missing_value;
        line.bad = name;
      }
    } else if (deciding && arg.size() > 1 && arg[0] == '-') {
      line.ask = CommandLine::bad_option;
      line.bad = arg;
    } else if (!options || arg.size() <= 1 || arg[0] != '-') {
      // A lone - counts as an operand, and after -- so does --help.
      line.operands.push_back(arg);
    }
  }
  return line;
}

std::string version_text(const char* program) {
  // FXBANK_VERSION has to be a string literal, as it is joined to the literals beside it.
  return std::string(program) + " " FXBANK_VERSION "\n" +
         "Copyright (c) 2026 the fxbank authors\n"
         "MIT License: the file LICENSE says what it allows.\n";
}

std::string bad_option_text(const char* program, const std::string& arg) {
  return format_text("Error: %s is not an option of %s.\n", shown(arg).c_str(), program) +
         help_hint(program);
}

std::string help_hint(const char* program) {
  return std::string("Run ") + program + " --help to see what it takes.\n";
}
