#pragma once
// The error-list side's state: one CErrorList per process (ErrorList()), holding the
// path of this process's error-list file, the queue of error events on their way to
// it, and the lock that makes one writer at a time of that file within the process.
//
// Threads: any host thread takes events in (error_intake.cpp) without waiting; the
// queue's worker, the writer, appends them to the file (error_writer.cpp); a send
// (send/error_send.cpp) holds queueMutex while it writes what is queued and takes
// the file away, so that no pass writes into a file that is being sent; the load
// and unload steps run under the loader lock, and the unload step writes what the
// writer left.
#include <windows.h>

#include <string>

#include "core/background_queue.h"

struct ErrorRecord {
  std::wstring id;
  std::wstring info;
  SYSTEMTIME time = {};  // UTC of intake; not set for an event sent at once
};

// One queued event in one block: the node, the time and both texts (each with its
// NUL, the id first), so that intake makes one allocation.
struct ErrorNode : BackgroundQueue::Node {
  SYSTEMTIME time;
  size_t idLength;
  wchar_t text[1];

  const wchar_t* id() const { return text; }
  const wchar_t* info() const { return text + idLength + 1; }
  // Null when the heap cannot hold it. Null texts are taken as "".
  static ErrorNode* Make(const wchar_t* id, const wchar_t* info, const SYSTEMTIME& time);
  static void Free(BackgroundQueue::Node* node);
};

class CErrorList : public BackgroundQueue::Owner {
 public:
  CErrorList() = default;
  ~CErrorList();
  CErrorList(const CErrorList&) = delete;
  CErrorList& operator=(const CErrorList&) = delete;

  // Appends a batch to the list file (error_writer.cpp); null when written, else
  // the whole batch, kept for the next pass.
  BackgroundQueue::Node* Consume(BackgroundQueue::Node* batch) override;

  std::wstring listPath;  // empty until the load step opened the file once
  HANDLE queueMutex = nullptr;  // the pass lock: writes into the list file, sends of it
  BackgroundQueue queue{*this, &ErrorNode::Free};

  // Where the pass that is writing started (-1 when none is), and whether it wrote
  // over the closing element there: a pass whose thread was ended midway is undone
  // from here by the next one, so its batch, which is still queued, is not doubled.
  LONG passStart = -1;
  bool passOverClosing = false;
};

// The process's instance, a static object of the library.
CErrorList& ErrorList();

// Load step: creates this executable's list file (opening and closing element with
// the client identifier) if it is new, remembers its path, and creates the mutex and
// the queue's events. Starts no thread.
void AttachErrorList(CErrorList& list);

// Unload step: stops the writer (five waits of 200 ms at most; at once when its
// thread cannot start because the caller holds the loader lock), then writes what is
// still queued on the calling thread within what is left of that second. Events it
// could not write are named on the debugger output.
void DetachErrorList(CErrorList& list, Unload how);
