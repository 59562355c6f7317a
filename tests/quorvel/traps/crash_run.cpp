/*
 * Runs crash_host.exe in a fresh host folder and gathers what the run left behind. RunCrashHost
 * copies the host, any extra built files and either the real client or the folder's own client,
 * writes the config, and points QUORVEL_CLIENT_RECORD at a record file for the run. After the
 * child ends, it reads the record lines plus the .qvrp report and the client's .txt from the
 * report folder by process id, then deletes the report files.
 */
#include "crash_run.h"

#include <shlobj.h>

#include <cstdlib>

using namespace testing_support;

namespace {

// CreateDirectoryW makes one level at a time, so the outer folder is created before the inner one.
// Failures for folders that already exist are ignored.
std::wstring ReportFolder() {
  wchar_t local[MAX_PATH] = L"";
  SHGetSpecialFolderPathW(nullptr, local, CSIDL_LOCAL_APPDATA, FALSE);
  std::wstring folder = std::wstring(local) + L"\\Marlune";
  CreateDirectoryW(folder.c_str(), nullptr);
  folder += L"\\Quorvel";
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

}  // namespace

// Splits on newlines and drops carriage returns. A last line without a newline is kept, so
// "a\r\nb" gives {"a", "b"}.
std::vector<std::string> TextLines(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (uint8_t byte : bytes) {
    if (byte == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (byte != '\r') {
      line += static_cast<char>(byte);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<unsigned long> AllPrintedIn(const std::string& output, const std::string& step) {
  std::vector<unsigned long> values;
  const std::string key = step + " 0x";
  // After each hit the search moves past the whole key.
  for (size_t at = 0; (at = output.find(key, at)) != std::string::npos; at += key.size()) {
    if (at == 0 || output[at - 1] == '\n') values.push_back(strtoul(output.c_str() + at + key.size(), nullptr, 16));
  }
  return values;
}

std::vector<unsigned long> CrashRun::AllPrinted(const std::string& step) const {
  return AllPrintedIn(child.output, step);
}

std::string CrashConfig(const std::string& extra) {
  return "<?xml version=\"1.0\"?>\n<quorvel><runtime><enabled>true</enabled><useUILauncher>false</useUILauncher>" +
         extra + "</runtime></quorvel>\n";
}

CrashRun RunCrashHost(const std::string& config, const std::wstring& steps, Client client, DWORD timeoutMs,
                      const std::vector<HostFile>& files) {
  HostFolder folder;
  CopyBuiltFile(L"crash_host.exe", folder.HostDir());
  for (const HostFile& file : files) {
    CopyFileW(BuiltFile(file.built).c_str(), (folder.HostDir() + L"\\" + file.name).c_str(), FALSE);
  }
  if (client == Client::kReal) {
    CopyBuiltFile(L"QuorvelClient.exe", folder.HostDir());
  } else {
    folder.PutClient();
  }
  folder.PutConfig(config);
  const std::wstring record = folder.Root() + L"\\client-runs.txt";
  // Set only for the length of the run and cleared right after, so later runs in this process do
  // not carry it.
  SetEnvironmentVariableW(L"QUORVEL_CLIENT_RECORD", record.c_str());

  CrashRun run;
  run.realClient = client == Client::kReal;
  run.hostPath = folder.HostDir() + L"\\crash_host.exe";
  const std::wstring reports = ReportFolder();
  run.child = RunChild(run.hostPath, steps, timeoutMs, folder.HostDir());
  SetEnvironmentVariableW(L"QUORVEL_CLIENT_RECORD", nullptr);
  run.clientRuns = TextLines(ReadFileBytes(record));

  const std::wstring stem = reports + L"\\MarluneApp" + std::to_wstring(run.child.processId);
  run.report = ReadFileBytes(stem + L".qvrp");
  const std::vector<uint8_t> text = ReadFileBytes(stem + L".txt");
  run.clientText.assign(text.begin(), text.end());
  for (const wchar_t* extension : {L".qvrp", L".txt", L".json", L".dmp"}) DeleteFileW((stem + extension).c_str());
  return run;
}
