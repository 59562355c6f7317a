// Registering with the launcher at initialization, and the pipe exchange behind it.
#include "report/launcher_link.h"

#include <cstring>

#include "platform/debug_output.h"
#include "platform/hresult.h"
#include "platform/format_text.h"
#include "platform/unique_handle.h"
#include "platform/companion_file.h"
#include "report/launcher_pipe.h"
#include "platform/start_program.h"

namespace {
constexpr size_t kOptionTextCapacity = 1024;
}  // namespace

bool IsLauncherRunning() {
  UniqueHandle launcher(OpenEventW(SYNCHRONIZE, FALSE, kLauncherEventName));
  return launcher.valid();
}

void LauncherLink::SetOptions(DWORD optionValue, const wchar_t* optionText) {
  options_.optionValue = static_cast<uint8_t>(optionValue & 0xFF);
  options_.optionText[0] = L'\0';
  options_.optionsGiven = 1;
  // The text only informs the launcher: a longer one is cut to 1023 characters.
  if (optionText != nullptr) CopyText(options_.optionText, kOptionTextCapacity, optionText);
}

void LauncherLink::Reset() {
  if (launchUiEvent_ != nullptr) CloseHandle(launchUiEvent_);
  launchUiEvent_ = nullptr;
  options_ = OptionsBlock{};
}

HRESULT LauncherLink::Connect() {
  const HRESULT hr = ConnectOnce();
  if (hr != S_OK) inUse_ = false;
  return hr;
}

HRESULT LauncherLink::ConnectOnce() {
  if (!inUse_) return S_FALSE;
  if (launchUiEvent_ == nullptr) {
    wchar_t name[64];
    FormatText(name, 64, kLaunchUiEventFormat, GetCurrentProcessId());
    launchUiEvent_ = CreateEventW(nullptr, TRUE, FALSE, name);
    if (launchUiEvent_ == nullptr) return FailureFromLastError();
  }
  if (!IsLauncherRunning()) {
    // A missing program shows up as the start's failure.
    wchar_t launcherPath[260];
    FindCompanionFile(launcherPath, 260, L"QuorvelLauncher.exe");
    HRESULT hr = StartProgram(launcherPath, L"", false, nullptr, nullptr);
    if (FAILED(hr)) {
      DebugPrintf(L"Quorvel: the launcher %s could not be started: 0x%08lX\n", launcherPath, hr);
      return hr;
    }
  }
  return SendLaunchRequest();
}

void LauncherLink::HandOver() {
  SetEvent(launchUiEvent_);
  do {
    Sleep(kLauncherPollMs);
  } while (IsLauncherRunning());
}

// The registration, on one connection; every reply is an i32 status:
//   -> u32 process id                      <- status (negative: refused)
//   only when options were given at initialization:
//   -> u8 1, u32 2050 (options follow)     <- status
//   -> the 2050-byte options block         <- status
//   -> u8 0xFF, u32 0 (end)                <- status: this one decides
// Then the library closes its end; later it speaks to the launcher only through
// the event "LaunchUI<pid>.qvrp".
HRESULT LauncherLink::SendLaunchRequest() {
  HANDLE rawPipe = INVALID_HANDLE_VALUE;
  HRESULT hr = ConnectLauncherPipe(&rawPipe);
  if (FAILED(hr)) {
    DebugPrintf(L"Quorvel: no connection to the launcher: 0x%08lX\n", hr);
    return hr;
  }
  UniqueFileHandle pipe(rawPipe);

  DWORD processId = GetCurrentProcessId();
  LONG status = E_FAIL;
  HRESULT result = WritePipeBlock(pipe.get(), &processId, sizeof(processId), &status);
  if (FAILED(result) || options_.optionsGiven == 0) return result;

  OptionsBlock block;
  DWORD size = sizeof(block);
  if (GetOptionsBlock(&block, &size) != S_OK) return S_FALSE;
  const PipeBlockHeader optionsHeader = {kPipeBlockOptions, sizeof(block)};
  const PipeBlockHeader endHeader = {kPipeBlockEnd, 0};
  // A negative answer on the way does not end the exchange: the end message decides.
  result = WritePipeBlock(pipe.get(), &optionsHeader, sizeof(optionsHeader), &status);
  if (SUCCEEDED(result)) result = WritePipeBlock(pipe.get(), &block, sizeof(block), &status);
  if (SUCCEEDED(result)) result = WritePipeBlock(pipe.get(), &endHeader, sizeof(endHeader), &status);
  return FAILED(result) ? S_FALSE : result;
}

HRESULT LauncherLink::GetOptionsBlock(void* buffer, DWORD* sizeInOut) const {
  if (sizeInOut == nullptr) return E_INVALIDARG;
  if (options_.optionsGiven == 0) {
    *sizeInOut = 0;
    return S_FALSE;
  }
  const DWORD needed = sizeof(options_);
  if (buffer == nullptr) {
    *sizeInOut = needed;
    return S_OK;
  }
  if (*sizeInOut < needed) {
    *sizeInOut = needed;
    return E_FAIL;
  }
  memcpy(buffer, &options_, needed);
  *sizeInOut = needed;
  return S_OK;
}
