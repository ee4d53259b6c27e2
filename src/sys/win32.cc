// The system calls of Windows, through the C runtime where it has them and
// the Win32 API where it does not, always in their wide (UTF-16) forms.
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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <string>

#include "core/text_rules.h"
#include "sys/console.h"
#include "sys/files.h"
#include "sys/win32_text.h"

namespace sys {

// UTF-8 (or, with code_page, text in that code page) as UTF-16.
std::wstring widen(const std::string& s, UINT code_page) {
  if (s.empty()) return {};
  const int size = static_cast<int>(s.size());
  const int n = MultiByteToWideChar(code_page, 0, s.data(), size, nullptr, 0);
  if (n <= 0) return {};
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  (void)MultiByteToWideChar(code_page, 0, s.data(), size, w.data(), n);
  return w;
}

// UTF-16 as UTF-8; a lone surrogate becomes U+FFFD.
std::string narrow(const wchar_t* w, std::size_t length) {
  if (length == 0) return {};
  const int size = static_cast<int>(length);
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string s(static_cast<std::size_t>(n), '\0');
  (void)WideCharToMultiByte(CP_UTF8, 0, w, size, s.data(), n, nullptr, nullptr);
  return s;
}

std::string narrow(const std::wstring& w) { return narrow(w.data(), w.size()); }

// A path as the wide calls take it: absolute, in the \\?\ form that lifts
// the limit of 260 characters (\\?\UNC\ for a share). The system makes it
// absolute as it would have, against the working folder (and a drive's own
// working folder for "C:NAME"), with '/' read as '\' and "." and ".." taken
// out; a path it cannot make absolute is given as it is.
std::wstring wide_path(const std::string& path) {
  std::wstring w = widen(path);
  if (w.empty() || w.compare(0, 4, L"\\\\?\\") == 0) return w;
  DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return w;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return w;
  full.resize(n);
  if (full.compare(0, 2, L"\\\\") != 0) return L"\\\\?\\" + full;
  // A device (\\.\) stays as it is; a share gets the UNC form.
  if (full.size() > 2 && (full[2] == L'.' || full[2] == L'?')) return full;
  return L"\\\\?\\UNC\\" + full.substr(2);
}

const char separator = '\\';
const char* const line_end = "\r\n";
const bool folds_crlf = true;

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::vector<std::string> arguments(int argc, char** argv) {
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) args.push_back(narrow(wide[i], wcslen(wide[i])));
  LocalFree(static_cast<HLOCAL>(wide));
  return args;
}

std::size_t folder_part(const std::string& path) {
  std::size_t cut = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  for (std::size_t i = cut; i < path.size(); ++i) {
    if (is_separator(path[i])) cut = i + 1;
  }
  return cut;
}

const bool reads_ansi = true;

std::string as_utf8(const std::string& bytes, unsigned code_page) {
  if (is_utf8(bytes)) return bytes;
  return narrow(widen(bytes, code_page == 0 ? CP_ACP : code_page));
}

namespace {

// What the writes to standard output met so far: the first failure stays.
Output output_so_far = Output::written;

// Writes text (UTF-8, CR LF line ends) to h: false if any of it could not
// be written.
bool write_all(HANDLE h, const std::string& crlf) {
  DWORD mode;
  if (GetConsoleMode(h, &mode) != 0) {
    // In pieces that the console takes whole, never splitting a surrogate pair.
    const std::wstring w = widen(crlf);
    std::size_t at = 0;
    while (at < w.size()) {
      std::size_t n = std::min<std::size_t>(w.size() - at, 8192);
      if (at + n < w.size() && w[at + n - 1] >= 0xD800 && w[at + n - 1] <= 0xDBFF) --n;
      DWORD written = 0;
      if (WriteConsoleW(h, w.data() + at, static_cast<DWORD>(n), &written, nullptr) == 0 ||
          written == 0)
        return false;
      at += written;
    }
    return true;
  }
  std::size_t at = 0;
  while (at < crlf.size()) {
    const DWORD n = static_cast<DWORD>(std::min<std::size_t>(crlf.size() - at, 1u << 30));
    DWORD written = 0;
    if (WriteFile(h, crlf.data() + at, n, &written, nullptr) == 0 || written == 0) return false;
    at += written;
  }
  return true;
}

}  // namespace

void write_text(Stream stream, const std::string& text) {
  const HANDLE h = GetStdHandle(stream == Stream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) {
    if (stream == Stream::out && !text.empty() && output_so_far == Output::written)
      output_so_far = Output::failed;
    return;
  }
  std::string crlf;
  crlf.reserve(text.size() + 16);
  for (const char c : text) {
    if (c == '\n') crlf.push_back('\r');
    crlf.push_back(c);
  }
  if (!is_utf8(crlf)) crlf = as_utf8(crlf);
  if (write_all(h, crlf) || stream != Stream::out || output_so_far != Output::written) return;
  // A pipe whose reader has closed it is being closed (what Windows says),
  // broken, or has no process at its other end (what Wine says).
  const DWORD e = GetLastError();
  output_so_far = e == ERROR_NO_DATA || e == ERROR_BROKEN_PIPE || e == ERROR_PIPE_NOT_CONNECTED
                      ? Output::reader_gone
                      : Output::failed;
}

