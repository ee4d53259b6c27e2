// The stamp of a banks folder, which tells the page when to list again.
#ifndef FXBANK_STUDIO_LIBRARY_STAMP_H_
#define FXBANK_STUDIO_LIBRARY_STAMP_H_

#include <string>

// A cheap test of change of the banks of folder (empty: the working
// folder): a text that changes when a bank folder is added, removed or
// renamed, or a bank's bin or txt file is written, from the modification
// times of the folder and of each bank folder, and the times and sizes of
// the bank files, through links. Nothing is read. When the system's watch
// tells a change, the banks that it names are looked at again, and the
// names of the banks where entries of the folder changed; every bank when
// it cannot tell where, or is lost. A bank reached through a link is
// looked at on every call.
std::string library_stamp(const std::string& folder);

// The stamp of a look at every bank of folder, with no watch: the one that
// library_stamp gives once its watch has told what changed, for the tests.
std::string library_stamp_walked(const std::string& folder);

#endif  // FXBANK_STUDIO_LIBRARY_STAMP_H_
