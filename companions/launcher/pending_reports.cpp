/*
 * Checks the per-user report folder's pending folder at launcher start and, when it holds entries,
 * starts the user-interface program to send them without waiting for it.
 */
#include "pending_reports.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>

#include "pending_entry.h"
#include "platform/companion_file.h"
#include "platform/start_program.h"

void StartSendingPending(const std::wstring& clientPath) {
  wchar_t appData[MAX_PATH] = L"";
  if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_LOCAL_APPDATA, FALSE)) return;
  std::wstring reportFolder = std::wstring(appData) + L"\\Marlune\\Quorvel";
  size_t waiting = delivery::ListEntries(delivery::PendingFolder(reportFolder)).size();
  if (waiting == 0) return;
  wchar_t config[MAX_PATH];
  std::wstring arguments = L"--send-pending";
  if (SUCCEEDED(FindCompanionFile(config, MAX_PATH, L"QuorvelConfig.xml")))
    arguments = L"\"--send-pending=" + std::wstring(config) + L"\"";
  HRESULT hr = StartProgram(clientPath.c_str(), arguments.c_str(), false, nullptr, nullptr);
  printf("launcher: %u pending report(s): %s\n", static_cast<unsigned>(waiting),
         SUCCEEDED(hr) ? "sender started" : "the client could not be started");
  fflush(stdout);
}