void write_format(Stream stream, const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  char small[256];
  const int n = std::vsnprintf(small, sizeof small, format, args);
  std::string text;
  if (n > 0 && static_cast<std::size_t>(n) < sizeof small) {
    text.assign(small, static_cast<std::size_t>(n));
  } else if (n > 0) {
    text.resize(static_cast<std::size_t>(n) + 1);
    (void)std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<std::size_t>(n));
  }
  va_end(again);
  write_text(stream, text);
}

namespace {

// What a failed open met: no descriptor left (the C runtime's table full,
// or CreateFileW's ERROR_TOO_MANY_OPEN_FILES, which it gives as EMFILE),
// nothing there, or anything else.
OpenFile open_failure() {
  if (errno == EMFILE || errno == ENFILE) return OpenFile::no_descriptor;
  return errno == ENOENT ? OpenFile::missing : OpenFile::failed;
}

}  // namespace

OpenFile open_read(const std::string& path, int& fd) {
  fd = _wopen(wide_path(path).c_str(), _O_RDONLY | _O_BINARY);
  return fd >= 0 ? OpenFile::opened : open_failure();
}
const bool names_ignore_case = true;
const char* const help_switch = "/?";

// cmd reads a name in double quotes whole; they are needed for a space and
// for the characters that it reads as commands.
std::string rename_command(const std::string& from, const std::string& to) {
  const auto quoted = [](const std::string& name) {
    return name.find_first_of(" &()[]{}^=;!'+,`~%") == std::string::npos ? name
                                                                         : "\"" + name + "\"";
  };
  return "ren " + quoted(from) + " " + quoted(to);
}

// Only files on a disk are opened for good: a folder cannot be opened at
// all, and a device or pipe is closed again unread. Opening waits on
// nothing here, and the one look at the handle's type costs no more than
// the open itself.
OpenFile open_file(const std::string& path, int& fd) {
  fd = _wopen(wide_path(path).c_str(), _O_RDONLY | _O_BINARY);
  if (fd < 0) return open_failure();
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the C runtime keeps handles as integers
  const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (GetFileType(h) == FILE_TYPE_DISK) return OpenFile::opened;
  _close(fd);
  fd = -1;
  return OpenFile::not_a_file;
}

// What open_file opened is a file on a disk, read from its start on: the
// reads follow one another, so at is where the file's position is.
long read_at(int fd, char* dst, std::size_t cap, std::uint64_t /*at*/) {
  return sys::read(fd, dst, cap);
}

bool is_regular(int /*fd*/) { return true; }

// Shared for deletion, so that another thread can remove the new file while
// it is written (fxbank-studio's stop giving a build up while it syncs):
// the name goes at once, or once the file is closed.
int create_new(const std::string& path, Create& result) {
  const HANDLE h = CreateFileW(wide_path(path).c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) {
      result = Create::taken;
    } else {
      result = e == ERROR_TOO_MANY_OPEN_FILES ? Create::no_descriptor : Create::failed;
    }
    return -1;
  }
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the C runtime keeps handles as integers
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    // The C runtime's table is full (EMFILE; ENFILE from Wine's): the file
    // was made, and goes again once its handle is closed.
    result = errno == EMFILE || errno == ENFILE ? Create::no_descriptor : Create::failed;
    DeleteFileW(wide_path(path).c_str());
    CloseHandle(h);
    return -1;
  }
  result = Create::made;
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
  if (_wmkdir(wide_path(path).c_str()) == 0) return MakeFolder::made;
  return errno == EEXIST ? MakeFolder::exists : MakeFolder::failed;
}

// A folder's names cannot be flushed on their own here: the moves into
// place are made with MOVEFILE_WRITE_THROUGH instead, which returns only
// once the new name is on the disk.
SyncFolder sync_folder(const std::string& /*path*/) { return SyncFolder::done; }

