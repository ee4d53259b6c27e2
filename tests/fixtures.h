// The working directories of the end-to-end, fault, crash and race tests:
// source banks made of distinct, recognisable bytes, the new banks that
// picks of them make, and the texts the programs print about them. Every
// helper that more than one test file needs is here, and only here.
#ifndef FXBANK_TESTS_FIXTURES_H_
#define FXBANK_TESTS_FIXTURES_H_

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "process.h"
#include "scratch.h"

namespace fixtures {

namespace fs = std::filesystem;

// One entry of a directory tree: a file with its bytes, a folder (a path
// ending in '/') or a symbolic link (kind 'l', data is its target).
struct Node {
  std::string path;
  std::string data;
  char kind = 'f';
};

inline Node folder(const std::string& path) { return {path + "/", "", 'd'}; }
inline Node symlink_to(const std::string& path, const std::string& target) {
  return {path, target, 'l'};
}
inline Node fifo(const std::string& path) { return {path, "", 'p'}; }

// --- Building the source banks and the expected texts.

inline std::string slot_bytes(const std::string& bank, int program) {
  std::string s;
  unsigned seed = 0;
  for (char c : bank) seed = seed * 31 + static_cast<unsigned char>(c);
  seed = seed * 8 + static_cast<unsigned>(program);
  for (int i = 0; i < 512; ++i) {
    seed = seed * 1103515245u + 12345u;
    s.push_back(static_cast<char>(seed >> 24));
  }
  return s;
}

inline std::string bin_of(const std::string& bank) {
  std::string s;
  for (int p = 1; p <= 8; ++p) s += slot_bytes(bank, p);
  return s;
}

inline std::string line_of(const std::string& bank, int program) {
  return bank.back() + std::to_string(program) + ",program " + std::to_string(program) + " of " +
         bank + "\n";
}

inline std::string txt_of(const std::string& bank) {
  std::string s;
  for (int p = 1; p <= 8; ++p) s += line_of(bank, p);
  return s;
}

// A txt file of eight lines of a thousand bytes, named L1 to L8: larger
// than a bin file, to stop a run by a file-size limit while it writes it.
inline std::string long_lines_txt() {
  std::string s;
  for (int p = 1; p <= 8; ++p) s += "L" + std::to_string(p) + "," + std::string(1000, 'x') + "\n";
  return s;
}

// A source bank: its folder, a bin file of distinct slots and a txt file
// whose line p reads like "A3,program 3 of BANKA": the bank's last letter
// and p make the program name.
inline std::vector<Node> bank(const std::string& name) {
  return {folder(name),
          {name + "/" + name + ".bin", bin_of(name)},
          {name + "/" + name + ".txt", txt_of(name)}};
}

// A bank whose txt file is given, with a bin file like any other.
inline std::vector<Node> bank_with_txt(const std::string& name, const std::string& txt) {
  return {
      folder(name), {name + "/" + name + ".bin", bin_of(name)}, {name + "/" + name + ".txt", txt}};
}

inline std::vector<Node> join(std::vector<std::vector<Node>> parts) {
  std::vector<Node> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct Pick {
  std::string bank;
  int program;
};

inline const std::vector<Pick> demo_picks = {{"BANKA", 3}, {"BANKB", 1}, {"BANKA", 8},
                                             {"BANKB", 8}, {"BANKA", 1}, {"BANKA", 1},
                                             {"BANKB", 5}, {"BANKA", 2}};

inline std::string config_of(const std::vector<Pick>& picks, const std::string& between = "\n") {
  std::string s;
  for (const Pick& p : picks) s += p.bank + " " + std::to_string(p.program) + between;
  return s;
}

inline const std::vector<Node> sources = join({bank("BANKA"), bank("BANKB")});

// The demo config with entry k (from 1) replaced by entry.
inline std::string demo_with(std::size_t k, const std::string& entry) {
  std::string s;
  for (std::size_t i = 0; i < demo_picks.size(); ++i) {
    s += (i + 1 == k ? entry : demo_picks[i].bank + " " + std::to_string(demo_picks[i].program)) +
         "\n";
  }
  return s;
}

// The sources and the demo config that builds DEMO from them.
inline std::vector<Node> demo_given() {
  return join({sources, {{"DEMO.cfg", config_of(demo_picks)}}});
}

inline std::string header(const std::string& name) {
  return "\nCreating new effects bank: " + name + "\n\n";
}
inline const std::string collecting = "Collecting data:\n";
inline const std::string success = "\nNew bank created successfully.\n\n";

inline std::string position(std::size_t k, const std::string& program, const std::string& bank) {
  return "Position " + std::to_string(k) + " = Program: " + program + " \tfrom Bank: " + bank +
         "\n";
}

// The progress lines of the first count picks, their txt lines made by bank().
inline std::string progress(const std::vector<Pick>& picks, std::size_t count) {
  std::string s;
  for (std::size_t k = 0; k < count; ++k)
    s += position(k + 1, picks[k].bank.back() + std::to_string(picks[k].program), picks[k].bank);
  return s;
}

// Eight progress lines that show the same program of the same bank.
inline std::string progress8(const std::string& program, const std::string& bank) {
  std::string s;
  for (std::size_t k = 1; k <= 8; ++k) s += position(k, program, bank);
  return s;
}

// The new bank that the picks make: its folder, bin file and txt file.
inline std::vector<Node> built(const std::string& name, const std::vector<Pick>& picks,
                               bool with_folder = true) {
  std::string bin;
  std::string txt;
  for (const Pick& p : picks) {
    bin += slot_bytes(p.bank, p.program);
    txt += line_of(p.bank, p.program);
  }
  std::vector<Node> made = {{name + "/" + name + ".bin", bin}, {name + "/" + name + ".txt", txt}};
  if (with_folder) made.insert(made.begin(), folder(name));
  return made;
}

inline std::string already_exists(const std::string& path) {
  return "\nError: " + path + " file already exists.\n\n";
}

inline std::string parse_error(unsigned k) {
  return "\nError: Could not parse line " + std::to_string(k) + " from config file.\n\n";
}

inline std::string illegal(const std::string& shown, unsigned k) {
  return "\nError: Illegal program number (" + shown + ") at position " + std::to_string(k) +
         ".\n\n";
}

// What fxbank prints of a demo run that stops after its eight positions.
inline std::string demo_progress() { return header("DEMO") + collecting + progress(demo_picks, 8); }

// --- Working directories.

// Writes the nodes under root.
inline void make_tree(const fs::path& root, const std::vector<Node>& nodes) {
  for (const Node& n : nodes) {
    const fs::path p = root / n.path;
    fs::create_directories(p.parent_path());
    if (n.kind == 'd') {
      fs::create_directories(p);
    } else if (n.kind == 'l') {
      fs::create_symlink(n.data, p);
    } else if (n.kind == 'p') {
      if (mkfifo(p.c_str(), 0666) != 0) throw std::runtime_error("cannot make the FIFO " + n.path);
    } else {
      std::ofstream(p, std::ios::binary) << n.data;
    }
  }
}

// Everything under root, as path -> kind and contents.
inline std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string rel = it->path().lexically_relative(root).generic_string();
    if (it->is_symlink()) {
      tree[rel] = "link to " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      tree[rel + "/"] = "folder";
    } else if (it->is_fifo()) {
      tree[rel] = "fifo";
    } else {
      tree[rel] = "file " + read_file(it->path());
    }
  }
  return tree;
}

