/*
 * Checks the process-wide reporter singleton and a freshly built CReporter. The race test runs 20
 * rounds. In each, eight threads are released together into GetOrCreateReporter, and every thread
 * must get back the one pointer left in reporterInstance. Deleting that instance must clear the
 * global again, so the next round starts from nullptr. The construction test reads the initial
 * state through accessors: no view, no report file, fixed capacities, the wait slots and an
 * all-zero options block.
 */
#include "reporter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Shared by one worker thread and the test: the start event and the pointer that thread received.
struct Arg {
  HANDLE go;
  CReporter* got;
};

DWORD WINAPI FirstCall(void* p) {
  Arg* arg = static_cast<Arg*>(p);
  // Every worker blocks here, so all eight call GetOrCreateReporter as nearly together as
  // possible.
  WaitForSingleObject(arg->go, INFINITE);
  arg->got = GetOrCreateReporter();
  return 0;
}

TEST(GetOrCreateReporter, ConcurrentFirstCallsGetOneReporter) {
  for (int round = 0; round < 20; ++round) {
    ASSERT_EQ(nullptr, reporterInstance);
    // Manual-reset and unsignalled: a single SetEvent releases every waiting thread at once.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<Arg> args(8, Arg{go, nullptr});
    std::vector<HANDLE> threads;
    for (Arg& a : args) {
      threads.push_back(CreateThread(nullptr, 0, FirstCall, &a, 0, nullptr));
    }
    SetEvent(go);
    // Waits up to 10 s for all threads before their results are read.
    WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, 10000);
    for (HANDLE t : threads) CloseHandle(t);
    CloseHandle(go);
    // A lost race would leave some thread with a pointer other than the published one.
    for (const Arg& a : args) EXPECT_EQ(reporterInstance, a.got);
    delete reporterInstance;
    EXPECT_EQ(nullptr, reporterInstance);
  }
}

TEST(CReporter, ConstructionFillsTheWaitSlotsAndOptions) {
  CReporter reporter;
  EXPECT_EQ(nullptr, reporter.View());
  EXPECT_EQ(INVALID_HANDLE_VALUE, reporter.ReportFilePart().FileHandle());
  EXPECT_EQ(50u, reporter.Files().Capacity());
  EXPECT_EQ(65536u, reporter.Log().Size());
  const Monitor& monitor = reporter.MonitorPart();
  EXPECT_NE(nullptr, monitor.WaitHandle(kSlotMonitorStop));
  EXPECT_NE(nullptr, monitor.WaitHandle(kSlotRunClient));
  EXPECT_EQ(monitor.ParentPlaceholder(), monitor.WaitHandle(kSlotParent));
  EXPECT_EQ(monitor.DeadlockPlaceholder(), monitor.WaitHandle(kSlotDeadlock));
  EXPECT_NE(nullptr, reporter.HandOffPart().DoneEvent());
  // Slots from kSlotFirstWatched onward hold watched processes and start empty.
  for (int slot = kSlotFirstWatched; slot < kWaitSlotCount; ++slot) EXPECT_EQ(nullptr, monitor.WaitHandle(slot));
  EXPECT_NE(nullptr, addContinueHandler);
  EXPECT_NE(nullptr, removeContinueHandler);
  const uint8_t* options = reinterpret_cast<const uint8_t*>(&reporter.Launcher().Options());
  // Every byte of the block is zero, so optionsGiven is 0 until options are set.
  for (size_t i = 0; i < sizeof(OptionsBlock); ++i) ASSERT_EQ(0, options[i]);
  // Not the published reporter: destroying it leaves reporterInstance alone.
  EXPECT_EQ(nullptr, reporterInstance);
}

}  // namespace
