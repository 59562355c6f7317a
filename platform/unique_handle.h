#pragma once
#include <windows.h>

// Owns one handle for a scope: reset, release, move. The invalid value and the way
// the handle is closed are part of the type, so a handle from a function that fails
// with null (CreateEventW, OpenProcess) and one from a function that fails with
// INVALID_HANDLE_VALUE (CreateFileW, FindFirstFileW) cannot be mixed up. Null never
// counts as a handle of any kind.
template <typename Traits>
class BasicUniqueHandle {
 public:
  BasicUniqueHandle() = default;
  explicit BasicUniqueHandle(HANDLE h) : handle_(h) {}
  ~BasicUniqueHandle() { reset(); }
  BasicUniqueHandle(const BasicUniqueHandle&) = delete;
  BasicUniqueHandle& operator=(const BasicUniqueHandle&) = delete;
  BasicUniqueHandle(BasicUniqueHandle&& other) noexcept : handle_(other.release()) {}
  BasicUniqueHandle& operator=(BasicUniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != Traits::Invalid() && handle_ != nullptr; }
  explicit operator bool() const { return valid(); }
  HANDLE release() {
    HANDLE h = handle_;
    handle_ = Traits::Invalid();
    return h;
  }
  void reset(HANDLE h = Traits::Invalid()) {
    if (valid()) Traits::Close(handle_);
    handle_ = h;
  }

 private:
  HANDLE handle_ = Traits::Invalid();
};

struct KernelHandleTraits {  // events, mutexes, processes, threads, mappings
  static HANDLE Invalid() { return nullptr; }
  static void Close(HANDLE h) { CloseHandle(h); }
};
struct FileHandleTraits {  // files and pipes from CreateFileW, CreateNamedPipeW
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { CloseHandle(h); }
};
struct FindHandleTraits {  // FindFirstFileW
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { FindClose(h); }
};

using UniqueHandle = BasicUniqueHandle<KernelHandleTraits>;
using UniqueFileHandle = BasicUniqueHandle<FileHandleTraits>;
using UniqueFindHandle = BasicUniqueHandle<FindHandleTraits>;

// A FindFirstFileW enumeration: the first entry is in *data once it is constructed
// (when it converts to true), Next fetches the following ones.
class FindFiles {
 public:
  FindFiles(const wchar_t* pattern, WIN32_FIND_DATAW* data) : find_(FindFirstFileW(pattern, data)) {}
  explicit operator bool() const { return find_.valid(); }
  bool Next(WIN32_FIND_DATAW* data) { return FindNextFileW(find_.get(), data) != FALSE; }

 private:
  UniqueFindHandle find_;
};
