// The stamp of a banks folder, which tells the page when to list again.
#ifndef FXBANK_STUDIO_LIBRARY_STAMP_H_
#define FXBANK_STUDIO_LIBRARY_STAMP_H_

#include <string>

// A cheap test of change of the banks of folder (empty: the working
// folder): a text that changes when a bank folder is added, removed or
// renamed, or a bank's bin or txt file is written, from the modification
// times of the folder and of each bank folder, and the times and sizes of
// the bank files, through links. Nothing is read. The folder is walked
// again when the system's watch tells a change, or is lost; a bank
// reached through a link is looked at on every call.
std::string library_stamp(const std::string& folder);

#endif  // FXBANK_STUDIO_LIBRARY_STAMP_H_
