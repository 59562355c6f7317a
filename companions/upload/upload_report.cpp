// Upload.dll: report objects whose Send delivers into the outbox and, with an
// upload address in Upload.ini, from there to the collector (README.md).
#include <windows.h>

#include <new>
#include <type_traits>

#include "brennic/upload_module.h"
#include "delivery_thread.h"
#include "outbox.h"
#include "outbox_sender.h"
#include "upload_config.h"

namespace {

HMODULE thisModule = nullptr;

// How long Send waits for the delivery of its report before it returns: long enough
// for a collector that answers, short enough that a caller being unloaded (which
// gives a Send a few seconds) sees Send return once its report is queued.
constexpr DWORD kDeliveryWaitMs = 1000;

// UPLOAD_PAUSE_AFTER_QUEUE_MS: Send waits this long once its report is queued, so that
// a test or a demo can end or unload its caller in that moment.
void PauseAfterQueue() {
  wchar_t value[16] = {};
  DWORD length = GetEnvironmentVariableW(L"UPLOAD_PAUSE_AFTER_QUEUE_MS", value, 16);
  if (length > 0 && length < 16) Sleep(static_cast<DWORD>(_wtoi(value)));
}

class OutboxReport final : public IUploadReport {
 public:
  long __stdcall Release() override {
    delete this;
    return 0;
  }
  long __stdcall SetReportType(const wchar_t* type) override {
    report_.type = Text(type);
    report_.calls.push_back(L"SetReportType");
    return S_OK;
  }
  long __stdcall Reserved2() override { return E_NOTIMPL; }
  long __stdcall SetParam(const wchar_t* name, const wchar_t* value) override {
    std::wstring key = Text(name);
    report_.calls.push_back(L"SetParam " + key);
    for (auto& param : report_.params) {
      if (param.first == key) {
        param.second = Text(value);
        return S_OK;
      }
    }
    report_.params.emplace_back(key, Text(value));
    return S_OK;
  }
  long __stdcall Reserved4() override { return E_NOTIMPL; }
  long __stdcall AttachFile(const wchar_t* path) override {
    report_.hasAttachment = true;
    report_.attachmentPath = Text(path);
    report_.calls.push_back(L"AttachFile");
    return S_OK;
  }
  long __stdcall Send(int mode) override {
    report_.sendMode = mode;
    report_.calls.push_back(L"Send " + std::to_wstring(mode));
    // What needs the loader lock (this module's own path, the delivery thread) comes
    // before the report is queued (delivery_thread.h says why).
    const std::wstring outbox = OutboxFolder(thisModule);
    const UploadConfig config = ReadUploadConfig(thisModule);
    DeliveryThread delivery;
    const bool deliverAlone = !config.url.empty() && delivery.Prepare(outbox, config);
    const bool queued = WriteToOutbox(outbox, report_);
    if (queued) PauseAfterQueue();
    // Queued: whatever the network does now, the report waits in the outbox.
    if (deliverAlone) {
      delivery.RunAndWait(kDeliveryWaitMs);
    } else if (queued && !config.url.empty()) {
      DeliverOutbox(outbox, config);
    }
    return queued ? S_OK : E_FAIL;
  }

 private:
  static std::wstring Text(const wchar_t* text) { return text != nullptr ? text : L""; }
  SentReport report_;
};

}  // namespace

extern "C" IUploadReport* __stdcall CreateUploadReport() { return new (std::nothrow) OutboxReport(); }
static_assert(std::is_same<decltype(&CreateUploadReport), CreateUploadReportFunction>::value, "ordinal 20's signature");

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    thisModule = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}
