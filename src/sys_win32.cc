// The system calls of Windows, through the C runtime where it has them and
// the Win32 API where it does not.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h:
#include <conio.h>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>

#include "sys.h"

namespace sys {

const char separator = '\\';
const char* const line_end = "\r\n";
const bool folds_crlf = true;

bool is_separator(char c) { return c == '\\' || c == '/'; }

int open_read(const std::string& path) { return _open(path.c_str(), _O_RDONLY | _O_BINARY); }

// Only files on a disk are opened for good: a folder cannot be opened at
// all, and a device or pipe is closed again unread.
OpenFile open_file(const std::string& path, int& fd) {
  fd = _open(path.c_str(), _O_RDONLY | _O_BINARY);
  if (fd < 0) return errno == ENOENT ? OpenFile::missing : OpenFile::failed;
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the C runtime keeps handles as integers
  const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (GetFileType(h) == FILE_TYPE_DISK) return OpenFile::opened;
  _close(fd);
  fd = -1;
  return OpenFile::not_a_file;
}

int create_new(const std::string& path, bool& taken) {
  const int fd =
      _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  taken = fd < 0 && errno == EEXIST;
  return fd;
}

long read(int fd, char* dst, std::size_t cap) {
  const unsigned chunk = cap > (1u << 30) ? (1u << 30) : static_cast<unsigned>(cap);
  return _read(fd, dst, chunk);
}

long write(int fd, const char* src, std::size_t n) {
  const unsigned chunk = n > (1u << 30) ? (1u << 30) : static_cast<unsigned>(n);
  return _write(fd, src, chunk);
}

// _commit flushes the file's buffers to the disk (FlushFileBuffers).
bool sync(int fd) { return _commit(fd) == 0; }

bool close(int fd) { return _close(fd) == 0; }

MakeFolder make_folder(const std::string& path) {
  if (_mkdir(path.c_str()) == 0) return MakeFolder::made;
  return errno == EEXIST ? MakeFolder::exists : MakeFolder::failed;
}

// A folder's names cannot be flushed on their own here: the moves into
// place are made with MOVEFILE_WRITE_THROUGH instead, which returns only
// once the new name is on the disk.
SyncFolder sync_folder(const std::string& /*path*/) { return SyncFolder::done; }

bool exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool is_folder(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Without MOVEFILE_REPLACE_EXISTING the move fails if anything is at to.
Move move_new(const std::string& from, const std::string& to) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0) return Move::done;
  const DWORD e = GetLastError();
  if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS || exists(to)) return Move::taken;
  return Move::failed;
}

void remove(const std::string& path) { _unlink(path.c_str()); }

bool list_folder(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  WIN32_FIND_DATAA found;
  const HANDLE h = FindFirstFileA((path + "\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(h, &found) != 0);
  const bool ok = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(h);
  return ok;
}

bool list_subfolders(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  WIN32_FIND_DATAA found;
  const HANDLE h = FindFirstFileA((path + "\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != ".." && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      names.push_back(name);
  } while (FindNextFileA(h, &found) != 0);
  const bool ok = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(h);
  return ok;
}

// Windows has no broken-pipe or file-size signal: such writes fail already.
void start_run() {}

namespace {

// The console's control handler is one for the process, so the holds of
// every thread are counted, and the handler is there while any is.
std::mutex holds_lock;
std::condition_variable holds_ended;
unsigned holds = 0;

// Ctrl-C and Ctrl-Break are dropped. When the console window closes, or the
// user logs off, the system ends the process once the handlers return, or
// after a few seconds at most: this one returns once no hold is left, and
// lets the next handler end the process.
BOOL WINAPI held(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  std::unique_lock<std::mutex> lock(holds_lock);
  holds_ended.wait(lock, [] { return holds == 0; });
  return FALSE;
}

}  // namespace

InterruptHold::InterruptHold() : saved_() {
  const std::lock_guard<std::mutex> lock(holds_lock);
  if (holds++ == 0) SetConsoleCtrlHandler(held, TRUE);
}

InterruptHold::~InterruptHold() {
  const std::lock_guard<std::mutex> lock(holds_lock);
  if (--holds == 0) {
    SetConsoleCtrlHandler(held, FALSE);
    holds_ended.notify_all();
  }
}

unsigned console_processes() {
  DWORD list[4];
  return GetConsoleProcessList(list, 4);
}

bool output_is_console() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

void wait_for_key() { (void)_getch(); }

const bool folds_case = true;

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

std::wstring wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                    nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  if (n > 0)
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], n);
  return out;
}

std::string utf8(const wchar_t* text, int n) {
  const int m = WideCharToMultiByte(CP_UTF8, 0, text, n, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(m > 0 ? m : 0), '\0');
  if (m > 0) WideCharToMultiByte(CP_UTF8, 0, text, n, &out[0], m, nullptr, nullptr);
  return out;
}

}  // namespace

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
  const std::wstring w = wide(path.empty() ? "." : path);
  const DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  const DWORD m = GetFullPathNameW(w.c_str(), n, &full[0], nullptr);
  if (m == 0 || m >= n) return path;
  return utf8(full.c_str(), static_cast<int>(m));
}

std::string legacy_to_utf8(const std::string& bytes) {
  if (bytes.empty()) return bytes;
  const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                                    nullptr, 0);
  if (n <= 0) return bytes;
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), &w[0], n);
  return utf8(w.c_str(), n);
}

// SO_EXCLUSIVEADDRUSE: no other socket may bind the port, not even with
// SO_REUSEADDR. Winsock is loaded already where a socket exists.
void own_port(std::uintptr_t socket) {
  using SetSockOpt = int(WINAPI*)(UINT_PTR, int, int, const char*, int);
  static const auto set = system_call<SetSockOpt>(L"ws2_32.dll", "setsockopt");
  const int yes = 1;
  const int sol_socket = 0xffff;                     // SOL_SOCKET
  const int exclusive_address_use = ~int{0x0004};    // SO_EXCLUSIVEADDRUSE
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
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

void wait_for_interrupt() { WaitForSingleObject(interrupted, INFINITE); }

bool open_browser(const std::string& address, const std::string& /*tag*/) {
  using ShellExecute = HINSTANCE(WINAPI*)(HWND, const wchar_t*, const wchar_t*, const wchar_t*,
                                          const wchar_t*, INT);
  static const auto shell = system_call<ShellExecute>(L"shell32.dll", "ShellExecuteW");
  if (shell == nullptr) return false;
  const HINSTANCE r = shell(nullptr, L"open", wide(address).c_str(), nullptr, nullptr,
                            SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(r) > 32;
}

void forget_browser(const std::string& /*tag*/) {}

}  // namespace sys