inline std::map<std::string, std::string> expected_tree(const std::vector<Node>& nodes) {
  std::map<std::string, std::string> tree;
  for (const Node& n : nodes) {
    std::string path = n.path;
    for (std::size_t i = path.find('/'); i != std::string::npos && i + 1 < path.size();
         i = path.find('/', i + 1))
      tree[path.substr(0, i + 1)] = "folder";
    tree[path] = n.kind == 'd'   ? "folder"
                 : n.kind == 'l' ? "link to " + n.data
                 : n.kind == 'p' ? "fifo"
                                 : "file " + n.data;
  }
  return tree;
}

// Every newline not already after a CR becomes CR LF.
inline std::string crlf(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) out += '\r';
    out += s[i];
  }
  return out;
}

// A console text as the target prints it.
inline std::string console(std::string s) {
  if (!target.windows) return s;
  std::replace(s.begin(), s.end(), '/', '\\');
  return crlf(s);
}

// The word of the system's shell that renames a file, in a text: "$RENAME"
// in a table.
inline const std::string rename_word = "$RENAME";

// A text of a table as the target prints it: console(), with the rename
// command of the target's shell for rename_word.
inline std::string on_target(const std::string& text) {
  std::string s = console(text);
  for (std::size_t i = s.find(rename_word); i != std::string::npos; i = s.find(rename_word, i))
    s.replace(i, rename_word.size(), target.windows ? "ren" : "mv");
  return s;
}

// The same nodes, one folder deeper.
inline std::vector<Node> under(const std::string& folder_path, const std::vector<Node>& nodes) {
  std::vector<Node> moved;
  for (Node n : nodes) {
    n.path = folder_path + n.path;
    moved.push_back(n);
  }
  return moved;
}

// --- The listing's lines.

// The characters of a UTF-8 name: its bytes less the continuation bytes.
inline std::size_t characters(const std::string& name) {
  std::size_t n = 0;
  for (const char c : name) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// The listing line of program n of bank: the name padded to 9 characters
// (not bytes), a space and n, then "  %s" for a line that is not empty.
inline std::string row(const std::string& bank, unsigned n, const std::string& line) {
  const std::size_t width = characters(bank);
  std::string s = bank + std::string(width < 9 ? 9 - width : 0, ' ') + " " + std::to_string(n);
  return s + (line.empty() ? "" : "  " + line) + "\n";
}

// The eight listing lines of a bank made by bank().
inline std::string rows_of(const std::string& bank) {
  std::string s;
  for (unsigned n = 1; n <= 8; ++n) {
    std::string line = line_of(bank, static_cast<int>(n));
    line.pop_back();
    s += row(bank, n, line);
  }
  return s;
}

// The eight listing lines of a bank whose txt lines are given, without
// their line ends; missing ones are empty.
inline std::string rows(const std::string& bank, const std::vector<std::string>& lines) {
  std::string s;
  for (unsigned n = 1; n <= 8; ++n) s += row(bank, n, n <= lines.size() ? lines[n - 1] : "");
  return s;
}

// The tree expected after a run that found given and made made: the txt
// files that a Windows program writes have CR LF line ends.
inline std::map<std::string, std::string> tree_after(const std::vector<Node>& given,
                                                     const std::vector<Node>& made) {
  std::vector<Node> after = given;
  for (Node n : made) {
    if (target.windows && n.path.size() > 4 && n.path.compare(n.path.size() - 4, 4, ".txt") == 0)
      n.data = crlf(n.data);
    after.push_back(n);
  }
  return expected_tree(after);
}

}  // namespace fixtures

#endif  // FXBANK_TESTS_FIXTURES_H_
