/*
 * Runs a child whose output pipe is drained by a background thread into a string guarded by a
 * critical section, so tests can search the text while the child still runs. Start sets up the
 * lock, the stop event, the child and the reader, in that order. Stop undoes them, ends adopted
 * processes and resets every field, so the object can start again.
 */
#include "live_child.h"

#include "test_support.h"

#include <cstdlib>

LiveChild::~LiveChild() { Stop(); }

// Works on an object that was never started: each handle is checked before it is closed, and the
// lock is deleted only if Start made it.
void LiveChild::Stop() {
  for (HANDLE process : adopted_) {
    EndIfRunning(process);
    CloseHandle(process);
  }
  adopted_.clear();
  if (process_ != nullptr) {
    EndIfRunning(process_);
    CloseHandle(process_);
  }
  // The reader thread must be joined before the pipe handle and the lock go, since it uses both.
  if (reader_ != nullptr) {
    SetEvent(stopReading_);
    WaitForSingleObject(reader_, INFINITE);  // it polls, so it always sees the stop
    CloseHandle(reader_);
  }
  if (stopReading_ != nullptr) CloseHandle(stopReading_);
  if (readEnd_ != nullptr) CloseHandle(readEnd_);
  if (lockReady_) DeleteCriticalSection(&lock_);
  process_ = readEnd_ = reader_ = stopReading_ = nullptr;
  processId_ = 0;
  lockReady_ = false;
  output_.clear();
}

bool LiveChild::Start(const std::wstring& program, const std::wstring& arguments, const std::wstring& folder) {
  // The lock and the event exist before the reader thread starts; if starting the child fails,
  // they stay for Stop to release.
  InitializeCriticalSection(&lock_);
  lockReady_ = true;
  stopReading_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  PROCESS_INFORMATION info;
  if (!testing_support::StartWithOutputPipe(program, arguments, folder, &info, &readEnd_)) return false;
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  processId_ = info.dwProcessId;
  reader_ = CreateThread(nullptr, 0, ReadOutput, this, 0, nullptr);
  return true;
}

// Runs on the reader thread and, through WaitForExit, on the caller's thread; the lock keeps the
// two from reading the pipe and appending to the text at the same time.
void LiveChild::DrainOutput() const {
  EnterCriticalSection(&lock_);
  testing_support::DrainPipe(readEnd_, &output_);
  LeaveCriticalSection(&lock_);
}

// Polls the pipe until stopped: processes the child started may hold the pipe open
// long after it has ended.
DWORD WINAPI LiveChild::ReadOutput(void* self) {
  LiveChild* child = static_cast<LiveChild*>(self);
  do {
    child->DrainOutput();
  } while (WaitForSingleObject(child->stopReading_, 10) == WAIT_TIMEOUT);
  // One last drain catches text written between the final poll and the stop.
  child->DrainOutput();
  return 0;
}

std::string LiveChild::Output() const {
  EnterCriticalSection(&lock_);
  std::string copy = output_;
  LeaveCriticalSection(&lock_);
  return copy;
}

testing_support::Waited LiveChild::WaitForOutput(const std::string& text, DWORD timeoutMs) const {
  return testing_support::WaitUntil([&] { return Output().find(text) != std::string::npos; }, timeoutMs,
                                    "\"" + text + "\" in the output of process " + std::to_string(processId_));
}

unsigned long LiveChild::Value(const std::string& prefix) const {
  std::string output = Output();
  std::string key = prefix + " ";
  for (size_t at = 0; (at = output.find(key, at)) != std::string::npos; at += key.size()) {
    // A match counts only at the start of a line. strtoul with base 0 also reads hex, so "spawned
    // 0x1F" gives 31 and "spawned 12" gives 12.
    if (at == 0 || output[at - 1] == '\n') return strtoul(output.c_str() + at + key.size(), nullptr, 0);
  }
  return 0;
}

bool LiveChild::WaitForExit(DWORD timeoutMs, DWORD* exitCode) const {
  if (process_ == nullptr || WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) return false;
  if (exitCode != nullptr) GetExitCodeProcess(process_, exitCode);
  DrainOutput();  // its last lines are in the pipe by now
  return true;
}

void LiveChild::ForgetEndedProcess() {
  if (process_ == nullptr) return;
  EndIfRunning(process_);
  CloseHandle(process_);
  process_ = nullptr;
}

HANDLE LiveChild::Adopt(DWORD processId) {
  // Opened with the rights to wait on the process, end it and read its exit code. The handle stays
  // owned here and is closed by Stop, so callers must not close it.
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (process != nullptr) adopted_.push_back(process);
  return process;
}

void EndIfRunning(HANDLE process) {
  if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process, 0xDEAD);
    WaitForSingleObject(process, 5000);
  }
}
