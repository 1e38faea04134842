// The FileSystem on the real disk of Windows: the only code of ours that calls the Windows API
// for files (the POSIX twin is fs/posix_file_system.cpp).
//
// Sharing is the system's own, through the share mode of CreateFileW, so the suite's other
// programs are held off by Windows itself and not by a convention:
//   kExclusiveReadWrite  GENERIC_READ|GENERIC_WRITE  share 0            nobody else may open it
//   kSharedReadWrite     GENERIC_READ|GENERIC_WRITE  share READ|WRITE   others may read and write
//   kSharedReadOnly      GENERIC_READ                share READ|WRITE   others may read and write
// No mode shares delete, so a file somebody holds open can't be erased (32). Exclusive handles
// also ask for DELETE access: the index build renames its finished file while it still holds it
// open (see rename below), and only a handle with that access can do so. Others still get
// nothing, as the share mode stays 0.
//
// append() keeps the file it last wrote open (share READ|WRITE) until the next line goes to
// another name, we erase, rename, create or open that file exclusively ourselves, or the file
// system goes. An open, a check of its attributes and a close per log line are several round
// trips each under Wine, and where on-access scanners look at every file closed after a write.
// A read-only attribute set by another program while the log is held is not seen before the
// log is opened again.
//
// hold_directory() takes a named mutex, not a file: its name is made of the directory's final
// path (links and short names resolved, upper-cased as Windows compares names), so every
// spelling of the folder meets the same mutex. CreateMutexW finding it there already means
// another run holds the folder; the system destroys it with the last handle, also that of a
// killed process, and nothing is made in the folder.
//
// OS codes are GetLastError() values as they are: 2 file not found, 3 path not found, 32
// sharing violation, 80 file exists, 112 disk full, 206 name too long, ... with one exception:
// access denied (5: a read-only file opened for writing, a directory opened as a file) is
// reported as 32, the code our messages give for every refused open.
//
// Names are UTF-8 in our program and UTF-16 for the system; a name that isn't valid UTF-8 is
// an invalid name (123). Windows itself matches names without regard to letter case, so
// DOK.DBF is dok.dbf here without our help. Only disk files are opened or erased: a directory,
// a device name (CON, NUL, COM1) or a pipe is refused with 1920 (not a regular file).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "fs/native_file_system.h"

namespace dok {
namespace {

constexpr int kInvalidName = 123;  // ERROR_INVALID_NAME

int os_code(DWORD err) {
  if (err == ERROR_SUCCESS) return os::kOk;
  if (err == ERROR_ACCESS_DENIED) return os::kSharingViolation;
  return static_cast<int>(err);
}

int last_error() {
  const DWORD err = GetLastError();
  return err == ERROR_SUCCESS ? os::kGeneralFailure : os_code(err);
}

// UTF-8 to UTF-16; false when the text isn't valid UTF-8 (or holds a NUL).
bool widen(const std::string& s, std::wstring* out) {
  out->clear();
  if (s.empty()) return true;
  if (s.find('\0') != std::string::npos) return false;
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(),
                                    static_cast<int>(s.size()), nullptr, 0);
  if (n <= 0) return false;
  out->resize(static_cast<size_t>(n));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()),
                             out->data(), n) == n;
}

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string narrow(const wchar_t* w) {
  const int len = static_cast<int>(wcslen(w));
  if (len == 0) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, len, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, len, out.data(), n, nullptr, nullptr);
  return out;
}

bool absolute(const std::string& name) {
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return true;
  return name.size() >= 2 && name[1] == ':';
}

// Moves the handle's file position to offset. Reads and writes go to the position and not
// through an OVERLAPPED offset: the system would queue a completion for each such call (under
// Wine a round trip to its server per read and write), and our handles are synchronous anyway.
bool seek(HANDLE h, uint64_t offset) {
  LARGE_INTEGER li{};
  li.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(h, li, nullptr, FILE_BEGIN) != 0;
}

// The most one ReadFile or WriteFile call is given, well inside a DWORD.
constexpr size_t kChunk = size_t{1} << 30;

// The full path of p as the system makes it (the current directory's in front of a relative
// one); empty when it can't.
std::wstring full_path_of(const std::wstring& p) {
  const DWORD n = GetFullPathNameW(p.c_str(), 0, nullptr, nullptr);
  if (n == 0) return {};
  std::wstring full(n, L'\0');
  const DWORD m = GetFullPathNameW(p.c_str(), n, full.data(), nullptr);
  if (m == 0 || m >= n) return {};
  full.resize(m);
  return full;
}

