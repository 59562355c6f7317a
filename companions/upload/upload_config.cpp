/*
 * Reads Upload.ini beside the module's file on each call. A module path that is missing or too
 * long yields the defaults, and a timeout of 0 or more than 3600 seconds becomes 30.
 */
#include "upload_config.h"

#include <windows.h>

UploadConfig ReadUploadConfig(void* module) {
  UploadConfig config;
  wchar_t path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameW(static_cast<HMODULE>(module), path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return config;
  std::wstring file(path);
  file = file.substr(0, file.rfind(L'\\')) + L"\\Upload.ini";
  wchar_t url[2048] = {};
  GetPrivateProfileStringW(L"upload", L"url", L"", url, 2048, file.c_str());
  config.url = url;
  UINT seconds = GetPrivateProfileIntW(L"upload", L"timeoutSeconds", 30, file.c_str());
  config.timeoutSeconds = seconds == 0 || seconds > 3600 ? 30 : seconds;
  return config;
}
