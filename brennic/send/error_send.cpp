#include "send/error_send.h"

#include "platform/lock_guard.h"
#include "platform/unique_handle.h"
#include "send/install_module.h"
#include "send/report_archive.h"
#include "send/staging_folder.h"
#include "send/taken_file.h"
#include "send/upload_frame.h"

namespace {

const wchar_t kReportType[] = L"RunState";

// A send holds the list's lock while it writes what is queued and takes the file;
// a writer pass holds it for one append. A send waits this long for a pass or for
// another send of this process; after that it sends nothing this time.
const DWORD kSendLockMs = 60000;
// How long a send waits for another process's writer to close a list file.
const DWORD kTakePatienceMs = 2000;

}  // namespace

int SendErrorRecord(ErrorRecord record) {
  WithUploadReport([&](IUploadReport* report) {
    report->SetReportType(kReportType);
    report->SetParam(L"HV_ErrorID", record.id.c_str());
    report->SetParam(L"HV_Info", record.info.c_str());
    if (MakeReportArchive(60000)) report->AttachFile(ReportArchivePath().c_str());
    report->Send(1);
    report->Release();
  });
  return 1;
}

int SendErrorList(CErrorList& list, int archive) {
  MutexLock lock(list.queueMutex, kSendLockMs);
  if (!lock.held()) return 1;
  // Everything taken in before this call goes into the file that is sent.
  list.queue.RunPass(0);

  if (archive != 0) {
    // The list files are in the staging folder, packed into the archive; a list file
    // at listPath now was written after they were moved, and is not in the archive.
    WithUploadReport([&](IUploadReport* report) {
      report->SetReportType(kReportType);
      report->SetParam(L"HV_ErrorID", L"0");
      if (MakeReportArchive(INFINITE)) {
        std::wstring archivePath = ReportArchivePath();
        report->SetParam(L"HV_Info", archivePath.c_str());
        report->AttachFile(archivePath.c_str());
      }
      report->Send(1);
      report->Release();
    });
    return 1;
  }

  TakenFile taken(list.listPath, kTakePatienceMs);
  if (taken.outcome() == TakenFile::kBusy) return 1;  // another process writes it: the next send takes it
  WithUploadReport([&](IUploadReport* report) {
    report->SetReportType(kReportType);
    report->SetParam(L"HV_ErrorID", L"0");
    report->SetParam(L"HV_Info", list.listPath.c_str());
    report->AttachFile(list.listPath.c_str());
    report->Send(1);
    report->Release();
    taken.Remove();
  });
  return 1;
}

int SendStoredErrorLists(CErrorList& list) {
  MutexLock lock(list.queueMutex, kSendLockMs);
  if (!lock.held()) return 1;
  list.queue.RunPass(0);
  std::wstring folder = LookupInstallFolder() + L"Data\\VrelReport\\";
  std::wstring staging = PrepareStagingFolder();

  {
    WIN32_FIND_DATAW found;
    FindFiles find((folder + L"*.xml").c_str(), &found);
    if (!find) return 1;
    do {
      // Moved whole or not at all: a file that is being written, or whose name is
      // taken in the staging folder, stays for the next run.
      TakenFile taken(folder + found.cFileName, kTakePatienceMs);
      if (taken.outcome() == TakenFile::kTaken && taken.CopyTo(staging + found.cFileName)) taken.Remove();
    } while (find.Next(&found));
  }
  SendErrorList(list, 1);
  return 1;
}
