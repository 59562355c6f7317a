/*
 * Writes each report into the outbox as a numbered folder of small files. WriteToOutbox fills a
 * temporary folder with a unique name through WriteContents, then renames it to report-NNNNN, so a
 * report folder appears only after it is fully written. WriteContents puts each value in its own
 * UTF-8 file, copies the attachment, and writes upload.txt, the manifest the sender posts.
 * OutboxFolder takes the folder from UPLOAD_OUTBOX, or otherwise uses Outbox beside the module.
 */
#include "outbox.h"

#include <windows.h>

#include <cstdio>

#include "delivery_files.h"
#include "pending_entry.h"
#include "platform/text_encoding.h"
#include "platform/unique_handle.h"

namespace {

bool WriteUtf8File(const std::wstring& path, const std::wstring& text) {
  UniqueFileHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  std::string bytes = ToUtf8(text);
  DWORD written = 0;
  // An empty text skips WriteFile and leaves an empty file. written stays 0, which matches a size
  // of 0.
  BOOL ok = bytes.empty() || WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  return ok && written == bytes.size();
}

// Creates every missing level of path.
void CreateFolderChain(const std::wstring& path) {
  // The search starts at index 3 to step past a drive root. For C:\a\b it creates C:\a, then
  // C:\a\b, and ignores any level that already exists.
  for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
    CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
  CreateDirectoryW(path.c_str(), nullptr);
}

using delivery::SafeFileName;

std::wstring FileNameOf(const std::wstring& path) { return delivery::BaseName(path); }

// Counts every entry named report-*, file or folder. The result sets the first number to try, so
// an empty outbox starts at 1.
unsigned CountReports(const std::wstring& outbox) {
  unsigned count = 0;
  WIN32_FIND_DATAW data;
  FindFiles find((outbox + L"\\report-*").c_str(), &data);
  if (!find) return 0;
  do ++count;
  while (find.Next(&data));
  return count;
}

// What the outbox sender posts (outbox_sender.h), with the report's guid, made here
// once.
void WriteUploadDescription(const std::wstring& folder, const SentReport& report, bool attachmentCopied) {
  delivery::EntryManifest manifest;
  manifest.SetField("type", ToUtf8(report.type));
  for (const auto& param : report.params) manifest.SetField("param_" + ToUtf8(param.first), ToUtf8(param.second));
  manifest.SetField("guid", delivery::NewGuid());
  if (attachmentCopied) {
    std::wstring name = FileNameOf(report.attachmentPath);
    manifest.files.push_back({"attachment", name, L"attachment\\" + name, "application/octet-stream", 0});
  }
  UniqueFileHandle file(CreateFileW((folder + L"\\upload.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  std::string bytes = delivery::FormatManifest(manifest);
  DWORD written = 0;
  WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void WriteContents(const std::wstring& folder, const SentReport& report) {
  WriteUtf8File(folder + L"\\type.txt", report.type);
  bool attachmentCopied = false;
  for (const auto& param : report.params)
    WriteUtf8File(folder + L"\\param-" + SafeFileName(param.first) + L".txt", param.second);
  if (report.hasAttachment) {
    WriteUtf8File(folder + L"\\attachment-path.txt", report.attachmentPath);
    CreateDirectoryW((folder + L"\\attachment").c_str(), nullptr);
    std::wstring copy = folder + L"\\attachment\\" + FileNameOf(report.attachmentPath);
    // FALSE lets the copy replace a file of the same name.
    attachmentCopied = CopyFileW(report.attachmentPath.c_str(), copy.c_str(), FALSE) != FALSE;
    if (!attachmentCopied) WriteUtf8File(folder + L"\\attachment-error.txt", std::to_wstring(GetLastError()));
  }
  WriteUploadDescription(folder, report, attachmentCopied);
  WriteUtf8File(folder + L"\\send.txt", std::to_wstring(report.sendMode));
  std::wstring calls;
  for (const auto& call : report.calls) calls += call + L"\r\n";
  WriteUtf8File(folder + L"\\calls.txt", calls);
}

}  // namespace

std::wstring OutboxFolder(void* module) {
  wchar_t fromEnvironment[MAX_PATH] = {};
  DWORD length = GetEnvironmentVariableW(L"UPLOAD_OUTBOX", fromEnvironment, MAX_PATH);
  // A length of MAX_PATH or more means the value did not fit, so the folder beside the module is
  // used instead.
  if (length > 0 && length < MAX_PATH) {
    std::wstring folder(fromEnvironment);
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    return folder;
  }
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(static_cast<HMODULE>(module), path, MAX_PATH);
  std::wstring folder(path);
  return folder.substr(0, folder.rfind(L'\\')) + L"\\Outbox";
}

bool WriteToOutbox(const std::wstring& outbox, const SentReport& report) {
  CreateFolderChain(outbox);
  static LONG counter = 0;
  wchar_t temporary[64];
  // The process id, tick count and a per-process counter make the name unique. The ~ prefix keeps
  // it out of the report-* pattern that counting and sending use.
  _snwprintf_s(temporary, 64, _TRUNCATE, L"\\~%lu-%lu-%ld", GetCurrentProcessId(), GetTickCount(),
               InterlockedIncrement(&counter));
  std::wstring building = outbox + temporary;
  if (!CreateDirectoryW(building.c_str(), nullptr)) return false;
  WriteContents(building, report);

  // The rename picks the number: it fails while another report holds the name, so
  // two senders (even in two processes) never share a folder.
  for (unsigned number = CountReports(outbox) + 1; number < 100000; ++number) {
    wchar_t name[32];
    _snwprintf_s(name, 32, _TRUNCATE, L"\\report-%05u", number);
    if (MoveFileW(building.c_str(), (outbox + name).c_str())) return true;
    DWORD error = GetLastError();
    // Only a name that is taken or an access denial moves on to the next number. For example, with
    // report-00001 and report-00003 present, the count gives 2, so 00003 is tried first, fails,
    // and 00004 is taken. Any other error stops the loop and leaves the temporary folder behind.
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS && error != ERROR_ACCESS_DENIED) break;
  }
  return false;
}
