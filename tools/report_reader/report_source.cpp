/*
 * Finds and copies a report's bytes for decoding. LoadReport treats an argument containing a slash
 * or backslash as a file path. A bare name is first opened as a named file mapping, and only when
 * that fails is it read from the report folder. In each case the bytes are copied into the
 * LoadedReport and capped at kMaxReportSize, and the mapping view is unmapped once copied.
 */
#include "report_source.h"

#include <shlobj.h>

#include "command_line.h"
#include "platform/unique_handle.h"
#include "quorvel/report_format.h"

namespace report_reader {
namespace {

// Larger files are not reports of ours: a log of 64 MB would be absurd already.
constexpr DWORD kMaxReportSize = 64u << 20;

std::wstring WithoutExtension(const std::wstring& path) {
  size_t dot = path.find_last_of(L'.');
  size_t slash = path.find_last_of(L"\\/");
  // A dot before the last slash belongs to a folder, so a path like a.b\report stays whole, while
  // report.qvrp becomes report.
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

bool CopyMapping(const std::wstring& name, LoadedReport* out) {
  UniqueHandle mapping(OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str()));
  if (!mapping) return false;
  const uint8_t* view = static_cast<const uint8_t*>(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
  bool copied = false;
  if (view != nullptr) {
    MEMORY_BASIC_INFORMATION region = {};
    VirtualQuery(view, &region, sizeof(region));
    size_t size = region.RegionSize;
    uint32_t total = 0;
    if (size >= sizeof(total)) memcpy(&total, view, sizeof(total));
    // The head is always there; the declared size only if the view holds it.
    if (total >= kReportHeaderSize && total < size) size = total;
    if (size > kMaxReportSize) size = kMaxReportSize;
    out->bytes.assign(view, view + size);
    UnmapViewOfFile(view);
    copied = true;
  }
  return copied;
}

bool CopyFileBytes(const std::wstring& path, LoadedReport* out, std::wstring* error) {
  // The reporting process may still hold the file open for writing.
  UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    *error = L"cannot open " + path + L" (" + SystemError(GetLastError()) + L")";
    return false;
  }
  DWORD size = GetFileSize(file.get(), nullptr);
  // An unknown size is treated like an oversized one, and up to the cap is read.
  if (size == INVALID_FILE_SIZE || size > kMaxReportSize) size = kMaxReportSize;
  out->bytes.resize(size);
  DWORD read = 0;
  if (size != 0 && !ReadFile(file.get(), out->bytes.data(), size, &read, nullptr)) read = 0;
  // A failed read leaves no bytes but still returns true, so the decoder then reports the file as
  // too short.
  out->bytes.resize(read);
  return true;
}

}  // namespace

std::wstring ReportFolder() {
  wchar_t folder[MAX_PATH] = L"";
  if (!SHGetSpecialFolderPathW(nullptr, folder, CSIDL_LOCAL_APPDATA, FALSE)) return L"";
  return std::wstring(folder) + L"\\Marlune\\Quorvel\\";
}

bool LoadReport(const std::wstring& argument, LoadedReport* out, std::wstring* error) {
  *out = LoadedReport();
  if (argument.empty()) {
    *error = L"no report named";
    return false;
  }
  if (argument.find_first_of(L"\\/") != std::wstring::npos) {
    out->source = argument;
    out->outputStem = WithoutExtension(argument);
    return CopyFileBytes(argument, out, error);
  }
  // outputStem is set before the mapping is tried, so in both cases it points into the report
  // folder.
  out->outputStem = WithoutExtension(ReportFolder() + argument);
  if (CopyMapping(argument, out)) {
    out->source = L"mapping " + argument;
    out->live = true;
    return true;
  }
  out->source = ReportFolder() + argument;
  return CopyFileBytes(out->source, out, error);
}

}  // namespace report_reader
