/*
 * Opens the host executable's version resource, takes its first language and code page pair, and
 * copies three strings of that translation into the report header, cut to their fields'
 * capacities.
 */
#include "report/version_info.h"

#include <new>

#include "platform/format_text.h"
#include "platform/hresult.h"

namespace {

// Version strings come with a length and need not end in a null inside it.
void CopyCounted(wchar_t* field, size_t capacity, const wchar_t* value, UINT length) {
  size_t i = 0;
  // Stops at the first of capacity less one, the given length or a null: capacity 40 with a
  // 50-character value copies 39 and ends in a null at index 39.
  for (; i + 1 < capacity && i < length && value[i] != L'\0'; ++i) field[i] = value[i];
  field[i] = L'\0';
}

bool QueryString(const void* block, const wchar_t* templ, WORD language, WORD codePage, wchar_t* field,
                 size_t capacity) {
  wchar_t query[96];
  FormatText(query, 96, templ, language, codePage);
  void* value = nullptr;
  UINT length = 0;
  // A missing value or a zero length leaves the field untouched and gives false.
  if (!VerQueryValueW(block, query, &value, &length) || value == nullptr || length == 0) return false;
  CopyCounted(field, capacity, static_cast<const wchar_t*>(value), length);
  return true;
}

}  // namespace

HRESULT ReadVersionInfo(ReportFile* image) {
  wchar_t path[MAX_PATH];
  DWORD pathLength = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A return of MAX_PATH means the path was cut, since it leaves no room for the null.
  if (pathLength == 0 || pathLength >= MAX_PATH) return HResultFromLastError();

  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  // No resource at all is not a failure: the three fields get placeholders.
  if (size == 0) {
    CopyText(image->fileDescription, 40, L"Unknown");
    CopyText(image->fileVersion, 40, L"Unknown");
    CopyText(image->companyName, 64, L"Unknown Company");
    return S_OK;
  }
  uint8_t* block = new (std::nothrow) uint8_t[size];
  if (block == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = S_OK;
  void* translation = nullptr;
  UINT translationLength = 0;
  if (!GetFileVersionInfoW(path, 0, size, block)) {
    hr = HResultFromLastError();
  } else if (!VerQueryValueW(block, L"\\VarFileInfo\\Translation", &translation, &translationLength) ||
             translation == nullptr || translationLength < 2 * sizeof(WORD)) {
    hr = HResultFromLastError();
  } else {
    const WORD* pair = static_cast<const WORD*>(translation);
    const WORD language = pair[0];
    const WORD codePage = pair[1];
    QueryString(block, L"\\StringFileInfo\\%04x%04x\\FileDescription", language, codePage, image->fileDescription,
                40);
    QueryString(block, L"\\StringFileInfo\\%04x%04x\\FileVersion", language, codePage, image->fileVersion, 40);
    if (!QueryString(block, L"\\StringFileInfo\\%04x%04x\\CompanyName", language, codePage, image->companyName, 64)) {
      hr = HResultFromLastError();
    }
  }
  delete[] block;
  return hr;
}
