// The initial contents of the report file, built in ordinary memory before the
// file is written and mapped.
#include <new>

#include "platform/debug_output.h"
#include "report/parent_process.h"
#include "report/report_file.h"
#include "report/version_info.h"

namespace {

// The two sizes come straight from the configuration and size the whole file.
// Bounding them keeps the size computation and every offset inside 32 bits and the
// image a sane allocation: 16 MB of log and 10000 list entries are far beyond any
// real use.
constexpr int32_t kMaxMessageLogKilobytes = 16384;
constexpr int32_t kMaxSupplementFiles = 10000;

uint32_t BoundedSetting(const wchar_t* name, int32_t value, int32_t maximum) {
  if (value >= 0 && value <= maximum) return static_cast<uint32_t>(value);
  int32_t used = value < 0 ? 0 : maximum;
  DebugPrintf(L"Quorvel: %s %d is out of range, %d is used\n", name, value, used);
  return static_cast<uint32_t>(used);
}

}  // namespace

uint8_t* ReportFileMapping::BuildImage(DWORD initFlag, int32_t messagelogSize, int32_t supplementfileSize) {
  layout_.fileCapacity = BoundedSetting(L"supplementfileSize", supplementfileSize, kMaxSupplementFiles);
  layout_.logSize = BoundedSetting(L"messagelogSize", messagelogSize, kMaxMessageLogKilobytes) * 1024;
  layout_.logOffset = kReportHeaderSize;
  layout_.fileListOffset = kReportHeaderSize + layout_.logSize;
  const uint32_t size = kReportHeaderSize + layout_.logSize + layout_.fileCapacity * kFileEntrySize;
  uint8_t* image = new (std::nothrow) uint8_t[size]();
  if (image == nullptr) return nullptr;

  ReportFile* head = reinterpret_cast<ReportFile*>(image);
  head->totalSize = size;
  head->logOldestOffset = layout_.logOffset;
  head->fileListOffset = layout_.fileListOffset;
  head->formatVersion = kReportFormatVersion;
  head->initFlag = static_cast<uint8_t>(initFlag & 0xFF);
  GetModuleFileNameW(nullptr, head->modulePath, 260);
  head->modulePath[259] = L'\0';  // older systems leave a cut path unterminated
  ReadVersionInfo(head);
  FindParentProcess(head, initFlag);
  return image;
}
