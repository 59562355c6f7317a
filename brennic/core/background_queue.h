#pragma once
// A background worker fed by a lock-free queue: the one way the error-list writer
// and the virus worker take work from the host's threads.
//
// Who runs what, holding what:
// - Any host thread calls Submit or RequestFlush. Submit pushes the node onto a
//   lock-free stack and enters the kernel only to start a worker (none runs) or to
//   wake the one that sleeps: intake never waits for the worker, a lock or the disk,
//   so it never drops anything either.
// - The worker thread takes every queued node, oldest first, and hands them to the
//   owner's Consume with the pass lock held (the owner's kernel mutex, which also
//   guards the owner's files and tables); then it sleeps until woken or until
//   waitMs pass. It ends after quietPassesToEnd timed-out passes that found nothing,
//   or after one more pass when asked to stop. A worker that has just ended takes
//   its work back when a node or a flush request came while it was ending.
// - RunPass runs the same pass on the caller's thread: a send that must write
//   everything queued so far, the unload step that writes what the worker left.
// - Stop asks the worker to end and waits a bounded time; under the loader lock a
//   worker thread that has not passed the loader yet never will (a new thread waits
//   for that lock before it runs), so it is ended at once instead of waited for;
//   the library's entry point tells, through NoteThreadAttach, which got through.
// Nodes that the owner could not finish (a write failed, memory ran short) are kept,
// in order, ahead of later ones, for the next pass.
#include <windows.h>

#include <cstddef>

// Who unloads: a caller of its own (tests), FreeLibrary (the loader lock is held), or
// the end of the process (the loader lock is held, and the system has ended, or is
// ending, every other thread).
enum class Unload { kByCaller, kByFreeLibrary, kByProcessExit };

class BackgroundQueue {
 public:
  struct Node {
    Node* next = nullptr;
  };

  class Owner {
   public:
    // With the pass lock held; `batch` runs oldest first. Returns the first node the
    // owner did not finish (it and those after it are kept), or null when it finished
    // them all. The queue frees the finished ones afterwards, so a pass that is cut
    // short (its thread ended) leaves every node of the batch in place.
    virtual Node* Consume(Node* batch) = 0;
    // The flush that RequestFlush asked for: on the worker thread, after the pass
    // that followed the request, without the pass lock.
    virtual void Flush() {}

   protected:
    ~Owner() = default;
  };

  using NodeDeleter = void (*)(Node*);

  BackgroundQueue(Owner& owner, NodeDeleter deleter) : owner_(owner), deleter_(deleter) {}
  // Frees what is still queued or kept: nothing writes it any more.
  ~BackgroundQueue();
  BackgroundQueue(const BackgroundQueue&) = delete;
  BackgroundQueue& operator=(const BackgroundQueue&) = delete;

  // Creates the wake-up and stop events; passLock is the owner's mutex (not owned).
  // Without them no worker runs, but Submit still keeps what it is given and
  // RunPass still consumes it.
  void Open(HANDLE passLock);
  // Closes the events (the queued nodes stay until destruction).
  void Close();

  // Takes ownership of the node (never null).
  void Submit(Node* node);
  // Starts or wakes the worker for one pass and then the owner's Flush.
  void RequestFlush();
  // One pass on the calling thread, waiting at most lockMs for the pass lock.
  // False when the lock was not had (nothing was taken from the queue).
  bool RunPass(DWORD lockMs);
  // Asks the worker to end and waits at most limitMs (in waits of 200 ms), then ends
  // its thread by force. underLoaderLock: the caller holds the loader lock (the
  // unload step). True when the worker ended by itself (or none ran). A worker inside
  // an uncut stretch is given up to uncutLimitMs more before it is ended.
  bool Stop(DWORD limitMs, bool underLoaderLock);

  // Marks work of the owner on the worker thread whose end cannot be told from the
  // outside once it has begun: a report handed to the upload module may already be
  // queued there when its Send is cut, and would then be sent again from the list
  // left behind. On any other thread it marks nothing (only the worker is ended).
  class UncutStretch {
   public:
    explicit UncutStretch(BackgroundQueue& queue);
    ~UncutStretch();
    UncutStretch(const UncutStretch&) = delete;
    UncutStretch& operator=(const UncutStretch&) = delete;

   private:
    BackgroundQueue* queue_;
  };

  // The unload step: Stop, then one pass on the calling thread with what is left of
  // limitMs. At the process's end the worker is not touched: the system ends it
  // itself, and waiting for or ending a thread the system is ending took the whole
  // Wine process down under load. Returns how many nodes are still not consumed
  // (0: nothing was lost).
  size_t StopAndDrain(DWORD limitMs, Unload how);

  // The library entry point calls this on DLL_THREAD_ATTACH: a worker thread that
  // got that far has passed the loader lock and will reach its loop without it.
  void NoteThreadAttach();

  // Nodes queued or kept right now (walks them; for reports and tests).
  size_t Pending();
  bool WorkerRunning() const { return running_ != 0; }
  HANDLE WorkerThread() const { return thread_; }

  // How long the worker sleeps before a timed pass, how many quiet timed passes end
  // it, and how long a pass waits for the lock. Tests shorten the first.
  DWORD waitMs = 5000;
  int quietPassesToEnd = 10;
  DWORD passLockMs = 2000;
  // After a pass that kept nodes (the file was held by a reader, say), the next one
  // comes this soon instead of after waitMs.
  DWORD retryMs = 200;
  // How much longer Stop waits for a worker inside an uncut stretch. A Send that
  // queues locally finishes in that time even on a loaded machine; one that waits for
  // the loader lock the unload holds never would, so the extra wait is kept short.
  DWORD uncutLimitMs = 2000;

 private:
  // kStarting: created, not yet through the loader (it may wait for the loader lock);
  // kAttached: through it, on its way into the loop.
  enum ThreadState : LONG { kIdle, kStarting, kAttached, kInLoop, kCancelled };

  static unsigned __stdcall ThreadMain(void* self);
  void Loop();
  bool EndOrResume();
  void Wake();
  bool StartWorker();
  // -1: lock not had; 0: nothing finished; 1: the owner finished at least one node.
  int Pass(DWORD lockMs);
  Node* TakeAllOldestFirst();
  void FreeChain(Node* first, Node* end);

  Owner& owner_;
  NodeDeleter deleter_;
  HANDLE passLock_ = nullptr;
  HANDLE wake_ = nullptr;  // auto-reset
  HANDLE stop_ = nullptr;  // auto-reset
  HANDLE ended_ = nullptr;  // manual-reset: the loop of the thread started last has ended
  Node* volatile head_ = nullptr;  // the lock-free stack, newest first
  Node* kept_ = nullptr;           // under the pass lock, oldest first
  Node* keptTail_ = nullptr;
  volatile LONG holdsKept_ = 0;  // kept_ is not empty (read by the loop without the lock)
  volatile LONG running_ = 0;   // claimed by the starter of a worker, cleared by its loop
  volatile LONG state_ = kIdle;  // where the worker thread named by thread_ is
  volatile LONG sleeping_ = 0;  // the worker is about to wait, or waits
  volatile LONG flushRequested_ = 0;
  volatile LONG stopRequested_ = 0;
  volatile LONG uncut_ = 0;  // the worker is inside an uncut stretch
  HANDLE volatile thread_ = nullptr;  // the worker thread started last
  volatile DWORD threadId_ = 0;
};