// The full path of p, lower-cased as the key of the open files (Windows ignores letter case).
std::wstring open_key(const std::wstring& p) {
  std::wstring full = full_path_of(p);
  CharLowerBuffW(full.data(), static_cast<DWORD>(full.size()));
  return full;
}

// The exclusive handles this file system holds open, by full path. Shared with the files, so
// a file may outlive its file system.
struct OpenFiles {
  std::mutex mu;
  std::map<std::wstring, HANDLE> by_path;
};

class WinFile final : public PositionedFile {
 public:
  explicit WinFile(HANDLE h) : h_(h) {}
  // An exclusive handle, known to `open` under `key` until it is closed.
  WinFile(HANDLE h, std::shared_ptr<OpenFiles> open, std::wstring key)
      : h_(h), open_(std::move(open)) {
    std::lock_guard<std::mutex> lock(open_->mu);
    open_->by_path[std::move(key)] = h_;
  }
  ~WinFile() override { close(); }
  WinFile(const WinFile&) = delete;
  WinFile& operator=(const WinFile&) = delete;

  int read_at(uint64_t offset, void* buf, size_t n, size_t* got) override {
    *got = 0;
    if (h_ == INVALID_HANDLE_VALUE) return os::kInvalidHandle;
    auto* p = static_cast<char*>(buf);
    while (*got < n) {
      if (!seek(h_, offset + *got)) return last_error();
      DWORD r = 0;
      const DWORD want = static_cast<DWORD>(std::min(n - *got, kChunk));
      if (!ReadFile(h_, p + *got, want, &r, nullptr)) {
        const DWORD err = GetLastError();
        if (err == ERROR_HANDLE_EOF) break;
        return os_code(err);
      }
      if (r == 0) break;  // end of file
      *got += r;
    }
    return os::kOk;
  }

  int write_at(uint64_t offset, const void* buf, size_t n) override {
    if (h_ == INVALID_HANDLE_VALUE) return os::kInvalidHandle;
    const auto* p = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < n) {
      if (!seek(h_, offset + done)) return last_error();
      DWORD w = 0;
      const DWORD want = static_cast<DWORD>(std::min(n - done, kChunk));
      if (!WriteFile(h_, p + done, want, &w, nullptr)) return last_error();
      if (w == 0) return os::kDiskFull;  // short write without a reason
      done += w;
    }
    return os::kOk;
  }

  int size(uint64_t* out) override {
    *out = 0;
    if (h_ == INVALID_HANDLE_VALUE) return os::kInvalidHandle;
    LARGE_INTEGER li{};
    if (!GetFileSizeEx(h_, &li)) return last_error();
    *out = static_cast<uint64_t>(li.QuadPart);
    return os::kOk;
  }

  int truncate(uint64_t length) override {
    if (h_ == INVALID_HANDLE_VALUE) return os::kInvalidHandle;
    LARGE_INTEGER li{};
    li.QuadPart = static_cast<LONGLONG>(length);
    if (!SetFilePointerEx(h_, li, nullptr, FILE_BEGIN) || !SetEndOfFile(h_)) return last_error();
    return os::kOk;
  }

  int flush() override {
    if (h_ == INVALID_HANDLE_VALUE) return os::kInvalidHandle;
    if (!FlushFileBuffers(h_)) return last_error();
    return os::kOk;
  }

  int close() override {
    if (h_ == INVALID_HANDLE_VALUE) return os::kInvalidHandle;
    HANDLE h = std::exchange(h_, INVALID_HANDLE_VALUE);
    if (open_) {
      std::lock_guard<std::mutex> lock(open_->mu);
      // The entry may be under a new name by now (rename); it is found by its handle.
      for (auto it = open_->by_path.begin(); it != open_->by_path.end(); ++it) {
        if (it->second == h) {
          open_->by_path.erase(it);
          break;
        }
      }
    }
    return CloseHandle(h) ? os::kOk : last_error();
  }

 private:
  HANDLE h_;
  std::shared_ptr<OpenFiles> open_;
};

// The mark hold_directory() leaves: a handle of the folder's mutex, nothing to read or write.
class HeldMutex final : public PositionedFile {
 public:
  explicit HeldMutex(HANDLE h) : h_(h) {}
  ~HeldMutex() override { close(); }
  HeldMutex(const HeldMutex&) = delete;
  HeldMutex& operator=(const HeldMutex&) = delete;

