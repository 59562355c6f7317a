#pragma once
// One report waiting to be sent: a folder under "<report folder>\pending" that holds
// the files to send and "upload.txt", what to send them as. The folder is built
// under a name starting with "~" and renamed when whole, so a sender never takes a
// half-written report; its name starts with the time it was made (16 hex digits of
// UTC FILETIME), so names sort oldest first.
//
// upload.txt, UTF-8, one item a line, tab-separated, with \\ \t \n \r escaped:
//   url      <upload address>
//   field    <name> <value>                         (product, version, guid, ...)
//   file     <part> <file name sent> <stored file> <content type>
//   missing  <path>                                 (listed by the report, not on disk)
//   overlimit <path> <size in bytes>                (larger than the attachment limit)
// state.txt: "attempts N", "notBefore T" (FILETIME, from a Retry-After), "last TEXT".
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "multipart_body.h"
#include "platform/unique_handle.h"
#include "random_id.h"

namespace delivery {

struct EntryFile {
  std::string part;          // "upload_file_minidump", "report_file", "attachment_1", ...
  std::wstring fileName;     // as the server sees it
  std::wstring stored;       // the file's name inside the entry folder
  std::string contentType;
  unsigned long long size = 0;  // filled when the manifest is read
};

struct EntryManifest {
  std::wstring url;
  std::vector<std::pair<std::string, std::string>> fields;  // UTF-8, in order
  std::vector<EntryFile> files;
  std::vector<std::wstring> missing;
  std::vector<std::pair<std::wstring, unsigned long long>> overLimit;

  std::string Field(const std::string& name) const;
  void SetField(const std::string& name, const std::string& value);
};

struct EntryState {
  unsigned attempts = 0;
  unsigned long long notBefore = 0;  // FILETIME value; 0: any time
  std::wstring last;                 // what the last attempt ended in
};

std::string FormatManifest(const EntryManifest& manifest);
bool ParseManifest(const std::string& text, EntryManifest* manifest);

bool ReadEntry(const std::wstring& entryFolder, EntryManifest* manifest);
bool WriteManifestFile(const std::wstring& entryFolder, const EntryManifest& manifest);
EntryState ReadState(const std::wstring& entryFolder);
void WriteState(const std::wstring& entryFolder, const EntryState& state);

// The entry's fields and files as the parts of an upload, in the described order.
void AddEntryParts(const std::wstring& entryFolder, const EntryManifest& manifest, MultipartBody* body);

// The folders under the report folder.
std::wstring PendingFolder(const std::wstring& reportFolder);
std::wstring RejectedFolder(const std::wstring& reportFolder);

// A new entry's final name: "<16 hex digits of now>-<guid>".
std::wstring NewEntryName(const std::string& guid);

// Whole entries, oldest first (folders whose name does not start with "~").
std::vector<std::wstring> ListEntries(const std::wstring& folder);

// The time an entry was made, from its name; 0 when the name holds none.
unsigned long long EntryTime(const std::wstring& name);

// Held while one sender works on an entry, so two programs never send it at once.
class EntryLock {
 public:
  explicit EntryLock(const std::wstring& entryFolder);
  bool held() const { return file_.valid(); }
  void Release() { file_.reset(); }

 private:
  UniqueFileHandle file_;  // deleted on close
};

}  // namespace delivery
