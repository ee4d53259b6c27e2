// The working directories of the end-to-end and race tests: source banks
// made of distinct, recognisable bytes, the new banks that picks of them
// make, and the texts the program prints about them.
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

// A fresh, empty working directory, removed with everything in it when the
// test is done. Output files of the runs go beside it.
class Scratch {
 public:
  Scratch() {
    char tmpl[] = "/tmp/fxbank-test-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
    dir = root_ / "work";
    fs::create_directory(dir);
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  fs::path dir;

 private:
  fs::path root_;
};

}  // namespace fixtures

#endif  // FXBANK_TESTS_FIXTURES_H_
