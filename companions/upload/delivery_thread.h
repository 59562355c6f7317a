#pragma once
// Delivering the outbox on a thread of its own, so that Send never has to wait for the
// network once its report is queued. Everything that needs the loader lock (a
// reference on this module, the new thread's handle) is taken before the report is
// queued: a host that unloads the library calling Send holds that lock, and a Send
// that queued and then waited for it would not return; its caller, unable to tell
// that the report went, would send it again. The thread keeps the module loaded
// until it has delivered (or given up) and then releases it as it ends.
#include <windows.h>

#include <string>

#include "upload_config.h"

class DeliveryThread {
 public:
  DeliveryThread() = default;
  ~DeliveryThread();
  DeliveryThread(const DeliveryThread&) = delete;
  DeliveryThread& operator=(const DeliveryThread&) = delete;

  // Takes the module reference and makes the thread, suspended. False when either
  // failed; nothing is then held, and the caller delivers on its own thread.
  bool Prepare(const std::wstring& outbox, const UploadConfig& config);
  // Lets the thread deliver and waits for it at most waitMs. A thread that takes
  // longer (a slow collector, or the loader lock held by an unload) goes on alone;
  // what it has not delivered when the process ends waits in the outbox.
  void RunAndWait(DWORD waitMs);

 private:
  HANDLE thread_ = nullptr;
  bool resumed_ = false;
};
