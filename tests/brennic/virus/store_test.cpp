// The store file: load at attach, save at detach, literal 132-byte records.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "virus/virus_counts.h"
#include "virus/virus_queue.h"
#include "virus/virus_store.h"
#include "virus/virus_worker.h"
#include "virus_fixture.h"

namespace virus_testing {
namespace {

using testing_support::FileExists;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

using StoreTest = VirusListTest;

void WriteStore(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  CreateDirectoryW(path.substr(0, path.find_last_of(L'\\')).c_str(), nullptr);
  ASSERT_TRUE(WriteFileBytes(path, bytes.data(), bytes.size()));
}

TEST_F(StoreTest, FirstLoadMakesTheFolderAndNoFile) {
  Attach();
  EXPECT_TRUE(GetFileAttributesW(VirusFolder().c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(TableRows(list_).empty());
  EXPECT_FALSE(FileExists(StorePath()));
  EXPECT_FALSE(FileExists(ListPath()));
  EXPECT_EQ(StorePath(), list_.storePath);
  EXPECT_EQ(ListPath(), list_.listPath);
}

TEST_F(StoreTest, LoadTakesWholeRecordsOnly) {
  struct Case {
    size_t size;
    size_t rows;
  } cases[] = {{0, 0}, {131, 0}, {132, 1}, {300, 2}, {401, 3}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = Concat({StoreRecord("A", "", 2), StoreRecord("B", "d", 1), StoreRecord("C", "", 9)});
    bytes.resize(c.size);
    WriteStore(StorePath(), bytes);
    CVirusList list;
    AttachVirusList(list, VirusFolder(), L"\\scanner.exe");
    std::vector<Row> rows = TableRows(list);
    EXPECT_EQ(c.rows, rows.size()) << c.size;
    if (c.rows == 2) {
      EXPECT_EQ((std::vector<Row>{{"A", "", 2}, {"B", "d", 1}}), rows);
    }
  }
}

TEST_F(StoreTest, LoadWithoutResetAppendsEvenTheSameVirus) {
  WriteStore(StorePath(), StoreRecord("A", "", 2));
  Attach();
  std::wstring other = VirusFolder() + L"\\other.exe.data";
  WriteStore(other, Concat({StoreRecord("A", "", 3), StoreRecord("B", "", 1)}));
  EXPECT_EQ(kStoreDone, LoadVirusStore(list_, other, 0));
  EXPECT_EQ((std::vector<Row>{{"A", "", 2}, {"A", "", 3}, {"B", "", 1}}), TableRows(list_));

  // A short file leaves the table alone even with reset.
  WriteStore(other, std::vector<uint8_t>(100, 'x'));
  EXPECT_EQ(kStoreDone, LoadVirusStore(list_, other, 1));
  EXPECT_EQ(3u, TableRows(list_).size());
}

TEST_F(StoreTest, UnloadWritesThreeRecordsAndTheNextLoadRestoresThem) {
  Attach();
  for (const wchar_t* name : {L"A", L"B", L"A", L"C"}) QueueVirusRecord(list_, MakeVirusRecord(name, L"p", nullptr));
  DetachVirusList(list_, Unload::kByCaller);

  std::vector<uint8_t> bytes = ReadFileBytes(StorePath());
  ASSERT_EQ(396u, bytes.size());
  std::vector<Row> expected = {{"A", "", 2}, {"B", "", 1}, {"C", "", 1}};
  EXPECT_EQ(expected, StoreRows(bytes));
  EXPECT_TRUE(TableRows(list_).empty());

  CVirusList next;
  AttachVirusList(next, VirusFolder(), L"\\scanner.exe");
  EXPECT_EQ(expected, TableRows(next));
}

// Detections still queued when the unload comes (no worker could run: here its
// events are gone) are counted by the unload step itself, in order.
TEST_F(StoreTest, UnloadCountsWhatIsStillQueuedBeforeSaving) {
  Attach();
  list_.queue.Close();
  for (const wchar_t* name : {L"A", L"B", L"C", L"A"}) QueueVirusRecord(list_, MakeVirusRecord(name, L"p", nullptr));
  DetachVirusList(list_, Unload::kByFreeLibrary);
  EXPECT_EQ((std::vector<Row>{{"A", "", 2}, {"B", "", 1}, {"C", "", 1}}), StoreRows(ReadFileBytes(StorePath())));
  EXPECT_EQ(0u, list_.queue.Pending());
}

TEST_F(StoreTest, UnloadWithAnEmptyTableLeavesTheStoreFileAlone) {
  std::vector<uint8_t> old = StoreRecord("Old", "", 7);
  old.resize(140, 'z');
  WriteStore(StorePath(), old);
  Attach();
  EXPECT_EQ(kStoreDone, SaveVirusStore(list_));  // the table holds Old: written and emptied
  EXPECT_EQ(132u, ReadFileBytes(StorePath()).size());
  WriteStore(StorePath(), old);
  DetachVirusList(list_, Unload::kByCaller);
  EXPECT_EQ(old, ReadFileBytes(StorePath()));
}

DWORD WINAPI TakeMutexAndEnd(void* mutex) {
  WaitForSingleObject(static_cast<HANDLE>(mutex), INFINITE);
  return 0;  // ends still owning it: the mutex is abandoned
}

// A thread that ended while holding queueMutex (terminated at unload or at process
// exit) must not lock intake and the save out for good.
TEST_F(StoreTest, AbandonedMutexStillLetsIntakeAndSaveWork) {
  Attach();
  HANDLE thread = CreateThread(nullptr, 0, &TakeMutexAndEnd, list_.queueMutex, 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  QueueVirusRecord(list_, MakeVirusRecord(L"A", L"p", nullptr));
  DetachVirusList(list_, Unload::kByCaller);
  EXPECT_EQ((std::vector<Row>{{"A", "", 1}}), StoreRows(ReadFileBytes(StorePath())));
}

TEST_F(StoreTest, TableThatCannotHoldTheFileTakesNothingFromIt) {
  WriteStore(StorePath(), StoreRecord("A", "", 2));
  Attach();
  std::wstring other = VirusFolder() + L"\\other.exe.data";
  std::vector<std::vector<uint8_t>> records;
  for (int i = 0; i < 20; ++i) records.push_back(StoreRecord("V" + std::to_string(i), "", 1));
  WriteStore(other, Concat(records));
  {
    FailingGrowth noMemory;
    EXPECT_EQ(kStoreNoMemory, LoadVirusStore(list_, other, 1));
  }
  EXPECT_EQ((std::vector<Row>{{"A", "", 2}}), TableRows(list_));
}

// A damaged store (names and digests without terminators, extreme counts) is taken
// as it is and written back byte for byte.
TEST_F(StoreTest, DamagedRowsAreKeptAsTheyAre) {
  std::vector<uint8_t> bytes = Concat({StoreRecord(std::string(64, 'n'), std::string(64, '"'), INT32_MAX),
                                       StoreRecord("<&\x01", "", INT32_MIN), StoreRecord("A", "", -3)});
  WriteStore(StorePath(), bytes);
  Attach();
  VirusRecord a = MakeVirusRecord(L"<&\x01", L"p", nullptr);  // escaped at intake: another virus
  QueueVirusRecord(list_, a);
  list_.queue.RunPass(2000);
  ASSERT_EQ(4u, TableRows(list_).size());
  DetachVirusList(list_, Unload::kByCaller);
  std::vector<uint8_t> saved = ReadFileBytes(StorePath());
  ASSERT_EQ(4u * 132, saved.size());
  EXPECT_EQ(bytes, std::vector<uint8_t>(saved.begin(), saved.begin() + 396));
}

// What the unload does with the store file, by what happened to it since the load.
TEST_F(StoreTest, UnloadReplacesOnlyTheStoreItRead) {
  const std::vector<uint8_t> loaded = Concat({StoreRecord("A", "", 5), StoreRecord("B", "", 2)});
  const std::vector<uint8_t> other = StoreRecord("X", "", 4);  // another process's save
  struct Case {
    const char* name;
    std::function<void(const std::wstring&)> meanwhile;  // given the store path
    bool noMemoryAtLoad;
    std::vector<Row> expected;
  } cases[] = {
      {"unchanged", [](const std::wstring&) {}, false, {{"A", "", 6}, {"B", "", 2}, {"C", "", 1}}},
      {"rewritten by another process",
       [&](const std::wstring& store) { WriteStore(store, Concat({other, std::vector<uint8_t>(7, 'z')})); }, false,
       {{"X", "", 4}, {"A", "", 1}, {"C", "", 1}}},
      {"taken by virustime", [](const std::wstring& store) { DeleteFileW(store.c_str()); }, false,
       {{"A", "", 1}, {"C", "", 1}}},
      {"not taken at load", [](const std::wstring&) {}, true, {{"A", "", 5}, {"B", "", 2}, {"A", "", 1}, {"C", "", 1}}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteStore(StorePath(), loaded);
    CVirusList list;
    if (c.noMemoryAtLoad) {
      FailingGrowth noMemory;
      AttachVirusList(list, VirusFolder(), L"\\scanner.exe");
    } else {
      AttachVirusList(list, VirusFolder(), L"\\scanner.exe");
    }
    for (const wchar_t* name : {L"A", L"C"}) QueueVirusRecord(list, MakeVirusRecord(name, L"p", nullptr));
    list.queue.RunPass(2000);
    Sleep(20);  // a rewrite must show in the time of last write
    c.meanwhile(StorePath());
    DetachVirusList(list, Unload::kByCaller);
    EXPECT_EQ(c.expected, StoreRows(ReadFileBytes(StorePath())));
    EXPECT_FALSE(FileExists(StorePath() + L".new"));
  }
}

// virustime of another process has taken the store (open for reading and deletion,
// sharing reading only) when the unload comes to write it, and deletes it: a moment
// later, or at once while still holding it (the file is then pending deletion). The
// unload waits, finds the rows gone with virustime, and saves only what came since:
// over the store it had read (a replace), or into a new file (an append, when it had
// read none). Replacing the held file failed, as did opening a file pending deletion
// to append; the new counts were lost.
TEST_F(StoreTest, UnloadWaitsForAStoreVirustimeHoldsAndSavesOnlyWhatCameSince) {
  struct Case {
    const char* name;
    bool readAtLoad;      // the table stands for the store (replace) or not (append)
    bool deletedAtOnce;   // virustime marks it for deletion before it lets go
  } cases[] = {
      {"replace, held", true, false},
      {"replace, pending deletion", true, true},
      {"append, held", false, false},
      {"append, pending deletion", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileW(StorePath().c_str());
    const std::vector<uint8_t> theirs = Concat({StoreRecord("A", "", 5), StoreRecord("B", "", 2)});
    if (c.readAtLoad) WriteStore(StorePath(), theirs);
    CVirusList list;
    AttachVirusList(list, VirusFolder(), L"\\scanner.exe");
    if (!c.readAtLoad) WriteStore(StorePath(), theirs);  // another process's save
    for (const wchar_t* name : {L"A", L"C"}) QueueVirusRecord(list, MakeVirusRecord(name, L"p", nullptr));
    list.queue.RunPass(2000);
    HANDLE taken = CreateFileW(StorePath().c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, taken);
    FILE_DISPOSITION_INFO disposition = {TRUE};
    if (c.deletedAtOnce) {
      ASSERT_TRUE(SetFileInformationByHandle(taken, FileDispositionInfo, &disposition, sizeof(disposition)));
    }
    std::thread virustime([taken, &disposition] {
      Sleep(300);
      SetFileInformationByHandle(taken, FileDispositionInfo, &disposition, sizeof(disposition));
      CloseHandle(taken);
    });
    StoreResult saved = SaveVirusStore(list);
    virustime.join();
    EXPECT_EQ(kStoreDone, saved);
    EXPECT_EQ((std::vector<Row>{{"A", "", 1}, {"C", "", 1}}), StoreRows(ReadFileBytes(StorePath())));
    EXPECT_FALSE(FileExists(StorePath() + L".new"));
    DetachVirusList(list, Unload::kByCaller);
  }
}

// A full disk at unload: the store file keeps what it held (a half-appended tail is
// cut off again) and the table keeps its counts.
TEST_F(StoreTest, SaveThatCannotWriteKeepsTableAndFile) {
  const std::vector<uint8_t> old = Concat({StoreRecord("A", "", 5), StoreRecord("B", "", 2)});
  for (bool loadIt : {true, false}) {
    for (bool halfFirst : {false, true}) {
      SCOPED_TRACE(std::string(loadIt ? "replace" : "append") + (halfFirst ? ", half written" : ""));
      DeleteFileW(StorePath().c_str());
      if (loadIt) WriteStore(StorePath(), old);
      CVirusList list;
      AttachVirusList(list, VirusFolder(), L"\\scanner.exe");
      if (!loadIt) WriteStore(StorePath(), old);
      VirusEntry c = {};
      c.name[0] = 'C';
      c.num = 1;
      for (int i = 0; i < 3; ++i) list.entries.Append(c);
      std::vector<Row> before = TableRows(list);
      {
        FailingWrites diskFull(halfFirst);
        EXPECT_EQ(kStoreNotWritten, SaveVirusStore(list));
      }
      EXPECT_EQ(before, TableRows(list));
      EXPECT_EQ(old, ReadFileBytes(StorePath()));
      EXPECT_FALSE(FileExists(StorePath() + L".new"));
      EXPECT_EQ(kStoreDone, SaveVirusStore(list));
      EXPECT_EQ(5u, StoreRows(ReadFileBytes(StorePath())).size());
    }
  }
}

// The unload after a flush whose thread was ended in the middle (process exit, the
// unload's bounded wait): the marks it left tell what the files already hold. Every
// count of the table (5 read from the store, 1 taken since) ends up in exactly one
// place, the store or the list; a list whose Send was cut stays, to be sent again.
TEST_F(StoreTest, UnloadSettlesAFlushCutShort) {
  enum Cut { kBeforeStoreWent, kAfterStoreWent, kAfterListMoved, kInsideSend, kAfterSend };
  enum Left { kNothing, kList };
  struct Case {
    const char* name;
    Cut cut;
    std::vector<Row> expectedStore;
    Left left;  // which list file holds the counts afterwards
  } cases[] = {
      {"cut before the store went", kBeforeStoreWent, {{"A", "", 6}}, kNothing},
      {"cut after the store went", kAfterStoreWent, {{"A", "", 6}}, kNothing},
      {"cut after the list took its place", kAfterListMoved, {}, kList},
      {"cut inside Send", kInsideSend, {}, kList},
      {"cut after the send", kAfterSend, {}, kNothing},
  };
  const std::string list6 = "<virlist cid=\"\">\r\n<vir name=\"A\" md5=\"\" num=\"6\"/>\r\n</virlist>\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileW(StorePath().c_str());
    DeleteFileW(ListPath().c_str());
    WriteStore(StorePath(), StoreRecord("A", "", 5));
    CVirusList list;
    AttachVirusList(list, VirusFolder(), L"\\scanner.exe");
    QueueVirusRecord(list, MakeVirusRecord(L"A", L"p", nullptr));
    list.queue.RunPass(2000);
    if (c.cut == kBeforeStoreWent || c.cut == kAfterStoreWent) {
      ASSERT_TRUE(WriteFileBytes(ListPath() + L".new", list6.data(), list6.size()));
      if (c.cut == kAfterStoreWent) DeleteFileW(StorePath().c_str());
      list.listMoving = 1;
    } else {
      // The list took its place and the store went; the table was not yet emptied
      // (list moved), or was (inside and after Send).
      ASSERT_TRUE(WriteFileBytes(ListPath(), list6.data(), list6.size()));
      DeleteFileW(StorePath().c_str());
      if (c.cut == kAfterListMoved) {
        list.listMoving = 1;
      } else {
        list.entries.Clear();
        if (c.cut == kAfterSend) list.listSent = 1;
      }
    }
    DetachVirusList(list, Unload::kByCaller);
    EXPECT_EQ(c.expectedStore, StoreRows(FileExists(StorePath()) ? ReadFileBytes(StorePath()) : std::vector<uint8_t>()));
    EXPECT_FALSE(FileExists(ListPath() + L".new"));
    EXPECT_EQ(c.left == kList, FileExists(ListPath()));
    if (c.left == kList) {
      EXPECT_EQ(list6, ReadText(ListPath()));
    }
  }
}

// A store that cannot be read whole is not taken by the stored-counts command
// either: it stays for a later one. A folder of that name is harmless.
TEST_F(StoreTest, UnreadableStoreIsLeftAlone) {
  Attach();
  std::wstring folder = VirusFolder() + L"\\folder.exe.data";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  EXPECT_EQ(kStoreNotRead, LoadVirusStore(list_, folder, 0));
  EXPECT_EQ(kStoreDone, LoadVirusStore(list_, VirusFolder() + L"\\missing.exe.data", 0));
  EXPECT_TRUE(TableRows(list_).empty());
}

}  // namespace
}  // namespace virus_testing
