/*
 * Runs DeliverOutbox on a worker thread that holds its own reference on this module. Prepare takes
 * the reference and creates the thread suspended, RunAndWait resumes it once, and the destructor
 * resumes a thread that was never run.
 */
#include "delivery_thread.h"

#include <memory>
#include <new>

#include "outbox_sender.h"

namespace {

struct DeliveryJob {
  std::wstring outbox;
  UploadConfig config;
  HMODULE module;
};

DWORD WINAPI Deliver(void* parameter) {
  HMODULE module = nullptr;
  {
    // The thread owns the job and deletes it before it gives up the module reference.
    std::unique_ptr<DeliveryJob> job(static_cast<DeliveryJob*>(parameter));
    module = job->module;
    DeliverOutbox(job->outbox, job->config);
  }
  // Releasing the reference and ending the thread in one call keeps the thread from returning into
  // a module that may already be unloaded.
  FreeLibraryAndExitThread(module, 0);
}

}  // namespace

bool DeliveryThread::Prepare(const std::wstring& outbox, const UploadConfig& config) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<const wchar_t*>(&Deliver),
                          &module)) {
    return false;
  }
  DeliveryJob* job = new (std::nothrow) DeliveryJob{outbox, config, module};
  // When the allocation fails, thread_ stays null, so the check below covers both failures.
  if (job != nullptr) thread_ = CreateThread(nullptr, 0, Deliver, job, CREATE_SUSPENDED, nullptr);
  if (thread_ == nullptr) {
    delete job;
    FreeLibrary(module);
    return false;
  }
  return true;
}

void DeliveryThread::RunAndWait(DWORD waitMs) {
  if (thread_ == nullptr || resumed_) return;
  resumed_ = true;
  ResumeThread(thread_);
  WaitForSingleObject(thread_, waitMs);
}

// A thread that was never let run still holds the module reference: it runs, which
// delivers what waits and releases the reference.
DeliveryThread::~DeliveryThread() {
  if (thread_ == nullptr) return;
  if (!resumed_) ResumeThread(thread_);
  CloseHandle(thread_);
}
