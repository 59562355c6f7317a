#pragma once
#include <string>

// At the launcher's start: when reports wait in the report folder's pending folder,
// starts the user-interface program to send them ("--send-pending", with the
// QuorvelConfig.xml beside the launcher for its time limits and retention). The
// launcher does not wait for it.
void StartSendingPending(const std::wstring& clientPath);
