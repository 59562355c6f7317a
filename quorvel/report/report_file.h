#pragma once
// The report file part of the reporter: the file "MarluneApp<pid>.qvrp", its named
// mapping and the one view of it, laid out as report_layout.h says.
//  Owns: the file and mapping handles, the view, the file's path and name, and the
//    layout decided when the file was made (where the message log lies, how large
//    it is, how many file list entries follow).
//  Threads: Create runs on the host thread that initializes; Close on the thread
//    that closes the reporter or ends reporting, holding reporterLock. Every write
//    into the view happens under reporterLock (the callers take it); the traps and
//    the lock-free look of AddText read the view pointer without it.
#include <windows.h>

#include <cstdint>

#include "report/report_folder.h"
#include "quorvel/report_format.h"

// Where the parts of the file lie; the sizes come from the settings.
struct ReportFileLayout {
  uint32_t logOffset = 0;
  uint32_t logSize = 65536;
  uint32_t fileListOffset = 0;
  uint32_t fileCapacity = 50;
};

class ReportFileMapping {
 public:
  ReportFileMapping() = default;
  ~ReportFileMapping() { Close(false); }
  ReportFileMapping(const ReportFileMapping&) = delete;
  ReportFileMapping& operator=(const ReportFileMapping&) = delete;

  // Builds the file's first contents in memory, writes them once and maps the file
  // under its own name, so that a reader never sees a file shorter than its
  // totalSize. The two sizes are the settings messagelogSize (kilobytes) and
  // supplementfileSize (entries), bounded. kResultAlreadyInitialized while a view
  // is mapped.
  HRESULT Create(DWORD initFlag, int32_t messagelogSize, int32_t supplementfileSize);
  // Unmaps the view, closes the handles and, when asked, deletes the file.
  void Close(bool deleteFile);
  // Back to the freshly constructed state after Close: no path, default layout.
  void Reset();

  // A view in ordinary memory (tests and benchmarks): nothing to unmap or delete.
  void UseImage(ReportFile* image) { view_ = image; }

  ReportFile* View() const { return view_; }
  const wchar_t* Path() const { return path_; }
  const wchar_t* Name() const { return name_; }
  const ReportFileLayout& Layout() const { return layout_; }
  HANDLE FileHandle() const { return fileHandle_; }

 private:
  uint8_t* BuildImage(DWORD initFlag, int32_t messagelogSize, int32_t supplementfileSize);

  ReportFile* view_ = nullptr;
  HANDLE fileHandle_ = INVALID_HANDLE_VALUE;
  HANDLE mapping_ = nullptr;
  wchar_t path_[kReportPathCapacity] = {};
  wchar_t name_[kReportPathCapacity] = {};
  ReportFileLayout layout_;
};
