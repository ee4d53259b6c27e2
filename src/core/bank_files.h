// How a bank lies on disk: the paths its name gives, the reading of its two
// files, and the writing of a new bank's two files.
#ifndef FXBANK_CORE_BANK_FILES_H_
#define FXBANK_CORE_BANK_FILES_H_

#include <string>

#include "core/bank_format.h"
#include "core/file_results.h"
#include "core/txt_file.h"

namespace sys {
class Folder;
enum class MakeFolder;
enum class Create;
}  // namespace sys

// The paths of a bank's folder and two files, formed from its name:
// NAME, NAME/NAME.bin and NAME/NAME.txt, with the system's separator.
struct BankPaths {
  std::string folder;
  std::string bin;
  std::string txt;
};
BankPaths bank_paths(const std::string& name);

// path as it is reached from the working folder when it lies in folder
// (empty: the working folder itself). folder may end in a separator, and
// on Windows be a drive alone.
std::string in_folder(const std::string& folder, const std::string& path);

// folder as a path to open: "." where it is empty, the working folder.
std::string folder_or_here(const std::string& folder);

// The bank's paths as bank_paths gives them, each put in folder.
BankPaths bank_paths_in(const std::string& folder, const std::string& name);

// How a file is opened for reading: whatever it is (fxbank's user's own
// files, taken as they are), or only if it is a regular file, never waiting
// on what it opens, so that no FIFO or device can hold the reader up. What
// a file is, is told by what its reads give (a FIFO and a folder fail the
// first, a device gives nothing or all that is asked, where the system is
// asked then), so that a regular file costs no look of its own.
enum class Opening { any_file, regular_file };

// Reads the first bank_size bytes of the bin file at path into bank, opened
// as opening says. Bytes after them are neither read nor an error. missing
// only where a regular file is asked for; no_descriptor where the system
// had no descriptor left to open it.
BinRead read_bin_file(const std::string& path, BankBuffer& bank, Opening opening);

// Reads lines 1 to count of the txt file at path, opened as opening says,
// as read_txt_lines does, with the system's line ends. cannot_open also
// when the file cannot be read; missing only where a regular file is asked
// for; no_descriptor as for read_bin_file.
TxtRead read_txt_file(const std::string& path, TxtLines& lines, unsigned count, Opening opening);

// Another thread's say over a bank's write, for a front end that may stop
// while the write waits on the disk (fxbank-studio's quit): until the moves
// of the temporary files to their names begin, that thread may give the
// write up, and then removes what the write made, which the write leaves
// alone from then on. Each call below is made under the one lock that the
// giving up takes too, so that each step is either made and known to the
// gate, or never made; once the moves begin, the write is never given up.
// After a write given up, what it returns says nothing: the gate's owner
// answers for it.
class WriteGate {
 public:
  virtual ~WriteGate() = default;
  // As sys::make_folder, unless given up: failed then, and nothing made.
  virtual sys::MakeFolder make_folder(const std::string& path) = 0;
  // As dir.create_new, unless given up: -1 then, with result failed.
  virtual int create_new(const sys::Folder& dir, const std::string& name, sys::Create& result) = 0;
  // As dir.remove for a file that create_new made, unless given up (the
  // gate has removed it then).
  virtual void remove(const sys::Folder& dir, const std::string& name) = 0;
  // True if the moves may begin, and from then on the write goes on to its
  // end; false if it was given up.
  virtual bool begin_moves() = 0;
};

// Writes a new bank's bin file and txt file at paths. Each file is written
// in full under a temporary name in the bank's folder, synced to the disk,
// and then moved to its own name, which never replaces anything found
// there; where the file system can make no such move (FAT through FUSE),
// it is written there directly instead, created exclusively and synced, so
// that only a crash in that moment can leave part of it. Then the bank's
// folder is synced, and parent too unless it is empty (the folder that
// holds the bank's, where this run made that). ok only once all of it is
// on the disk. On any failure neither file of the new bank is left behind;
// folder_unreadable then names in failed_path the folder that could not
// be opened, and no_descriptor the file (paths.bin or paths.txt) or the
// folder that the system had no descriptor left for. Interrupts are held while the files are
// written and put in place, and given back as they were at the end. Where held is given, it is the
// bank's folder, held open: the files are made, moved and synced in it, never by a path that could
// lead elsewhere meanwhile. Where gate is given, the temporary files are made and removed through
// it, and the moves begin only if it lets them.
WriteBank write_bank(const BankPaths& paths, const BankBuffer& bank, const TxtLines& lines,
                     const std::string& parent, std::string& failed_path,
                     const sys::Folder* held = nullptr, WriteGate* gate = nullptr);

// Writes bytes as the new file path, in folder (empty: the working folder),
// as write_bank writes each of its files: under a temporary name beside
// it, synced, moved to path without ever replacing anything there (taken
// then), and folder synced. done only once all of it is on the disk; on
// any failure nothing of it is left, neither at path nor under the
// temporary name. Interrupts are held meanwhile.
WriteNew write_new_file(const std::string& path, const std::string& bytes,
                        const std::string& folder);

#endif  // FXBANK_CORE_BANK_FILES_H_
