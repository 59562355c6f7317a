// Creating and closing the report file. The whole file is built in memory, written
// once and then mapped under its own name, so that a reader never sees a file
// shorter than its totalSize and filing a report later needs no file operation.
#include "report/report_file.h"

#include <new>

#include "platform/debug_output.h"
#include "platform/hresult.h"
#include "platform/format_text.h"

namespace {
// A failed call that left no error code must not read as success.
HRESULT FailureFromError(DWORD error) { return error == 0 ? E_FAIL : HResultFromWin32(static_cast<LONG>(error)); }
}  // namespace

HRESULT ReportFileMapping::Create(DWORD initFlag, int32_t messagelogSize, int32_t supplementfileSize) {
  if (view_ != nullptr) return kResultAlreadyInitialized;

  wchar_t folder[kReportPathCapacity];
  HRESULT hr = GetReportFolder(folder, kReportPathCapacity);
  if (FAILED(hr)) return hr;
  hr = MakeReportPath(folder, GetCurrentProcessId(), path_, name_);
  if (FAILED(hr)) {
    DebugPrintf(L"Quorvel: report path under %s does not fit\n", folder);
    return hr;
  }
  CreateDirectoryW(folder, nullptr);  // only the last level; "Marlune" is the installer's

  fileHandle_ = CreateFileW(path_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (fileHandle_ == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    DebugPrintf(L"Quorvel: CreateFileW(%s) failed: %lu\n", path_, error);
    // The file at that path is not ours (another program holds it): shutdown must
    // not delete it.
    path_[0] = L'\0';
    name_[0] = L'\0';
    return FailureFromError(error);
  }

  uint8_t* image = BuildImage(initFlag, messagelogSize, supplementfileSize);
  if (image == nullptr) {
    Close(true);
    return E_OUTOFMEMORY;
  }
  ReportFile* head = reinterpret_cast<ReportFile*>(image);
  CopyText(head->reportPath, kReportPathCapacity, path_);
  const DWORD size = head->totalSize;

  DWORD error = ERROR_SUCCESS;
  DWORD written = 0;
  if (!WriteFile(fileHandle_, image, size, &written, nullptr) || written != size) {
    error = GetLastError();
    DebugPrintf(L"Quorvel: WriteFile of the report file failed: %lu\n", error);
  } else if ((mapping_ = CreateFileMappingW(fileHandle_, nullptr, PAGE_READWRITE, 0, size, name_)) == nullptr) {
    error = GetLastError();
    DebugPrintf(L"Quorvel: CreateFileMappingW failed: %lu\n", error);
  } else if ((view_ = static_cast<ReportFile*>(MapViewOfFile(mapping_, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size))) ==
             nullptr) {
    error = GetLastError();
    DebugPrintf(L"Quorvel: MapViewOfFile failed: %lu\n", error);
  }
  delete[] image;
  if (view_ == nullptr) {
    Close(true);
    return FailureFromError(error);
  }
  return S_OK;
}

void ReportFileMapping::Close(bool deleteFile) {
  // A view in ordinary memory (UseImage) comes without a mapping.
  if (view_ != nullptr && mapping_ != nullptr) UnmapViewOfFile(view_);
  view_ = nullptr;
  if (mapping_ != nullptr) CloseHandle(mapping_);
  mapping_ = nullptr;
  if (fileHandle_ != INVALID_HANDLE_VALUE) CloseHandle(fileHandle_);
  fileHandle_ = INVALID_HANDLE_VALUE;
  if (deleteFile && path_[0] != L'\0') DeleteFileW(path_);
}

void ReportFileMapping::Reset() {
  path_[0] = L'\0';
  name_[0] = L'\0';
  layout_ = ReportFileLayout{};
}
