#pragma once
// The launcher link part of the reporter: registering with the launcher at
// initialization (the pipe exchange) and, when a report is filed, handing it over
// through the event "LaunchUI<pid>.qvrp".
//  Owns: the options block given at initialization, the event, and whether the
//    launcher is in use: the setting, until the launcher fails to answer.
//  Threads: Configure, SetOptions, Connect and Reset run on the host thread that
//    initializes or closes the reporter; HandsOver and HandOver on the thread that
//    files a report, holding reporterLock.
#include <windows.h>

#include <cstdint>

#include "quorvel/launcher_messages.h"

constexpr DWORD kLauncherPollMs = 60000;

bool IsLauncherRunning();

class LauncherLink {
 public:
  LauncherLink() : options_{} {}
  ~LauncherLink() { Reset(); }
  LauncherLink(const LauncherLink&) = delete;
  LauncherLink& operator=(const LauncherLink&) = delete;

  // From a configuration just read: whether reports go through the launcher.
  void Configure(bool useUILauncher) { inUse_ = useUILauncher; }
  // Quorvel_InitializeWithOptions: the text is cut to 1023 characters.
  void SetOptions(DWORD optionValue, const wchar_t* optionText);
  const OptionsBlock& Options() const { return options_; }
  // The block as the launcher receives it: 0 (copied, or only the size without a
  // buffer), S_FALSE with size 0 without options, E_FAIL with the size needed when
  // the buffer is smaller, E_INVALIDARG without a size.
  HRESULT GetOptionsBlock(void* buffer, DWORD* sizeInOut) const;

  // Starts the launcher when it is not running and registers with it. S_FALSE when
  // the launcher is not in use. Any other answer than 0 takes it out of use: reports
  // then go straight to the user-interface program.
  HRESULT Connect();
  // The launcher is in use and running: it takes the next report.
  bool HandsOver() const { return inUse_ && launchUiEvent_ != nullptr && IsLauncherRunning(); }
  // Signals the launcher and waits as long as it runs: its client reads the live
  // mapping.
  void HandOver();

  // Back to the freshly constructed state, but for the setting (Close).
  void Reset();

 private:
  HRESULT ConnectOnce();
  HRESULT SendLaunchRequest();

  bool inUse_ = false;
  HANDLE launchUiEvent_ = nullptr;
  OptionsBlock options_;
};
