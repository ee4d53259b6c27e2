// The system calls of Windows that fxbank-studio alone makes, always in
// their wide (UTF-16) forms.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h:
#include <conio.h>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <string>

#include "core/text_rules.h"
#include "sys/files.h"
#include "sys/studio.h"
#include "sys/win32_text.h"

namespace sys {

namespace {

// The calls that only fxbank-studio makes come from their DLLs when first
// needed, so that fxbank.exe and fxbank-list.exe load none of them at
// their start.
template <typename F>
F system_call(const wchar_t* dll, const char* name) {
  HMODULE module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return nullptr;
  // GetProcAddress gives every function as one type.
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

void share_memory_among_threads() {}

bool random_bytes(unsigned char* dst, std::size_t n) {
  using GenRandom = LONG(WINAPI*)(void*, unsigned char*, ULONG, ULONG);
  static const auto gen = system_call<GenRandom>(L"bcrypt.dll", "BCryptGenRandom");
  const ULONG system_preferred_rng = 0x00000002;  // BCRYPT_USE_SYSTEM_PREFERRED_RNG
  while (gen != nullptr && n > 0) {
    const ULONG chunk = n > (1u << 30) ? (1u << 30) : static_cast<ULONG>(n);
    if (gen(nullptr, dst, chunk, system_preferred_rng) < 0) return false;
    dst += chunk;
    n -= chunk;
  }
  return gen != nullptr;
}

std::string full_path(const std::string& path) {
  const std::wstring w = widen(path.empty() ? "." : path);
  const DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  const DWORD m = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
  if (m == 0 || m >= n) return path;
  return narrow(full.data(), m);
}

std::string legacy_to_utf8(const std::string& bytes) { return narrow(widen(bytes, CP_ACP)); }

// SO_EXCLUSIVEADDRUSE: no other socket may bind the port, not even with
// SO_REUSEADDR. Winsock is loaded already where a socket exists.
void own_port(std::uintptr_t socket) {
  using SetSockOpt = int(WINAPI*)(UINT_PTR, int, int, const char*, int);
  static const auto set = system_call<SetSockOpt>(L"ws2_32.dll", "setsockopt");
  const int yes = 1;
  const int sol_socket = 0xffff;                   // SOL_SOCKET
  const int exclusive_address_use = ~int{0x0004};  // SO_EXCLUSIVEADDRUSE
  if (set != nullptr) {
    (void)set(socket, sol_socket, exclusive_address_use, reinterpret_cast<const char*>(&yes),
              sizeof yes);
  }
}

namespace {

HANDLE interrupted = nullptr;

// Ctrl-C and Ctrl-Break are taken. When the console window closes, or the
// user logs off, the system ends the process once this handler returns,
// or a few seconds after the event at most: it never returns then, so that
// the caller can finish in those seconds and end the process itself.
BOOL WINAPI on_console_event(DWORD event) {
  SetEvent(interrupted);
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void catch_interrupts() {
  interrupted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  interrupts_are_waited_for();
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

void wait_for_interrupt() { WaitForSingleObject(interrupted, INFINITE); }

bool open_browser(const std::string& address, const std::string& /*tag*/) {
  using ShellExecute =
      HINSTANCE(WINAPI*)(HWND, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, INT);
  static const auto shell = system_call<ShellExecute>(L"shell32.dll", "ShellExecuteW");
  if (shell == nullptr) return false;
  const HINSTANCE r =
      shell(nullptr, L"open", widen(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(r) > 32;
}

void forget_browser(const std::string& /*tag*/) {}

// A reparse point (a symbolic link, a junction) is opened, which follows
// it, for the times and size of what it leads to.
bool stamp_of(const std::string& path, std::uint64_t& time, std::uint64_t& size, bool& link) {
  const std::wstring w = wide_path(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  bool found = GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &data) != 0;
  link = found && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (link) {
    const HANDLE h = CreateFileW(w.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    found = h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info) != 0;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (found) {
      data.ftLastWriteTime = info.ftLastWriteTime;
      data.nFileSizeHigh = info.nFileSizeHigh;
      data.nFileSizeLow = info.nFileSizeLow;
    }
  }
  if (!found) {
    time = size = 0;
    return false;
  }
  time = (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
         data.ftLastWriteTime.dwLowDateTime;
  size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

namespace {

// The folder above folder (in the \\?\ form, no separator at its end),
// with a separator at its end; empty if folder is a drive's or a share's
// own (\\?\C:, \\?\UNC\server\share) or a device.
std::wstring folder_above(const std::wstring& folder) {
  const std::size_t none = std::wstring::npos;
  const std::size_t cut = folder.find_last_of(L'\\');
  std::size_t root = 6;  // \\?\C:
  if (folder.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
    const std::size_t server = folder.find(L'\\', 8);
    root = server == none ? none : folder.find(L'\\', server + 1);
  } else if (folder.compare(0, 4, L"\\\\?\\") != 0) {
    root = none;
  }
  if (cut == none || root == none || cut < root) return L"";
  return folder.substr(0, cut + 1);
}

}  // namespace

// One change notification for the folder and everything under it, and one
// for the names of the folders beside it: the first follows the folder
// wherever it is moved, the second tells that it was moved, removed or
// replaced.
FolderWatch::FolderWatch(const std::string& path) : path_(path.empty() ? "." : path) { watch(); }

FolderWatch::~FolderWatch() { unwatch(); }

void FolderWatch::watch() {
  const std::wstring folder = wide_path(path_);
  const HANDLE h = FindFirstChangeNotificationW(
      folder.c_str(), TRUE,
      FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_SIZE |
          FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_LAST_WRITE);
  if (h == INVALID_HANDLE_VALUE) return;
  std::wstring trimmed = folder;
  while (!trimmed.empty() && trimmed.back() == L'\\') trimmed.pop_back();
  const std::wstring above = folder_above(trimmed);
  HANDLE b = INVALID_HANDLE_VALUE;
  if (!above.empty()) {
    b = FindFirstChangeNotificationW(above.c_str(), FALSE, FILE_NOTIFY_CHANGE_DIR_NAME);
    if (b == INVALID_HANDLE_VALUE) {
      FindCloseChangeNotification(h);
      return;
    }
  }
  notice_ = h;
  beside_ = b == INVALID_HANDLE_VALUE ? nullptr : b;
}

void FolderWatch::unwatch() {
  if (notice_ != nullptr) FindCloseChangeNotification(notice_);
  if (beside_ != nullptr) FindCloseChangeNotification(beside_);
  notice_ = beside_ = nullptr;
}

// At rest, one wait that does not wait.
bool FolderWatch::changed() {
  if (notice_ == nullptr) {
    watch();
    return true;
  }
  const HANDLE both[2] = {notice_, beside_};
  const DWORD r = WaitForMultipleObjects(beside_ != nullptr ? 2 : 1, both, FALSE, 0);
  if (r == WAIT_TIMEOUT) return false;
  // The first signalled is told: the folder's own, then the one beside.
  const bool moved =
      r != WAIT_OBJECT_0 || (beside_ != nullptr && WaitForSingleObject(beside_, 0) != WAIT_TIMEOUT);
  if (moved || FindNextChangeNotification(notice_) == 0) {
    unwatch();
    watch();
  }
  return true;
}

// A change notification names nothing: a change is anywhere.
bool FolderWatch::changed(WatchNews& news) {
  news = WatchNews();
  news.everywhere = changed();
  return news.everywhere;
}

// Each socket is a handle of the process, and no table of descriptors
// bounds them: there is nothing to raise.
std::size_t raise_descriptor_limit() { return 0; }

Accepted accept_connection(std::uintptr_t listener, std::uintptr_t& connection) {
  // WSAAccept's socket inherits the listening one's flags: overlapped, and
  // not inherited by child processes. Winsock is loaded already where a
  // listening socket exists.
  using Accept = UINT_PTR(WINAPI*)(UINT_PTR, void*, int*, void*, DWORD_PTR);
  using LastError = int(WINAPI*)();
  static const auto accept = system_call<Accept>(L"ws2_32.dll", "WSAAccept");
  static const auto last_error = system_call<LastError>(L"ws2_32.dll", "WSAGetLastError");
  if (accept == nullptr || last_error == nullptr) return Accepted::broken;
  const UINT_PTR s = accept(listener, nullptr, nullptr, nullptr, 0);
  const UINT_PTR invalid_socket = ~UINT_PTR{0};  // INVALID_SOCKET
  if (s != invalid_socket) {
    connection = s;
    return Accepted::connection;
  }
  switch (last_error()) {
    case 10024:  // WSAEMFILE
    case 10055:  // WSAENOBUFS
      return Accepted::out_of_descriptors;
    case 10009:  // WSAEBADF
    case 10022:  // WSAEINVAL: not listening, or shut down
    case 10038:  // WSAENOTSOCK
    case 10045:  // WSAEOPNOTSUPP
    case 10093:  // WSANOTINITIALISED
      return Accepted::broken;
    default:
      // WSAECONNRESET for a connection reset before it was taken,
      // WSAEWOULDBLOCK, WSAEINTR, WSAEINPROGRESS, WSAENETDOWN.
      return Accepted::nothing;
  }
}

}  // namespace sys