  int read_at(uint64_t, void*, size_t, size_t* got) override {
    *got = 0;
    return os::kInvalidHandle;
  }
  int write_at(uint64_t, const void*, size_t) override { return os::kInvalidHandle; }
  int size(uint64_t* out) override {
    *out = 0;
    return os::kInvalidHandle;
  }
  int truncate(uint64_t) override { return os::kInvalidHandle; }
  int flush() override { return os::kInvalidHandle; }
  int close() override {
    if (h_ == nullptr) return os::kInvalidHandle;
    return CloseHandle(std::exchange(h_, nullptr)) ? os::kOk : last_error();
  }

 private:
  HANDLE h_;
};

// The path the system itself gives the open directory d (links, junctions and short names
// resolved, "\\?\" cut off); GetFullPathNameW's when it gives none.
std::wstring final_directory_path(const std::wstring& d) {
  std::wstring out;
  HANDLE h = CreateFileW(d.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    const DWORD n = GetFinalPathNameByHandleW(h, nullptr, 0, FILE_NAME_NORMALIZED);
    if (n > 0) {
      out.resize(n);
      const DWORD m = GetFinalPathNameByHandleW(h, out.data(), n, FILE_NAME_NORMALIZED);
      out.resize(m > 0 && m < n ? m : 0);
    }
    CloseHandle(h);
  }
  if (out.empty()) {
    const DWORD n = GetFullPathNameW(d.c_str(), 0, nullptr, nullptr);
    if (n == 0) return {};
    out.resize(n);
    const DWORD m = GetFullPathNameW(d.c_str(), n, out.data(), nullptr);
    out.resize(m > 0 && m < n ? m : 0);
  }
  if (out.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    out.replace(0, 8, L"\\\\");
  } else if (out.rfind(L"\\\\?\\", 0) == 0) {
    out.erase(0, 4);
  }
  while (out.size() > 3 && (out.back() == L'\\' || out.back() == L'/')) out.pop_back();
  return out;
}

// The name of the mutex that marks the folder at the final path p: "dokimport-dir-" and p
// upper-cased with its backslashes (which a mutex name may not hold) made '/'. A path too long
// for a name (MAX_PATH) is represented by a hash of it and its last part.
std::wstring directory_mutex_name(std::wstring p, const wchar_t* space) {
  if (!p.empty()) CharUpperBuffW(p.data(), static_cast<DWORD>(p.size()));
  std::replace(p.begin(), p.end(), L'\\', L'/');
  std::wstring name = std::wstring(space) + L"dokimport-dir-";
  constexpr size_t kMaxName = MAX_PATH - 1;
  if (name.size() + p.size() > kMaxName) {
    uint64_t hash = 14695981039346656037u;  // FNV-1a over the UTF-16 units
    for (wchar_t c : p) {
      hash = (hash ^ static_cast<uint16_t>(c)) * 1099511628211u;
    }
    for (int shift = 60; shift >= 0; shift -= 4) name += L"0123456789abcdef"[(hash >> shift) & 15];
    name += L'-';
    p.erase(0, p.size() - std::min(p.size(), kMaxName - name.size()));
  }
  return name + p;
}

class WinFileSystem final : public FileSystem {
 public:
  explicit WinFileSystem(std::string base_dir)
      : base_(base_dir.empty() ? std::string(".") : std::move(base_dir)) {}

