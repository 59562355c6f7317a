#include "errorlist/error_writer.h"

#include <cstring>

#include "core/client_identifier.h"
#include "core/file_write.h"
#include "errorlist/list_format.h"
#include "platform/unique_handle.h"

namespace {

bool EndsWithClosing(HANDLE file, DWORD size) {
  if (size < static_cast<DWORD>(kErrorListClosingBytes)) return false;
  char tail[kErrorListClosingBytes] = {};
  DWORD read = 0;
  SetFilePointer(file, -kErrorListClosingBytes, nullptr, FILE_END);
  return ReadFile(file, tail, sizeof(tail), &read, nullptr) && read == sizeof(tail) &&
         std::memcmp(tail, "</errList>\r\n", sizeof(tail)) == 0;
}

// Cuts the file back to `start` and puts back the closing element the pass wrote
// over. On a full disk the bytes just cut off make room for it, so this write does
// not go through the write that can fail as a full disk does.
void CutBack(HANDLE file, LONG start, bool overClosing) {
  SetFilePointer(file, start, nullptr, FILE_BEGIN);
  SetEndOfFile(file);
  DWORD written = 0;
  if (overClosing) WriteFile(file, "</errList>\r\n", kErrorListClosingBytes, &written, nullptr);
}

// The whole batch in one write: each write is a trip into the system, and a pass
// that takes long keeps the writer's core from the threads that take events in.
bool WriteBatch(HANDLE file, bool withOpening, BackgroundQueue::Node* batch) {
  std::wstring text = withOpening ? ErrorListOpening(GetClientIdentifier()) : std::wstring();
  for (BackgroundQueue::Node* node = batch; node != nullptr; node = node->next) {
    const ErrorNode* event = static_cast<const ErrorNode*>(node);
    text += ErrorListEntry(event->id(), event->info(), event->time);
  }
  text += kErrorListClosing;
  return WriteFileText(file, text);
}

}  // namespace

BackgroundQueue::Node* CErrorList::Consume(BackgroundQueue::Node* batch) {
  if (listPath.empty()) return batch;
  // Write sharing only, as at load: another process of this executable may append
  // too, while a sender (which shares reading only) keeps every writer out.
  UniqueFileHandle file(CreateFileW(listPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return batch;
  if (passStart >= 0) {
    CutBack(file.get(), passStart, passOverClosing);
    passStart = -1;
  }
  DWORD size = GetFileSize(file.get(), nullptr);
  if (size == INVALID_FILE_SIZE || size > 0x7FFFFFFF) return batch;

  // Shorter than the closing element: no list yet (or a damaged stub), written from
  // the start. A file that does not end with the closing element is not cut into:
  // the entries go after whatever it holds.
  bool fresh = size < static_cast<DWORD>(kErrorListClosingBytes);
  bool overClosing = !fresh && EndsWithClosing(file.get(), size);
  LONG start = fresh ? 0 : static_cast<LONG>(overClosing ? size - kErrorListClosingBytes : size);
  passStart = start;
  passOverClosing = overClosing;
  SetFilePointer(file.get(), start, nullptr, FILE_BEGIN);
  bool written = WriteBatch(file.get(), fresh, batch);
  if (!written) CutBack(file.get(), start, overClosing);
  passStart = -1;
  return written ? nullptr : batch;
}
