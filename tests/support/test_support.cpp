/*
 * Implements the shared test helpers directly on Win32: paths next to the running program, a
 * temporary folder with a unique name, whole-file reads and writes, and little-endian readers over
 * byte images. A child process's standard output and standard error go through one pipe, which is
 * drained by polling until the child ends. The same file parses the step lines that host programs
 * print. DebugOutputCapture adds a first vectored handler that records debugger-output exceptions
 * into a list; the handler and the capture object share that list under one process-wide mutex.
 * MutexHeldElsewhere keeps a thread of its own that owns a mutex until it is told to let go.
 */
#include "test_support.h"

#include "platform/text_encoding.h"
#include "wait_until.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace testing_support {

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p(path);
  // Cuts the path at its last backslash, so C:\t\run.exe gives C:\t.
  return p.substr(0, p.find_last_of(L'\\'));
}

std::wstring BuiltFile(const std::wstring& name) { return ProgramFolder() + L"\\" + name; }

TempDir::TempDir() {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  static LONG counter = 0;
  // Tries new names until CreateDirectoryW succeeds; the process id, the tick count and a counter
  // shared by all instances make each try differ, for example qvtest-4242-90000-3.
  for (;;) {
    wchar_t name[MAX_PATH];
    _snwprintf(name, MAX_PATH, L"%sqvtest-%lu-%lu-%ld", base, GetCurrentProcessId(), GetTickCount(),
               InterlockedIncrement(&counter));
    // _snwprintf leaves a truncated name unterminated, so the last slot is set to zero.
    name[MAX_PATH - 1] = 0;
    if (CreateDirectoryW(name, nullptr)) {
      path_ = name;
      return;
    }
  }
}

TempDir::~TempDir() { RemoveTree(path_); }

void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = data.cFileName;
      // Skipping . and .. keeps the recursion from descending into the folder itself or its
      // parent.
      if (name == L"." || name == L"..") continue;
      std::wstring full = path + L"\\" + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(full);
      } else {
        // Attributes such as read-only are cleared first so that DeleteFileW is not refused.
        SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(full.c_str());
      }
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  // The folder itself goes last, once its contents are gone; no failure is reported.
  RemoveDirectoryW(path.c_str());
}

bool WriteFileBytes(const std::wstring& path, const void* data, size_t size) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // For an empty buffer WriteFile is not called: the file is left empty and written stays 0, which
  // equals size.
  BOOL ok = size == 0 || WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(file);
  return ok && written == size;
}

bool WriteTextFile(const std::wstring& path, const std::string& utf8) {
  return WriteFileBytes(path, utf8.data(), utf8.size());
}

