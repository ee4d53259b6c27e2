// How a bank lies on disk: the paths its name gives, its folder, the
// reading of its bin file, and the writing of a new bank's two files.
#ifndef FXBANK_BANKFILES_H_
#define FXBANK_BANKFILES_H_

#include <string>

#include "bank.h"
#include "sys.h"

// The paths of a bank's two files, formed from its name: NAME/NAME.bin and
// NAME/NAME.txt, with the system's separator.
struct BankPaths {
  std::string folder;
  std::string bin;
  std::string txt;
};
BankPaths bank_paths(const std::string& name);

using CreateFolder = sys::MakeFolder;

// Creates the bank's folder, one level: made, exists if anything at all is
// already under that name, or failed.
CreateFolder create_folder(const std::string& name);

enum class LoadBin { ok, cannot_open, short_read };

// Reads the first bank_size bytes of the bin file at path into bank. Bytes
// after them are neither read nor an error.
LoadBin load_bin(const std::string& path, BankBuffer& bank);

enum class WriteBank {
  ok,
  bin_cannot_create,
  bin_write_failed,
  bin_exists,
  txt_cannot_create,
  txt_write_failed,
  txt_exists,
};

// Writes a new bank's bin file and txt file at paths. Each file is written
// in full under a temporary name in the bank's folder, synced to the disk,
// and then moved to its own name, which never replaces anything found
// there; where the file system can make no such move (FAT through FUSE),
// it is written there directly instead, created exclusively and synced, so
// that only a crash in that moment can leave part of it. Then the folder
// is synced, and the working folder too where
// folder_made says that this run made the bank's folder. ok only once all
// of it is on the disk. On any failure neither file of the new bank is
// left behind. Interrupts are held off from here to the end of the run.
WriteBank write_bank(const BankPaths& paths, const BankBuffer& bank, const TxtLines& lines,
                     bool folder_made);

#endif  // FXBANK_BANKFILES_H_
