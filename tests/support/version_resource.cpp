/*
 * Reads a file's version resource through the Windows version API. The whole block is loaded once,
 * and its fixed part is copied into the result, which sets found. The first language and code-page
 * pair in the translation table then selects which localized strings are read. Each failure
 * returns what has been filled so far: found stays false until the fixed part checks out, and the
 * strings stay empty when there is no translation table.
 */
#include "version_resource.h"

#include <cwchar>
#include <vector>

namespace testing_support {

namespace {

std::wstring StringValue(const std::vector<uint8_t>& info, WORD language, WORD codePage, const wchar_t* name) {
  wchar_t query[96];
  // For language 0x0409 and code page 0x04b0 this gives \StringFileInfo\040904b0\FileVersion, with
  // four hex digits each.
  swprintf(query, 96, L"\\StringFileInfo\\%04x%04x\\%ls", language, codePage, name);
  wchar_t* text = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(info.data(), query, reinterpret_cast<void**>(&text), &length) || text == nullptr) return {};
  return std::wstring(text);
}

}  // namespace

VersionResource ReadVersionResource(const std::wstring& path) {
  VersionResource result;
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return result;
  std::vector<uint8_t> info(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, info.data())) return result;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  if (!VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) ||
      fixed->dwSignature != 0xFEEF04BDu)
    return result;
  result.found = true;
  result.fileType = fixed->dwFileType;
  result.fileVersionMS = fixed->dwFileVersionMS;
  result.fileVersionLS = fixed->dwFileVersionLS;
  result.productVersionMS = fixed->dwProductVersionMS;
  result.productVersionLS = fixed->dwProductVersionLS;

  struct Translation {
    WORD language, codePage;
  }* translations = nullptr;
  UINT translationSize = 0;
  if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                      &translationSize) ||
      translationSize < sizeof(Translation))
    return result;
  // Only the first pair is used, even when the table lists more.
  const WORD language = translations[0].language, codePage = translations[0].codePage;
  result.fileVersion = StringValue(info, language, codePage, L"FileVersion");
  result.productVersion = StringValue(info, language, codePage, L"ProductVersion");
  result.productName = StringValue(info, language, codePage, L"ProductName");
  result.originalFilename = StringValue(info, language, codePage, L"OriginalFilename");
  return result;
}

}  // namespace testing_support