std::vector<uint8_t> ReadFileBytes(const std::wstring& path) {
  std::vector<uint8_t> bytes;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  // Only the low 32 bits of the size are used; a failed read gives an empty vector and a short
  // read keeps only the bytes that arrived.
  DWORD size = GetFileSize(file, nullptr);
  bytes.resize(size);
  DWORD read = 0;
  if (size && !ReadFile(file, bytes.data(), size, &read, nullptr)) read = 0;
  bytes.resize(read);
  CloseHandle(file);
  return bytes;
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool CopyBuiltFile(const std::wstring& name, const std::wstring& folder) {
  return CopyFileW(BuiltFile(name).c_str(), (folder + L"\\" + name).c_str(), FALSE) != FALSE;
}

uint32_t U32At(const std::vector<uint8_t>& bytes, size_t offset) {
  // A read that would pass the end returns a fixed marker value instead; bytes 78 56 34 12 give
  // 0x12345678.
  if (offset + 4 > bytes.size()) return 0xDEADBEEF;
  return static_cast<uint32_t>(bytes[offset]) | (static_cast<uint32_t>(bytes[offset + 1]) << 8) |
         (static_cast<uint32_t>(bytes[offset + 2]) << 16) | (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

uint64_t U64At(const std::vector<uint8_t>& bytes, size_t offset) {
  // The low half comes from offset and the high half from offset + 4; a half that is out of range
  // comes back as the marker.
  return static_cast<uint64_t>(U32At(bytes, offset)) | (static_cast<uint64_t>(U32At(bytes, offset + 4)) << 32);
}

std::wstring WideAt(const std::vector<uint8_t>& bytes, size_t offset, size_t capacityChars) {
  std::wstring text;
  // Stops at capacityChars, at a zero character, or before a character whose two bytes are not
  // both present.
  for (size_t i = 0; i < capacityChars && offset + 2 * i + 1 < bytes.size(); ++i) {
    wchar_t c = static_cast<wchar_t>(bytes[offset + 2 * i] | (bytes[offset + 2 * i + 1] << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

std::string Narrow(const std::wstring& text) { return ToUtf8(text); }

std::wstring Widen(const std::string& text) { return FromUtf8(text); }

bool StartWithOutputPipe(const std::wstring& program, const std::wstring& arguments, const std::wstring& folder,
                         PROCESS_INFORMATION* info, HANDLE* readEnd) {
  // The pipe is created inheritable so that the child can receive the write end.
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  HANDLE writeEnd = nullptr;
  *readEnd = nullptr;
  if (!CreatePipe(readEnd, &writeEnd, &inherit, 0)) return false;
  // Only the parent keeps the read end; a child that held it would not let the pipe close.
  SetHandleInformation(*readEnd, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  // CreateProcessW may modify its command line, so it gets a writable, zero-terminated copy.
  std::wstring commandLine = L"\"" + program + L"\" " + arguments;
  std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
  buffer.push_back(0);
  *info = {};
  BOOL created = CreateProcessW(program.c_str(), buffer.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                folder.empty() ? nullptr : folder.c_str(), &startup, info);
  // The parent's copy of the write end is closed whether or not the process started, so only the
  // child and its heirs keep a writer.
  CloseHandle(writeEnd);
  if (!created) {
    CloseHandle(*readEnd);
    *readEnd = nullptr;
  }
  return created != FALSE;
}

void DrainPipe(HANDLE readEnd, std::string* output) {
  DWORD available = 0;
  char chunk[4096];
  // Reads no more than PeekNamedPipe reports, at most 4096 bytes at a time, so ReadFile never
  // waits; stops on an empty pipe or a failed read.
  while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
    DWORD got = 0;
    if (!ReadFile(readEnd, chunk, available < sizeof(chunk) ? available : sizeof(chunk), &got, nullptr) || got == 0)
      break;
    output->append(chunk, got);
  }
}

ChildResult RunChild(const std::wstring& program, const std::wstring& arguments, DWORD timeoutMs,
                     const std::wstring& folder) {
  ChildResult result;
  PROCESS_INFORMATION info;
  HANDLE readEnd = nullptr;
  if (!StartWithOutputPipe(program, arguments, folder, &info, &readEnd)) return result;
  result.started = true;
  result.processId = info.dwProcessId;

  // Each poll drains the pipe before checking the process, so a child blocked on a full pipe can
  // keep writing and reach its end.
  const auto ended = [&] {
    DrainPipe(readEnd, &result.output);
    return WaitForSingleObject(info.hProcess, 0) != WAIT_TIMEOUT;
  };
  if (!WaitUntil(ended, timeoutMs, "the child to end")) {
    result.timedOut = true;
    // A child that timed out is ended with 0xDEAD as its exit code, which GetExitCodeProcess then
    // reports.
    TerminateProcess(info.hProcess, 0xDEAD);
    WaitForSingleObject(info.hProcess, 5000);
  }
  DrainPipe(readEnd, &result.output);  // the ended child's output is all in the pipe by now
  GetExitCodeProcess(info.hProcess, &result.exitCode);
  CloseHandle(readEnd);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return result;
}

std::wstring StepField(const std::wstring& step, int index, bool rest) {
  size_t start = 0;
  // Skips index colons. For "run:a:b:c", index 2 gives "b", and with rest it gives "b:c"; an index
  // beyond the last colon gives an empty string.
  for (int i = 0; i < index; ++i) {
    start = step.find(L':', start);
    if (start == std::wstring::npos) return L"";
    ++start;
  }
  if (rest) return step.substr(start);
  size_t end = step.find(L':', start);
  return step.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

unsigned long StepResult(const std::string& output, const std::string& step) {
  std::string key = step + " 0x";
  size_t at = 0;
  // A match counts only at the start of the output or of a line, so the step "a" is not found
  // inside "xa 0x1"; the hex digits after "0x" are parsed.
  while ((at = output.find(key, at)) != std::string::npos) {
    if (at == 0 || output[at - 1] == '\n') return strtoul(output.c_str() + at + key.size(), nullptr, 16);
    at += key.size();
  }
  return 0xFFFFFFFFul;
}

namespace {
std::mutex captureLock;
std::vector<std::wstring>* capturedLines = nullptr;

LONG CALLBACK CaptureDebugOutput(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  const DWORD kWide = 0x4001000A;  // DBG_PRINTEXCEPTION_WIDE_C
  const DWORD kNarrow = 0x40010006;  // DBG_PRINTEXCEPTION_C
  // Only the two debugger-output codes that carry a length and a text address are read; every
  // exception continues the search, so the other handlers and the debugger still see it.
  if ((record->ExceptionCode == kWide || record->ExceptionCode == kNarrow) && record->NumberParameters >= 2) {
    std::lock_guard<std::mutex> guard(captureLock);
    // With no capture alive there is nowhere to record the text.
    if (capturedLines == nullptr) return EXCEPTION_CONTINUE_SEARCH;
    // The length includes the terminating zero, hence length - 1 characters; a length of zero
    // gives an empty line.
    size_t length = static_cast<size_t>(record->ExceptionInformation[0]);
    if (record->ExceptionCode == kWide) {
      const wchar_t* text = reinterpret_cast<const wchar_t*>(record->ExceptionInformation[1]);
      std::wstring line(text, length ? length - 1 : 0);
      capturedLines->push_back(line);
      // The narrow form of the same text follows; count each text once.
      capturedLines->push_back(L"\x01wide");
    } else {
      const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
      std::string line(text, length ? length - 1 : 0);
      // A narrow text that follows a wide one only removes the marker, so each wide output is kept
      // once, while a narrow output on its own is widened and kept.
      if (!capturedLines->empty() && capturedLines->back() == L"\x01wide") {
        capturedLines->pop_back();
      } else {
        capturedLines->push_back(Widen(line));
      }
    }
  }
  return EXCEPTION_CONTINUE_SEARCH;
}
}  // namespace

DebugOutputCapture::DebugOutputCapture() {
  {
    std::lock_guard<std::mutex> guard(captureLock);
    // The list exists before the handler is added, so while this capture lives the handler always
    // finds it.
    capturedLines = new std::vector<std::wstring>();
  }
  handler_ = AddVectoredExceptionHandler(1, CaptureDebugOutput);
}

DebugOutputCapture::~DebugOutputCapture() {
  // The handler is removed before the list is deleted, and the handler checks for a null list
  // under the same lock.
  RemoveVectoredExceptionHandler(handler_);
  std::lock_guard<std::mutex> guard(captureLock);
  delete capturedLines;
  capturedLines = nullptr;
}

std::vector<std::wstring> DebugOutputCapture::Lines() const {
  std::lock_guard<std::mutex> guard(captureLock);
  std::vector<std::wstring> lines;
  // Drops any marker left by a wide text whose narrow copy has not arrived yet.
  for (const auto& l : *capturedLines)
    if (l != L"\x01wide") lines.push_back(l);
  return lines;
}

MutexHeldElsewhere::MutexHeldElsewhere(HANDLE mutex, DWORD holdMs)
    : mutex_(mutex),
      holdMs_(holdMs),
      held_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      release_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      thread_(CreateThread(nullptr, 0, &Hold, this, 0, nullptr)) {
  // Returns once the holding thread owns the mutex, or after 10 seconds if it does not get it.
  WaitForSingleObject(held_, 10000);
}

MutexHeldElsewhere::~MutexHeldElsewhere() {
  Release();
  CloseHandle(held_);
  CloseHandle(release_);
}

void MutexHeldElsewhere::Release() {
  // A second Release, such as the destructor's after an explicit call, does nothing.
  if (thread_ == nullptr) return;
  SetEvent(release_);
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  thread_ = nullptr;
}

DWORD WINAPI MutexHeldElsewhere::Hold(void* self) {
  MutexHeldElsewhere* holder = static_cast<MutexHeldElsewhere*>(self);
  WaitForSingleObject(holder->mutex_, INFINITE);
  SetEvent(holder->held_);
  // Holds the mutex until release_ is signalled or holdMs passes, then releases it on this thread,
  // since only its owner can release a mutex.
  WaitForSingleObject(holder->release_, holder->holdMs_);
  ReleaseMutex(holder->mutex_);
  return 0;
}

}  // namespace testing_support