bool exists(const std::string& path) {
  return GetFileAttributesW(wide_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool is_folder(const std::string& path) {
  const DWORD a = GetFileAttributesW(wide_path(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Opened for no access at all, which follows a link and waits on nothing:
// a file on a disk, and no folder.
bool is_file(const std::string& path) {
  const HANDLE h = CreateFileW(wide_path(path).c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool file = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) != 0 &&
                    (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  CloseHandle(h);
  return file;
}

// Without MOVEFILE_REPLACE_EXISTING the move fails if anything is at to.
Move move_new(const std::string& from, const std::string& to) {
  if (MoveFileExW(wide_path(from).c_str(), wide_path(to).c_str(), MOVEFILE_WRITE_THROUGH) != 0)
    return Move::done;
  const DWORD e = GetLastError();
  if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS || exists(to)) return Move::taken;
  return Move::failed;
}

void remove(const std::string& path) { _wunlink(wide_path(path).c_str()); }

// RemoveDirectoryW removes a link (a junction) itself, never what it leads
// to, and no folder that holds anything.
void remove_folder(const std::string& path) { RemoveDirectoryW(wide_path(path).c_str()); }

Folder::~Folder() {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the handle is kept as an integer
  if (handle_ >= 0) CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle_)));
}

// The handle shares no deletion: while it is open, the folder cannot be
// moved away or removed, so the paths below it reach this very folder.
// FILE_FLAG_OPEN_REPARSE_POINT opens a link or junction itself, never what
// it leads to, and its attributes then say what it is.
Folder::Open Folder::open(const std::string& path) {
  const HANDLE h = CreateFileW(wide_path(path).c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_TOO_MANY_OPEN_FILES ? Open::no_descriptor : Open::failed;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(h, &info) == 0) {
    CloseHandle(h);
    return Open::failed;
  }
  const DWORD a = info.dwFileAttributes;
  if ((a & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    CloseHandle(h);
    return Open::link;
  }
  if ((a & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CloseHandle(h);
    handle_ = -2;
    return Open::opened;
  }
  handle_ = static_cast<long long>(reinterpret_cast<intptr_t>(h));
  prefix_ = path;
  if (folder_part(prefix_) != prefix_.size()) prefix_ += separator;
  return Open::opened;
}

int Folder::create_new(const std::string& name, Create& result) const {
  result = Create::failed;
  return handle_ == -2 ? -1 : sys::create_new(prefix_ + name, result);
}

Move Folder::move_new(const std::string& from, const std::string& to) const {
  return handle_ == -2 ? Move::failed : sys::move_new(prefix_ + from, prefix_ + to);
}

void Folder::remove(const std::string& name) const {
  if (handle_ != -2) sys::remove(prefix_ + name);
}

SyncFolder Folder::sync() const { return SyncFolder::done; }

namespace {

enum class Entries { all, folders };

// The one walk of a folder: the names in path, "." and ".." left out, of
// every entry or only of the folders; false if it cannot be read.
bool list_entries(const std::string& path, Entries which, std::vector<std::string>& names,
                  bool& no_descriptor) {
  names.clear();
  no_descriptor = false;
  WIN32_FIND_DATAW found;
  // A drive's root ends in its separator already, and the long form takes
  // no doubled one.
  std::wstring pattern = wide_path(path);
  pattern += !pattern.empty() && pattern.back() == L'\\' ? L"*" : L"\\*";
  const HANDLE h = FindFirstFileW(pattern.c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    no_descriptor = e == ERROR_TOO_MANY_OPEN_FILES;
    return e == ERROR_FILE_NOT_FOUND;
  }
  do {
    if (which == Entries::folders && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      continue;  // on to the next entry
    const std::string name = narrow(found.cFileName, wcslen(found.cFileName));
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(h, &found) != 0);
  const bool ok = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(h);
  return ok;
}

}  // namespace

bool list_folder(const std::string& path, std::vector<std::string>& names) {
  bool no_descriptor = false;
  return list_entries(path, Entries::all, names, no_descriptor);
}

bool list_subfolders(const std::string& path, std::vector<std::string>& names) {
  bool no_descriptor = false;
  return list_entries(path, Entries::folders, names, no_descriptor);
}

bool list_subfolders(const std::string& path, std::vector<std::string>& names,
                     bool& no_descriptor) {
  return list_entries(path, Entries::folders, names, no_descriptor);
}

// Windows has no broken-pipe or file-size signal: such writes fail already.
void start_run() {}

// Every text goes out through write_text, which writes at once and keeps
// what it met.
Output end_output() { return output_so_far; }

namespace {

// The console's control handler is one for the process, so the holds of
// every thread are counted, and the handler is there while any is.
std::mutex holds_lock;
std::condition_variable holds_ended;
unsigned holds = 0;
bool waited_for = false;  // set before any thread starts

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

void interrupts_are_waited_for() { waited_for = true; }

InterruptHold::InterruptHold() : saved_() {
  if (waited_for) return;
  const std::lock_guard<std::mutex> lock(holds_lock);
  if (holds++ == 0) SetConsoleCtrlHandler(held, TRUE);
}

InterruptHold::~InterruptHold() {
  if (waited_for) return;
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

bool is_link(const std::string& path) {
  const DWORD a = GetFileAttributesW(wide_path(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace sys
