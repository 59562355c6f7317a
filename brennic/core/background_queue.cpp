#include "core/background_queue.h"

#include <process.h>

#include "core/thread_exit.h"
#include "platform/lock_guard.h"

namespace {

const DWORD kSettleMs = 50;

}  // namespace

BackgroundQueue::~BackgroundQueue() {
  FreeChain(kept_, nullptr);
  FreeChain(TakeAllOldestFirst(), nullptr);
  kept_ = keptTail_ = nullptr;
  Close();
  if (thread_ != nullptr) CloseHandle(thread_);
  thread_ = nullptr;
}

void BackgroundQueue::Open(HANDLE passLock) {
  passLock_ = passLock;
  wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  stop_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ended_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

void BackgroundQueue::Close() {
  if (wake_ != nullptr) CloseHandle(wake_);
  if (stop_ != nullptr) CloseHandle(stop_);
  if (ended_ != nullptr) CloseHandle(ended_);
  wake_ = stop_ = ended_ = nullptr;
}

void BackgroundQueue::Submit(Node* node) {
  Node* top;
  do {
    top = head_;
    node->next = top;
  } while (InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(&head_), node, top) != top);
  Wake();
}

void BackgroundQueue::RequestFlush() {
  InterlockedExchange(&flushRequested_, 1);
  Wake();
}

// Runs after the push (a full barrier): either this sees running_ cleared and starts
// a worker, or the ending worker sees the node and takes its work back (EndOrResume);
// either this sees sleeping_ set and wakes it, or the worker sees the node before it
// waits. In the common case, a worker that is busy, nothing here enters the kernel.
void BackgroundQueue::Wake() {
  if (running_ == 0 && InterlockedCompareExchange(&running_, 1, 0) == 0) {
    StartWorker();
    return;
  }
  if (sleeping_ != 0 && InterlockedExchange(&sleeping_, 0) != 0 && wake_ != nullptr) SetEvent(wake_);
}

// The caller has claimed running_. Without events the worker could neither be woken
// nor stopped: the work then waits for RunPass.
bool BackgroundQueue::StartWorker() {
  if (wake_ == nullptr || stop_ == nullptr || ended_ == nullptr) {
    InterlockedExchange(&running_, 0);
    return false;
  }
  InterlockedExchange(&state_, kStarting);
  ResetEvent(ended_);
  // Suspended until thread_ names it, so that the handle is in place before any of
  // its work can be waited for.
  unsigned id = 0;
  uintptr_t started = _beginthreadex(nullptr, 0, &ThreadMain, this, CREATE_SUSPENDED, &id);
  if (started == 0) {
    InterlockedExchange(&state_, kIdle);
    InterlockedExchange(&running_, 0);
    return false;
  }
  HANDLE thread = reinterpret_cast<HANDLE>(started);
  threadId_ = id;
  HANDLE previous = InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&thread_), thread);
  if (previous != nullptr) CloseHandle(previous);  // its loop has ended (running_ was 0)
  ResumeThread(thread);
  return true;
}

unsigned __stdcall BackgroundQueue::ThreadMain(void* self) {
  BackgroundQueue* queue = static_cast<BackgroundQueue*>(self);
  LONG state = queue->state_;
  if ((state == kStarting || state == kAttached) && InterlockedCompareExchange(&queue->state_, kInLoop, state) == state)
    queue->Loop();
  // Under the loader lock the thread cannot finish its exit, so the unload step waits
  // for ended_ instead and may let the library go at once: the thread must not come
  // back into the library after setting it. (msvcrt frees its thread data when the
  // thread detaches, so ending without _endthreadex leaks nothing.)
  SetEventAndExitThread(queue->ended_, 0);
}

void BackgroundQueue::Loop() {
  HANDLE events[2] = {wake_, stop_};
  int quiet = 0;
  for (;;) {
    DWORD woke = WAIT_OBJECT_0;
    InterlockedExchange(&sleeping_, 1);
    if (head_ == nullptr && flushRequested_ == 0 && stopRequested_ == 0)
      woke = WaitForMultipleObjects(2, events, FALSE, holdsKept_ != 0 && retryMs < waitMs ? retryMs : waitMs);
    InterlockedExchange(&sleeping_, 0);

    // Taken before the pass, so that the pass holds everything queued before the
    // request and the flush sees it counted.
    bool flush = InterlockedExchange(&flushRequested_, 0) != 0;
    bool stopping = woke == WAIT_OBJECT_0 + 1 || stopRequested_ != 0;
    int passed = Pass(passLockMs);
    if (flush) owner_.Flush();
    if (stopping) break;

    if (passed > 0 || flush) {
      quiet = 0;
    } else if (woke != WAIT_OBJECT_0 && ++quiet >= quietPassesToEnd) {
      if (!EndOrResume()) return;
      quiet = 0;
    }
  }
  InterlockedExchange(&running_, 0);
}