  bool exists(const std::string& name) override {
    std::wstring p;
    return !name.empty() && path(name, &p) &&
           GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  int create(const std::string& name, std::unique_ptr<File>* out) override {
    // OPEN_ALWAYS and not CREATE_ALWAYS: the file is cut only once we hold it.
    return open_file(name, OpenMode::kExclusiveReadWrite, OPEN_ALWAYS, true, out);
  }

  int create_new(const std::string& name, OpenMode mode, std::unique_ptr<File>* out) override {
    return open_file(name, mode, CREATE_NEW, false, out);
  }

  int open(const std::string& name, OpenMode mode, std::unique_ptr<File>* out) override {
    return open_file(name, mode, OPEN_EXISTING, false, out);
  }

  int erase(const std::string& name) override {
    if (name.empty()) return os::kFileNotFound;
    std::wstring p;
    if (!path(name, &p)) return kInvalidName;
    if (directory(p)) return os::kNotARegularFile;
    if (read_only(p)) return os::kSharingViolation;
    release_appending(p);
    return DeleteFileW(p.c_str()) ? os::kOk : last_error();
  }

  int rename(const std::string& from, const std::string& to) override {
    if (from.empty() || to.empty()) return os::kFileNotFound;
    std::wstring src, dst;
    if (!path(from, &src) || !path(to, &dst)) return kInvalidName;
    const DWORD a = GetFileAttributesW(src.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return last_error();
    if ((a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) return os::kNotARegularFile;
    if (directory(dst)) return os::kNotARegularFile;
    if (read_only(dst)) return os::kSharingViolation;
    release_appending(src);
    release_appending(dst);
    const std::wstring src_key = open_key(src);
    const std::wstring dst_key = open_key(dst);
    std::lock_guard<std::mutex> lock(open_->mu);
    if (dst_key != src_key && open_->by_path.count(dst_key) != 0) return os::kSharingViolation;
    const auto held = open_->by_path.find(src_key);
    if (held == open_->by_path.end()) {
      // Nobody of ours holds it: by name. A file held elsewhere, at either end, is refused by
      // Windows itself.
      if (!MoveFileExW(src.c_str(), dst.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return last_error();
      return os::kOk;
    }
    // We hold it with share mode 0, so no second open by name can move it: the rename goes
    // through our own handle, which stays open and usable under the new name.
    const std::wstring full = dst_key.empty() ? dst : full_path(dst);
    const size_t bytes = sizeof(FILE_RENAME_INFO) + full.size() * sizeof(wchar_t);
    std::vector<unsigned char> buf(bytes, 0);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buf.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(full.size() * sizeof(wchar_t));
    std::copy(full.begin(), full.end(), info->FileName);
    if (!SetFileInformationByHandle(held->second, FileRenameInfo, info, static_cast<DWORD>(bytes)))
      return last_error();
    HANDLE h = held->second;
    open_->by_path.erase(held);
    open_->by_path[dst_key] = h;
    return os::kOk;
  }

  // Nothing to do: NTFS writes its metadata (the directory's entries among it) through its own
  // log, so a create, erase or rename that returned is recovered after a power failure without
  // a sync of ours, and Windows offers no flush of a directory's entries to call anyway.
  int sync_directory(const std::string& dir) override {
    (void)dir;
    return os::kOk;
  }

  // The log's line: the file stays open from one line to the next, shared for reading and
  // writing. Nobody can erase or rename it meanwhile (no handle of ours shares delete), so the
  // name keeps leading to the file we hold.
  int append(const std::string& name, const void* data, size_t n) override {
    if (appending_.file && appending_.name == name) {
      return write_at_end(*appending_.file, data, n);
    }
    appending_ = {};
    std::unique_ptr<File> file;
    const int rc = append_opening(name, data, n, &file);
    std::wstring p;
    if (file && path(name, &p)) {
      appending_.name = name;
      appending_.key = open_key(p);
      appending_.file = std::move(file);
    }
    return rc;
  }

  // The folder's mutex, in the namespace of the whole machine (another user's import in a
  // shared folder is held off too); where that can't be had, in the session's own.
  int hold_directory(const std::string& dir, std::unique_ptr<File>* held) override {
    held->reset();
    std::wstring d;
    if (!path(dir, &d)) return kInvalidName;
    const DWORD a = GetFileAttributesW(d.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return last_error();
    if ((a & FILE_ATTRIBUTE_DIRECTORY) == 0) return os::kPathNotFound;
    const std::wstring final_path = final_directory_path(d);
    if (final_path.empty()) return last_error();
    for (const wchar_t* space : {L"Global\\", L"Local\\"}) {
      const std::wstring name = directory_mutex_name(final_path, space);
      HANDLE h = CreateMutexW(nullptr, FALSE, name.c_str());
      const DWORD err = GetLastError();
      if (h != nullptr && err == ERROR_ALREADY_EXISTS) {
        CloseHandle(h);
        return os::kSharingViolation;
      }
      if (h != nullptr) {
        *held = std::make_unique<HeldMutex>(h);
        return os::kOk;
      }
      // There, but made by a user whose mutex we may not open: held all the same.
      if (err == ERROR_ACCESS_DENIED) return os::kSharingViolation;
    }
    return os::kOk;  // no mutex to be had: nothing to hold, nothing to stop
  }

  int list(const std::string& dir, std::vector<DirEntry>* out) override {
    out->clear();
    std::wstring d;
    if (!path(dir.empty() ? std::string() : dir, &d)) return kInvalidName;
    d += L"\\*";
    WIN32_FIND_DATAW fd{};
    HANDLE h = FindFirstFileExW(d.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD err = GetLastError();
      return err == ERROR_FILE_NOT_FOUND ? os::kOk : os_code(err);  // nothing at all in it
    }
    do {
      const std::wstring_view wn = fd.cFileName;
      if (wn == L"." || wn == L"..") continue;
      DirEntry entry;
      entry.name = narrow(fd.cFileName);
      const DWORD a = fd.dwFileAttributes;
      // A link or junction is neither, as lstat() sees it on Linux.
      const bool link = (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      entry.directory = !link && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
      entry.regular = !link && (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
      entry.hidden =
          (a & FILE_ATTRIBUTE_HIDDEN) != 0 || (!entry.name.empty() && entry.name[0] == '.');
      entry.size = entry.regular ? (uint64_t{fd.nFileSizeHigh} << 32) | fd.nFileSizeLow : 0;
      out->push_back(std::move(entry));
    } while (FindNextFileW(h, &fd));
    const DWORD err = GetLastError();
    FindClose(h);
    return err == ERROR_NO_MORE_FILES ? os::kOk : os_code(err);
  }

 private:
  // The UTF-16 path of a name: relative ones from base_ ("" is base_ itself).
  bool path(const std::string& name, std::wstring* out) const {
    std::string p = name.empty() ? base_ : absolute(name) ? name : base_ + "\\" + name;
    return widen(p, out);
  }

  static std::wstring full_path(const std::wstring& p) {
    std::wstring full = full_path_of(p);
    return full.empty() ? p : full;
  }

  // Windows refuses to write or erase a file with the read-only attribute, except where it
  // runs as a Unix user who may write anyway (Wine as root); we refuse it everywhere.
  static bool directory(const std::wstring& p) {
    const DWORD a = GetFileAttributesW(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  static bool read_only(const std::wstring& p) {
    const DWORD a = GetFileAttributesW(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) != 0;
  }

  // Closes the file append() keeps open when it is the one at p: we are about to erase,
  // rename, create or hold it ourselves.
  void release_appending(const std::wstring& p) {
    if (appending_.file && appending_.key == open_key(p)) appending_ = {};
  }

  int open_file(const std::string& name, OpenMode mode, DWORD disposition, bool truncate,
                std::unique_ptr<File>* out) {
    out->reset();
    if (name.empty()) return os::kFileNotFound;
    std::wstring p;
    if (!path(name, &p)) return kInvalidName;
    if (mode == OpenMode::kExclusiveReadWrite) release_appending(p);
    const DWORD access =
        mode == OpenMode::kSharedReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    if (directory(p)) return os::kNotARegularFile;
    if ((access & GENERIC_WRITE) != 0 && read_only(p)) return os::kSharingViolation;
    const bool exclusive = mode == OpenMode::kExclusiveReadWrite;
    const DWORD share = exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE h = CreateFileW(p.c_str(), exclusive ? access | DELETE : access, share, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_error();
    auto file =
        exclusive ? std::make_unique<WinFile>(h, open_, open_key(p)) : std::make_unique<WinFile>(h);
    if (GetFileType(h) != FILE_TYPE_DISK) return os::kNotARegularFile;
    if (truncate) {
      if (int rc = file->truncate(0); rc != os::kOk) return rc;
    }
    *out = std::move(file);
    return os::kOk;
  }

  // The file append() keeps open: the name it was given, the full path as open_key has it.
  struct Appending {
    std::string name;
    std::wstring key;
    std::unique_ptr<File> file;
  };

  std::string base_;
  std::shared_ptr<OpenFiles> open_ = std::make_shared<OpenFiles>();
  Appending appending_;
};

}  // namespace

int make_directories(const std::string& path) {
  std::wstring wide;
  if (!widen(path, &wide)) return static_cast<int>(ERROR_INVALID_NAME);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(wide), ec);
  return ec ? os_code(static_cast<DWORD>(ec.value())) : os::kOk;
}

std::string program_directory() {
  std::wstring buf(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  if (n == 0 || n >= buf.size()) return {};
  buf.resize(n);
  const size_t slash = buf.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return {};
  // "C:\dokimport.exe" keeps its root: "C:\".
  buf.resize(slash == 2 && buf[1] == L':' ? slash + 1 : slash);
  return narrow(buf.c_str());
}

std::string absolute_path(const std::string& path) {
  std::wstring wide;
  if (!widen(path.empty() ? std::string(".") : path, &wide)) return {};
  return narrow(full_path_of(wide).c_str());
}

std::vector<std::string> program_arguments(int argc, const char* const* argv) {
  std::vector<std::string> out;
  int n = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n)) {
    for (int i = 0; i < n; ++i) out.push_back(narrow(wide[i]));
    LocalFree(wide);
  }
  if (static_cast<int>(out.size()) == argc) return out;
  out.clear();  // not the arguments the program was given: take those as they are
  for (int i = 0; i < argc; ++i) out.emplace_back(argv[i] == nullptr ? "" : argv[i]);
  return out;
}

std::unique_ptr<FileSystem> make_win_file_system(std::string base_dir) {
  return std::make_unique<WinFileSystem>(std::move(base_dir));
}

}  // namespace dok
