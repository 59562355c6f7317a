// The writer as a real thread, started by intake: how soon and in which order entries
// appear, intake that never waits, and the bounded unload step.
#include <thread>
#include <vector>

#include "error_list_fixture.h"
#include "errorlist/error_intake.h"
#include "errorlist/error_writer.h"

using namespace testing_support;

namespace {

using ErrorWriterThread = ErrorListTest;

// The intake's own wake-up starts the pass that writes it.
TEST_F(ErrorWriterThread, SingleEntryIsWrittenAtOnce) {
  QueueErrorEvent(list_, L"7", L"disk full");
  ASSERT_TRUE(WaitForEntries(1, 3000)) << ListText();  // not a timed pass: those come every 5 s
  EXPECT_NE(std::string::npos, ListText().find("<err id=\"7\" info=\"disk full\" time=\""));
}

// Events from several threads at once: each once, each thread's in its order, one
// closing element at the end.
TEST_F(ErrorWriterThread, WritesEveryEventOfSeveralThreadsOnceInIntakeOrder) {
  const int kThreads = 4, kEach = 250;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < kEach; ++i) {
        std::wstring id = std::to_wstring(t) + L"-" + std::to_wstring(i);
        QueueErrorEvent(list_, id.c_str(), L"burst");
        if (i % 50 == 0) Sleep(1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_TRUE(WaitForEntries(kThreads * kEach, 10000)) << CountOf(ListText(), "<err ");
  std::string text = ListText();
  EXPECT_EQ(static_cast<size_t>(kThreads * kEach), CountOf(text, "<err "));
  for (int t = 0; t < kThreads; ++t) {
    size_t previous = 0;
    for (int i = 0; i < kEach; ++i) {
      std::string entry = "<err id=\"" + std::to_string(t) + "-" + std::to_string(i) + "\" ";
      size_t at = text.find(entry);
      ASSERT_NE(std::string::npos, at) << entry;
      EXPECT_EQ(std::string::npos, text.find(entry, at + 1)) << entry << " twice";
      EXPECT_GT(at, previous) << entry;
      previous = at;
    }
  }
  EXPECT_EQ(1u, CountOf(text, "</errList>\r\n"));
  EXPECT_EQ(text.size() - 12, text.rfind("</errList>\r\n"));
}

TEST_F(ErrorWriterThread, TextsOfAnyLengthAreWrittenWhole) {
  std::wstring longId(100000, L'i');
  std::wstring longInfo(300000, L'n');
  QueueErrorEvent(list_, nullptr, nullptr);
  QueueErrorEvent(list_, longId.c_str(), longInfo.c_str());
  ASSERT_TRUE(WaitForEntries(2, 3000));
  std::string text = ListText();
  EXPECT_NE(std::string::npos, text.find("<err id=\"\" info=\"\" time=\"20"));
  EXPECT_NE(std::string::npos, text.find("<err id=\"" + Narrow(longId) + "\" info=\"" + Narrow(longInfo) + "\" time=\"20"));
}

// While the file's lock is held for longer than a pass waits (a long send), intake
// neither waits nor drops: the event is written once the lock is free.
TEST_F(ErrorWriterThread, IntakeNeverWaitsAndLosesNothingWhileTheLockIsHeld) {
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(list_.queueMutex, 0));
  DWORD started = GetTickCount();
  for (int i = 0; i < 100; ++i) QueueErrorEvent(list_, std::to_wstring(i).c_str(), L"held");
  EXPECT_LT(GetTickCount() - started, 200u);
  Sleep(2500);  // longer than a pass waits for the lock
  EXPECT_EQ(0u, CountOf(ListText(), "<err "));
  ReleaseMutex(list_.queueMutex);
  ASSERT_TRUE(WaitForEntries(100, 8000)) << CountOf(ListText(), "<err ");
  EXPECT_EQ(100u, CountOf(ListText(), "<err "));
}

TEST_F(ErrorWriterThread, UnloadWithoutWriterReturnsAtOnce) {
  DWORD started = GetTickCount();
  DetachErrorList(list_, Unload::kByCaller);
  EXPECT_LT(GetTickCount() - started, 100u);
}

// A writer stuck in its pass (here: waiting for the lock the test holds) is given
// five waits of 200 ms, then ended; what it could not write is said on the debugger
// output, and stays queued.
TEST_F(ErrorWriterThread, UnloadEndsABlockedWriterAfterFiveWaitsAndSaysWhatItCouldNotWrite) {
  QueueErrorEvent(list_, L"1", L"first");
  ASSERT_TRUE(WaitForEntries(1, 3000));
  MutexHeldElsewhere holder(list_.queueMutex);
  QueueErrorEvent(list_, L"2", L"blocked");
  Sleep(100);

  DebugOutputCapture debug;
  DWORD started = GetTickCount();
  DetachErrorList(list_, Unload::kByCaller);
  DWORD elapsed = GetTickCount() - started;
  holder.Release();

  EXPECT_GE(elapsed, 950u);
  EXPECT_LT(elapsed, 1400u);
  EXPECT_FALSE(list_.queue.WorkerRunning());
  EXPECT_EQ(nullptr, list_.queue.WorkerThread());
  std::wstring said;
  for (const std::wstring& line : debug.Lines()) said += line;
  EXPECT_NE(std::wstring::npos, said.find(L"Brennic: 1 error events could not be written")) << Narrow(said);
  EXPECT_EQ(1u, list_.queue.Pending());
  EXPECT_EQ(1u, CountOf(ListText(), "<err "));
}

// A writer thread that has been started but has not run yet: here it waits for the
// loader lock, which a library's attach holds on another thread (as the unload step
// holds it while a host frees the library). The unload step ends that thread at
// once and writes the events itself.
TEST_F(ErrorWriterThread, UnloadWritesTheEventsOfAWriterThatCannotStart) {
  std::wstring entered = L"slow_attach_entered_" + std::to_wstring(GetCurrentProcessId());
  HANDLE enteredEvent = CreateEventW(nullptr, TRUE, FALSE, entered.c_str());
  std::thread loader([] { FreeLibrary(LoadLibraryW(BuiltFile(L"slow_attach.dll").c_str())); });
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(enteredEvent, 5000));

  for (int i = 0; i < 100; ++i) QueueErrorEvent(list_, std::to_wstring(i).c_str(), L"before unload");
  HANDLE writer = nullptr;
  DuplicateHandle(GetCurrentProcess(), list_.queue.WorkerThread(), GetCurrentProcess(), &writer, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  Sleep(100);
  DWORD started = GetTickCount();
  DetachErrorList(list_, Unload::kByFreeLibrary);
  DWORD elapsed = GetTickCount() - started;
  loader.join();
  CloseHandle(enteredEvent);

  EXPECT_LT(elapsed, 300u) << "no wait for a thread that cannot run";
  EXPECT_EQ(100u, CountOf(ListText(), "<err "));
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(writer, 1000)) << "the writer was ended";
  CloseHandle(writer);
}

}  // namespace
