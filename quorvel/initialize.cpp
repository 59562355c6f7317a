// The initialization sequences: which steps run, in which order, and what their
// results do. A step that fails leaves what the earlier steps built in place.
#include <cwchar>

#include "config/config.h"
#include "platform/companion_file.h"
#include "platform/format_text.h"
#include "platform/hresult.h"
#include "reporter.h"

namespace {

bool IsLimitedMode(DWORD initFlag) { return (initFlag & 0xFF) != 0; }

// Outside limited mode the process asks to be shut down a little before its peers
// at the same level, and not to be retried.
void LowerShutdownLevel() {
  DWORD level = 0;
  DWORD flags = 0;
  if (GetProcessShutdownParameters(&level, &flags) && level > 0x100) {
    SetProcessShutdownParameters(level - 1, SHUTDOWN_NORETRY);
  }
}

}  // namespace

void CReporter::TakeSettings(const Settings& settings, DWORD initFlag) {
  settings_ = settings;
  // Limited mode reports stack overflows only, whatever the file says.
  traps_.Configure(settings_, IsLimitedMode(initFlag));
  launcher_.Configure(settings_.useUILauncher);
}

HRESULT CReporter::Initialize(DWORD initFlag) {
  CConfig config;
  HRESULT hr = config.Load();
  if (hr != S_OK) return hr;
  TakeSettings(config, initFlag);
  if (!settings_.enabled) return S_FALSE;
  if (!IsLimitedMode(initFlag)) LowerShutdownLevel();

  hr = FindCompanionFile(handOff_.ClientPath(), 260, settings_.userinterfaceExe);
  if (FAILED(hr)) return hr;
  hr = CreateReportFile(initFlag);
  if (FAILED(hr)) return hr;
  hr = monitor_.CreateDeadlockEvent(initFlag, file_.View());
  if (FAILED(hr)) return hr;
  hr = monitor_.WatchParentProcess(initFlag, file_.View());
  if (FAILED(hr)) return hr;
  hr = monitor_.Start();
  if (FAILED(hr)) return hr;
  traps_.LoadSystemModuleRanges();
  traps_.Install();
  return S_OK;
}

HRESULT CReporter::InitializeNoCrash(DWORD initFlag, const wchar_t* folder) {
  CConfig config;
  HRESULT hr = config.LoadFrom(folder);
  if (hr != S_OK) return hr;
  TakeSettings(config, initFlag);
  if (!settings_.enabled) return S_FALSE;

  // A cut path would name another program: refuse what does not fit.
  wchar_t* clientPath = handOff_.ClientPath();
  if (FormatText(clientPath, 260, L"%s\\%s", folder, settings_.userinterfaceExe) < 0) {
    clientPath[0] = L'\0';
    return E_INVALIDARG;
  }
  if (!PathExists(clientPath)) return HResultFromLastError();

  hr = CreateReportFile(initFlag);
  if (FAILED(hr)) return hr;
  return monitor_.Start();
}

// The file, then the parts that live in it, then the launcher (which may start).
HRESULT CReporter::CreateReportFile(DWORD initFlag) {
  HRESULT hr = file_.Create(initFlag, settings_.messagelogSize, settings_.supplementfileSize);
  if (hr != S_OK) return hr;
  const ReportFileLayout& layout = file_.Layout();
  log_.Attach(layout.logOffset, layout.logSize);
  files_.Attach(layout.fileListOffset, layout.fileCapacity);
  // Without a launcher, reports go straight to the user-interface program.
  launcher_.Connect();
  return S_OK;
}

void CReporter::CloseReportFile(bool deleteFile) {
  traps_.Remove();
  file_.Close(deleteFile);
}
