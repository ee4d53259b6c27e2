// What the two halves of the Windows system unit share: text and paths in
// the forms of the wide calls, and who waits for the console's events.
#ifndef FXBANK_SYS_WIN32_TEXT_H_
#define FXBANK_SYS_WIN32_TEXT_H_

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstddef>
#include <string>

namespace sys {

// UTF-8 (or, with code_page, text in that code page) as UTF-16.
std::wstring widen(const std::string& s, UINT code_page = CP_UTF8);

// UTF-16 as UTF-8; a lone surrogate becomes U+FFFD.
std::string narrow(const wchar_t* w, std::size_t length);
std::string narrow(const std::wstring& w);

// A path as the wide calls take it: absolute, in the \\?\ form that lifts
// the limit of 260 characters.
std::wstring wide_path(const std::string& path);

// Says that the process waits for its interrupts itself and ends when it
// has finished (fxbank-studio): from then on an InterruptHold holds
// nothing, so that a closing console reaches that waiter at once. Called
// before any thread starts.
void interrupts_are_waited_for();

}  // namespace sys

#endif  // FXBANK_SYS_WIN32_TEXT_H_
