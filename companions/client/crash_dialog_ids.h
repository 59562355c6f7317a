// Control ids of the crash dialog, for the dialog's own code and for programs that
// drive it (tests, accessibility tools). "Send report" is IDOK and "Don't send"
// (or "Close") is IDCANCEL, so Enter and Escape do what the buttons say.
#pragma once

enum CrashDialogControl : int {
  kCrashDialogIcon = 1001,
  kCrashDialogHeading = 1002,
  kCrashDialogVersion = 1003,
  kCrashDialogWhat = 1004,
  kCrashDialogInvite = 1005,
  kCrashDialogDetailsToggle = 1006,
  kCrashDialogFilesLabel = 1007,
  kCrashDialogFiles = 1008,
  kCrashDialogLogLabel = 1009,
  kCrashDialogLog = 1010,
  kCrashDialogCommentLabel = 1011,
  kCrashDialogComment = 1012,
  kCrashDialogEmailLabel = 1013,
  kCrashDialogEmail = 1014,
  kCrashDialogStatus = 1015,
};

// The dialog window's class, as FindWindow knows it.
#define CRASH_DIALOG_CLASS L"#32770"
