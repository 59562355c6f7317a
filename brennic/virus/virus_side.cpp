// The virus side as the rest of the library sees it: the process's own CVirusList.
#include "virus/virus_side.h"

#include "core/storage.h"
#include "virus/virus_lifecycle.h"
#include "virus/virus_list.h"
#include "virus/virus_queue.h"
#include "virus/virus_send.h"

// The record is built on the calling thread and only queued, never merged here; the result is 1
// even when the node could not be allocated.
int ReportVirusInfo(const wchar_t* name, const wchar_t* path, const wchar_t* md5) {
  QueueVirusRecord(TheVirusList(), MakeVirusRecord(name, path, md5));
  return 1;
}

void AttachVirusList() { AttachVirusList(TheVirusList(), VirusFolder(), ExecutableTail()); }

void DetachVirusList(Unload how) { DetachVirusList(TheVirusList(), how); }

void NoteVirusThreadAttach() { TheVirusList().queue.NoteThreadAttach(); }

int DealWithVirusList(uint32_t arg) { return DealWithVirusList(TheVirusList(), arg); }

// The backslash is appended so each found file name can be joined straight onto the folder.
int SendStoredVirusStores() { return SendStoredVirusStores(TheVirusList(), VirusFolder() + L"\\"); }
