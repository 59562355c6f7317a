/*
 * Decides what becomes of a written report and runs the detached instances that ask about it and
 * send it. HandOverReport stages the report when the configuration allows sending. With consent
 * "always" it queues the report at once; with "ask" it starts a detached copy of this program with
 * --deliver so the user can be asked. If it has not started a --deliver copy and reports are
 * pending, it starts a --send-pending instance, except under "never". RunDeliver shows the crash
 * dialog for one staged report and queues and sends it when the user chooses. Both detached runs
 * end in FinishRun, which sends pending entries, applies retention and logs a summary.
 */
#include "report_delivery.h"

#include <windows.h>

#include "client_log.h"
#include "crash_dialog.h"
#include "delivery_files.h"
#include "pending_entry.h"
#include "pending_sender.h"
#include "platform/unique_handle.h"
#include "retention.h"
#include "upload_plan.h"

namespace client {

namespace {

// Every call makes a log object for the same file in the delivery folder.
delivery::ClientLog Log() { return delivery::ClientLog(DeliveryFolder() + L"\\QuorvelClient.log"); }

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

delivery::ReportForUpload ForUpload(const report_reader::LoadedReport& loaded,
                                    const report_reader::DecodedReport& report,
                                    const report_reader::MinidumpNote& dump, const DeliveryConfig& config) {
  const ReportFile& head = report.head;
  delivery::ReportForUpload upload;
  upload.stem = delivery::BaseName(loaded.outputStem);
  std::wstring product = report_reader::FieldText(head.fileDescription, 40);
  // Without a description, the BaseName of the module path stands in.
  if (product.empty()) product = delivery::BaseName(report_reader::FieldText(head.modulePath, 260));
  upload.product = delivery::ToUtf8(product);
  upload.version = delivery::ToUtf8(report_reader::FieldText(head.fileVersion, 40));
  upload.kind = head.reportKind;
  // The raw report bytes travel unchanged beside a JSON rendering. The dump path is added only
  // when a dump was actually written.
  upload.reportBytes.assign(loaded.bytes.begin(), loaded.bytes.end());
  upload.reportJson = report_reader::FormatJson(report, loaded.source, dump);
  if (dump.written) upload.dumpPath = dump.path;
  for (const report_reader::ListedFile& file : report.files) upload.supplementary.push_back(file.path);
  upload.attachFiles = config.attachFiles;
  upload.attachmentLimitKB = config.attachmentLimitKB;
  upload.url = config.uploadUrl;
  return upload;
}

// Every detached instance ends here, with one line that says what is left.
void FinishRun(const DeliveryConfig& config, const delivery::ClientLog& log) {
  // Sending comes before retention. The pending count is taken after both, so it is what the next
  // start will find.
  delivery::RoundSummary summary = delivery::SendPending(DeliveryFolder(), SendSettingsOf(config), log);
  delivery::ApplyRetention(DeliveryFolder(), config.retention, log);
  log.Line(L"delivery run ended: " + std::to_wstring(summary.delivered) + L" sent, " +
           std::to_wstring(summary.rejected) + L" rejected, " +
           std::to_wstring(delivery::ListEntries(delivery::PendingFolder(DeliveryFolder())).size()) +
           L" pending for the next start");
}

std::vector<OutgoingFile> FilesOf(const delivery::EntryManifest& manifest) {
  std::vector<OutgoingFile> files;
  // The manifest's files, then its missing paths (size 0, third flag set), then its over-limit
  // files (with their size, fourth flag set), in that order.
  for (const delivery::EntryFile& file : manifest.files) files.push_back({file.fileName, file.size, false, false});
  for (const std::wstring& path : manifest.missing) files.push_back({delivery::BaseName(path), 0, true, false});
  for (const auto& item : manifest.overLimit) files.push_back({delivery::BaseName(item.first), item.second, false, true});
  return files;
}

}  // namespace

// Trailing backslashes are stripped so callers can append "\name": "C:\r\" gives "C:\r".
std::wstring DeliveryFolder() {
  std::wstring folder = report_reader::ReportFolder();
  while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  return folder;
}

bool StartDetached(const std::wstring& arguments) {
  wchar_t self[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  // A result of MAX_PATH or more means the path was truncated, so it counts as failure.
  if (length == 0 || length >= MAX_PATH) return false;
  // The program's own path is quoted so spaces in it survive; the arguments are appended as given.
  std::wstring commandLine = Quoted(self) + L" " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  // No handles inherited: whoever waits for this program's output or end (a test's
  // pipe, the launcher) must not wait for the upload too.
  if (!CreateProcessW(self, &commandLine[0], nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                      &info))
    return false;
  // The handles are only closed: the child keeps running and nobody waits for it.
  UniqueHandle thread(info.hThread);
  UniqueHandle process(info.hProcess);
  return true;
}

void HandOverReport(const report_reader::LoadedReport& loaded, const report_reader::DecodedReport& report,
                    const report_reader::MinidumpNote& dump, const DeliveryConfig& config) {
  delivery::ClientLog log = Log();
  // Each noted problem ends with "; ", so "defaults used" completes the line.
  if (!config.problems.empty()) log.Line(L"configuration " + config.file + L": " + config.problems + L"defaults used");
  const std::wstring stem = delivery::BaseName(loaded.outputStem);
  // Without a delivery element nothing is staged. With "never" the only trace is the log line
  // below.
  bool wantsSending = config.present && config.consent != Consent::kNever;
  if (config.present && config.consent == Consent::kNever)
    log.Line(L"report " + stem + L": consent is \"never\", nothing is sent");
  // Only "always" stops here for a missing URL. With "ask" the dialog is still shown, and
  // RunDeliver sets canSend to false.
  if (wantsSending && config.uploadUrl.empty() && config.consent == Consent::kAlways) {
    log.Line(L"report " + stem + L": no uploadUrl in " + config.file + L", nothing is sent");
    wantsSending = false;
  }
  if (wantsSending) {
    delivery::ReportForUpload upload = ForUpload(loaded, report, dump, config);
    delivery::UploadPlan plan = delivery::PlanUpload(upload);
    std::wstring error;
    std::wstring name = delivery::StageUpload(DeliveryFolder(), upload, plan, &error);
    if (name.empty()) {
      log.Line(L"report " + stem + L": " + error);
      return;
    }
    log.Line(L"report " + stem + L" staged as " + name + L" (guid " + delivery::FromUtf8(plan.guid) + L")");
    if (config.consent == Consent::kAlways) {
      // Queued before anything else runs: should the sender not start, the next
      // start of this program or of the launcher sends it.
      if (!delivery::QueueStaged(DeliveryFolder(), name, L"", L"", &error)) {
        log.Line(L"report " + stem + L": " + error);
        return;
      }
    } else if (!StartDetached(L"--deliver=" + name + L" " + Quoted(L"--config=" + config.file))) {
      // Nobody to ask: a report the user was never asked about is not sent, and
      // its staged folder goes with retention.
      log.Line(L"report " + stem + L": the delivering instance could not be started (error " +
               std::to_wstring(GetLastError()) + L")");
      return;
    }
    // Under "ask" the detached --deliver instance runs FinishRun itself, so no second sender is
    // started.
    if (config.consent == Consent::kAsk) return;
  }
  // Under "never" not even reports already pending are sent from here.
  if (config.present && config.consent == Consent::kNever) return;
  // A sender is started only when the pending folder has entries. Without a config file it gets
  // the bare flag.
  if (!delivery::ListEntries(delivery::PendingFolder(DeliveryFolder())).empty() &&
      !StartDetached(config.file.empty() ? L"--send-pending" : Quoted(L"--send-pending=" + config.file)))
    log.Line(L"the sending instance could not be started (error " + std::to_wstring(GetLastError()) +
             L"); what is pending waits for the next start");
}

int RunDeliver(const std::wstring& name, const std::wstring& configFile) {
  delivery::ClientLog log = Log();
  DeliveryConfig config = ReadDeliveryConfig(configFile);
  const std::wstring folder = DeliveryFolder();
  // The staged entry is the pending folder's entry for this name, prefixed with "~".
  const std::wstring staged = delivery::PendingFolder(folder) + L"\\~" + name;
  std::wstring error;
  delivery::EntryManifest manifest;
  report_reader::LoadedReport loaded;
  report_reader::DecodedReport report;
  // If any of the three reads fails, the staged entry is dropped. When only the manifest read
  // fails, error stays empty.
  if (!delivery::ReadEntry(staged, &manifest) || !report_reader::LoadReport(staged + L"\\report.qvrp", &loaded, &error) ||
      !report_reader::DecodeReport(loaded.bytes, &report, &error)) {
    log.Line(L"report " + name + L": the staged report cannot be read (" + error + L"); not shown, not sent");
    delivery::DropStaged(folder, name);
    return 0;
  }
  CrashDialogInput input;
  input.report = &report;
  input.files = FilesOf(manifest);
  // Without an uploadUrl the dialog is told it cannot send.
  input.canSend = !config.uploadUrl.empty();
  bool queued = false;
  // queued keeps a later call from queuing again, so the comment and email of the first successful
  // queue are the ones kept.
  SendAction send = [&](const std::wstring& comment, const std::wstring& email) {
    SendOutcome outcome;
    std::wstring problem;
    if (!queued && !delivery::QueueStaged(folder, name, comment, email, &problem)) {
      log.Line(L"report " + name + L": " + problem);
      outcome.message = L"The report could not be prepared for sending: " + problem;
      return outcome;
    }
    queued = true;
    log.Line(L"report " + name + L": the user chose to send it");
    delivery::EntryResult result = delivery::SendEntry(folder, name, SendSettingsOf(config), log);
    // Counts as delivered only when a request went out and the verdict was delivered. A rejection
    // shows the server's words; any other result is left for a later run.
    outcome.delivered = result.sent && result.verdict == delivery::Verdict::kDelivered;
    if (outcome.delivered)
      outcome.message = L"Report id: " + delivery::FromUtf8(result.reportId);
    else if (result.sent && result.verdict == delivery::Verdict::kRejected)
      outcome.message = L"The server did not accept the report: " + result.said;
    else
      outcome.message = L"The report will be sent later.";
    return outcome;
  };
  // Each dialog ending is logged, and only an explicit refusal drops the staged report.
  switch (ShowCrashDialog(input, send)) {
    case DialogEnd::kNotSent:
      log.Line(L"report " + name + L": the user chose not to send it");
      delivery::DropStaged(folder, name);
      break;
    case DialogEnd::kNotShown:
      // Nobody was asked, so nothing is sent; nor is the user's report thrown away
      // as if declined: it stays staged until retention removes it.
      log.Line(L"report " + name + L": the crash dialog could not be shown; the report stays staged, unsent");
      break;
    case DialogEnd::kSendRan:
      // A report the user chose to send but that could not be queued stays staged.
      if (!queued) log.Line(L"report " + name + L": the user chose to send it, but it stays staged, unsent");
      break;
  }
  // Every dialog outcome, a refusal included, still ends with a round of sending and retention.
  FinishRun(config, log);
  return 0;
}

int RunSendPending(const std::wstring& configFile) {
  // An empty configFile gives the defaults with present false, and FinishRun still runs on them.
  DeliveryConfig config = ReadDeliveryConfig(configFile);
  FinishRun(config, Log());
  return 0;
}

}  // namespace client