// After a quiet stretch: the loop ends, unless work came while it was ending that
// nobody else will take (an intake that still saw running_ set only woke it).
bool BackgroundQueue::EndOrResume() {
  InterlockedExchange(&running_, 0);
  if (head_ == nullptr && flushRequested_ == 0) return false;
  return InterlockedCompareExchange(&running_, 1, 0) == 0;
}

BackgroundQueue::Node* BackgroundQueue::TakeAllOldestFirst() {
  Node* newest = static_cast<Node*>(InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&head_), nullptr));
  Node* oldest = nullptr;
  while (newest != nullptr) {
    Node* next = newest->next;
    newest->next = oldest;
    oldest = newest;
    newest = next;
  }
  return oldest;
}

void BackgroundQueue::FreeChain(Node* first, Node* end) {
  while (first != end && first != nullptr) {
    Node* next = first->next;
    deleter_(first);
    first = next;
  }
}

int BackgroundQueue::Pass(DWORD lockMs) {
  MutexLock lock(passLock_, lockMs);
  if (!lock.held()) return -1;
  Node* taken = TakeAllOldestFirst();
  if (taken != nullptr) {
    if (keptTail_ != nullptr) keptTail_->next = taken;
    else kept_ = taken;
    Node* tail = taken;
    while (tail->next != nullptr) tail = tail->next;
    keptTail_ = tail;
  }
  if (kept_ == nullptr) return 0;
  Node* batch = kept_;
  Node* rest = owner_.Consume(batch);
  kept_ = rest;
  if (rest == nullptr) keptTail_ = nullptr;
  InterlockedExchange(&holdsKept_, rest != nullptr ? 1 : 0);
  FreeChain(batch, rest);
  return rest != batch ? 1 : 0;
}

bool BackgroundQueue::RunPass(DWORD lockMs) { return Pass(lockMs) >= 0; }

bool BackgroundQueue::Stop(DWORD limitMs, bool underLoaderLock) {
  HANDLE thread = thread_;
  if (thread == nullptr) return true;
  InterlockedExchange(&stopRequested_, 1);
  if (stop_ != nullptr) SetEvent(stop_);

  bool ended = false;
  // A thread ended while the system is still setting it up can take the process down
  // with it (seen under Wine): a thread that has not passed the loader gets a moment
  // to reach the loader lock, where it then waits harmlessly.
  if (underLoaderLock && state_ == kStarting) WaitForSingleObject(thread, kSettleMs);
  if (underLoaderLock && InterlockedCompareExchange(&state_, kCancelled, kStarting) == kStarting) {
    // It waits for the loader lock that this thread holds and has touched nothing,
    // not even the C runtime (which it enters only after the loader): waiting for it
    // would only delay the unload.
    TerminateThread(thread, 0);
  } else {
    HANDLE either[2] = {thread, ended_};
    DWORD limit = limitMs;
    for (DWORD waited = 0; waited < limit && !ended; waited += 200) {
      DWORD slice = limit - waited < 200 ? limit - waited : 200;
      ended = WaitForMultipleObjects(2, either, FALSE, slice) < WAIT_OBJECT_0 + 2;
      // Cutting it now could send a report twice: it gets its extra time once.
      if (!ended && waited + slice >= limit && limit == limitMs && uncut_ != 0) limit += uncutLimitMs;
    }
    if (!ended) TerminateThread(thread, 0);
  }
  CloseHandle(thread);
  thread_ = nullptr;
  InterlockedExchange(&state_, kIdle);
  InterlockedExchange(&running_, 0);
  InterlockedExchange(&stopRequested_, 0);
  InterlockedExchange(&uncut_, 0);
  if (stop_ != nullptr) ResetEvent(stop_);
  return ended;
}

size_t BackgroundQueue::StopAndDrain(DWORD limitMs, Unload how) {
  DWORD started = GetTickCount();
  if (how != Unload::kByProcessExit) Stop(limitMs, how == Unload::kByFreeLibrary);
  DWORD spent = GetTickCount() - started;
  RunPass(spent < limitMs ? limitMs - spent : 0);
  return Pending();
}

BackgroundQueue::UncutStretch::UncutStretch(BackgroundQueue& queue)
    : queue_(GetCurrentThreadId() == queue.threadId_ ? &queue : nullptr) {
  if (queue_ != nullptr) InterlockedExchange(&queue_->uncut_, 1);
}

BackgroundQueue::UncutStretch::~UncutStretch() {
  if (queue_ != nullptr) InterlockedExchange(&queue_->uncut_, 0);
}

void BackgroundQueue::NoteThreadAttach() {
  if (threadId_ != 0 && GetCurrentThreadId() == threadId_) InterlockedCompareExchange(&state_, kAttached, kStarting);
}

size_t BackgroundQueue::Pending() {
  size_t count = 0;
  MutexLock lock(passLock_, 0);
  for (Node* node = kept_; node != nullptr; node = node->next) ++count;
  for (Node* node = head_; node != nullptr; node = node->next) ++count;
  return count;
}
