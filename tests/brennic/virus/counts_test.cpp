// Counting detections: the merge rule, and passes of the worker over what intake queued.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "virus/virus_counts.h"
#include "virus/virus_queue.h"
#include "virus/virus_worker.h"
#include "virus_fixture.h"
#include "wait_until.h"

namespace virus_testing {
namespace {

using testing_support::WaitUntil;

VirusRecord Detection(const wchar_t* name, const wchar_t* md5 = nullptr) {
  return MakeVirusRecord(name, L"C:\\infected.exe", md5);
}

TEST(MergeRecords, CountsPerNameAndDigestInOrderOfFirstAppearance) {
  VirusTable table;
  VirusRecord records[] = {Detection(L"A"), Detection(L"A", L"d"), Detection(L"a"), Detection(L"A")};
  EXPECT_EQ(4u, MergeRecords(table, records, 4));
  ASSERT_EQ(3u, table.size());
  EXPECT_STREQ("A", table[0].name);
  EXPECT_STREQ("", table[0].md5);
  EXPECT_EQ(2, table[0].num);
  EXPECT_STREQ("d", table[1].md5);
  EXPECT_EQ(1, table[1].num);
  EXPECT_STREQ("a", table[2].name);  // case matters
}

TEST(MergeRecords, CountStopsAtItsLimitInsteadOfWrapping) {
  VirusTable table;
  VirusRecord a = Detection(L"A");
  MergeRecords(table, &a, 1);
  table.SetNum(0, INT32_MAX);
  MergeRecords(table, &a, 1);
  EXPECT_EQ(INT32_MAX, table[0].num);
  EXPECT_EQ(INT32_MIN, AddCounts(INT32_MIN, -1));
}

// A store row whose name fills all 64 bytes has no terminator; it still matches
// only itself.
TEST(MergeEntries, AddsNumsOfEqualRowsAndHandlesUnterminatedNames) {
  VirusTable rows;
  VirusEntry full;
  std::memset(&full, 'n', sizeof(full.name));
  std::memset(full.md5, 0, sizeof(full.md5));
  full.num = 2;
  VirusEntry a = {};
  std::strcpy(a.name, "A");
  a.num = 3;
  rows.Append(full);
  rows.Append(a);
  rows.Append(full);
  VirusTable merged;
  ASSERT_TRUE(MergeEntries(merged, rows));
  ASSERT_EQ(2u, merged.size());
  EXPECT_EQ(4, merged[0].num);
  EXPECT_EQ(3, merged[1].num);
}

VirusEntry Entry(const std::string& name, const std::string& md5, int32_t num) {
  VirusEntry entry = {};
  std::memcpy(entry.name, name.data(), name.size() < 64 ? name.size() : 64);
  std::memcpy(entry.md5, md5.data(), md5.size() < 64 ? md5.size() : 64);
  entry.num = num;
  return entry;
}

// What the table's index must agree with: the first equal row by a plain scan.
size_t ScanFirst(const VirusTable& table, const VirusEntry& key) {
  for (size_t i = 0; i < table.size(); ++i) {
    if (SameVirus(table[i], key)) return i;
  }
  return VirusTable::kNotFound;
}

// Rows loaded from a store may repeat a virus: matching goes to the first of them,
// through every growth of the index, and bytes after a terminator do not count.
TEST(VirusTable, FindsTheFirstEqualRowAcrossGrowth) {
  VirusTable table;
  VirusEntry tail = Entry("T", "", 1);
  tail.name[5] = 'x';  // after the terminator
  ASSERT_TRUE(table.Append(Entry("A", "", 2)));
  ASSERT_TRUE(table.Append(tail));
  ASSERT_TRUE(table.Append(Entry("A", "", 3)));
  ASSERT_TRUE(table.Append(Entry(std::string(64, 'n'), std::string(64, 'm'), 1)));  // no terminators
  for (int i = 0; i < 3000; ++i) ASSERT_TRUE(table.Append(Entry("V" + std::to_string(i % 2000), "d", 1)));
  EXPECT_EQ(0u, table.Find("A", ""));
  EXPECT_EQ(1u, table.Find("T", ""));
  EXPECT_EQ(3u, table.Find(std::string(64, 'n').c_str(), std::string(64, 'm').c_str()));
  EXPECT_EQ(VirusTable::kNotFound, table.Find("A", "d"));
  for (size_t i = 0; i < table.size(); ++i) ASSERT_EQ(ScanFirst(table, table[i]), table.Find(table[i].name, table[i].md5));

  VirusRecord a = MakeVirusRecord(L"A", L"p", nullptr);
  MergeRecords(table, &a, 1);
  EXPECT_EQ(3, table[0].num);
  EXPECT_EQ(3, table[2].num);
}

// A growth that fails, of the rows or of the index, leaves both as they were.
TEST(VirusTable, FailedGrowthLeavesRowsAndIndexConsistent) {
  for (size_t rows : {size_t{8}, size_t{16}, size_t{100}}) {
    VirusTable table;
    for (size_t i = 0; i < rows; ++i) ASSERT_TRUE(table.Append(Entry("V" + std::to_string(i), "", 1)));
    bool appended = true;
    {
      FailingGrowth noMemory;
      for (int i = 0; i < 64 && appended; ++i) appended = table.Append(Entry("N" + std::to_string(i), "", 1));
    }
    EXPECT_FALSE(appended) << rows;
    for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(i, table.Find(table[i].name, table[i].md5)) << rows;
    size_t before = table.size();
    ASSERT_TRUE(table.Append(Entry("after", "", 1)));
    EXPECT_EQ(before, table.Find("after", ""));
  }
}

using QueueTest = AttachedVirusListTest;

TEST_F(QueueTest, WorkerCountsDetectionsWithAndWithoutDigest) {
  QueueVirusRecord(list_, Detection(L"A"));
  QueueVirusRecord(list_, Detection(L"A", L"d"));
  QueueVirusRecord(list_, Detection(L"A"));
  std::vector<Row> expected = {{"A", "", 2}, {"A", "d", 1}};
  EXPECT_TRUE(WaitUntil([&] { return TableRows(list_) == expected; }, 5000, "the table to hold the expected rows"));
  EXPECT_EQ(expected, TableRows(list_));
}

// While a list write or a store command holds the table longer than a pass waits,
// intake neither waits nor drops: the detections are counted afterwards.
TEST_F(QueueTest, IntakeNeverWaitsAndLosesNothingWhileTheTableIsLocked) {
  {
    testing_support::MutexHeldElsewhere holder(list_.queueMutex, 2600);
    DWORD start = GetTickCount();
    for (int i = 0; i < 100; ++i) QueueVirusRecord(list_, Detection(L"A"));
    EXPECT_LT(GetTickCount() - start, 200u);
  }
  std::vector<Row> expected = {{"A", "", 100}};
  EXPECT_TRUE(WaitUntil([&] { return TableRows(list_) == expected; }, 5000, "the table to hold the expected rows"));
  EXPECT_EQ(expected, TableRows(list_));
}

struct MutexProbe {
  HANDLE mutex;
  DWORD result;
};

DWORD WINAPI TryMutex(void* parameter) {
  MutexProbe* probe = static_cast<MutexProbe*>(parameter);
  probe->result = WaitForSingleObject(probe->mutex, 0);
  if (probe->result == WAIT_OBJECT_0) ReleaseMutex(probe->mutex);
  return 0;
}

// True when another thread can take the mutex right now.
bool MutexIsFree(HANDLE mutex) {
  MutexProbe probe = {mutex, WAIT_FAILED};
  HANDLE thread = CreateThread(nullptr, 0, &TryMutex, &probe, 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return probe.result == WAIT_OBJECT_0;
}

// Records the table has no room for stay queued, in order; nothing is counted twice
// or lost once memory is back. Passes by hand: without its events no worker runs.
TEST_F(QueueTest, FullHeapDuringAPassKeepsUncountedRecordsQueued) {
  list_.queue.Close();
  QueueVirusRecord(list_, Detection(L"A"));
  ASSERT_TRUE(list_.queue.RunPass(1000));  // A counted; the table has room for 16 rows
  for (int i = 0; i < 15; ++i) {
    VirusEntry filler = {};
    std::snprintf(filler.name, sizeof(filler.name), "F%d", i);
    filler.num = 1;
    list_.entries.Append(filler);
  }
  for (const wchar_t* name : {L"A", L"B", L"A"}) QueueVirusRecord(list_, Detection(name));
  {
    FailingGrowth noMemory;
    ASSERT_TRUE(list_.queue.RunPass(1000));
  }
  EXPECT_TRUE(MutexIsFree(list_.queueMutex));
  EXPECT_EQ(2, TableRows(list_)[0].num);
  EXPECT_EQ(2u, list_.queue.Pending());  // B and the A behind it

  ASSERT_TRUE(list_.queue.RunPass(1000));
  std::vector<Row> rows = TableRows(list_);
  ASSERT_EQ(17u, rows.size());
  EXPECT_EQ((Row{"A", "", 3}), rows[0]);
  EXPECT_EQ((Row{"B", "", 1}), rows[16]);
  EXPECT_EQ(0u, list_.queue.Pending());
}

}  // namespace
}  // namespace virus_testing
