// The virus-list file and the flush that writes it. These tests read and write the
// client identifier in the registry, so they never run beside another such test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "virus/virus_list_file.h"
#include "virus/virus_queue.h"
#include "virus/virus_send.h"
#include "virus/virus_worker.h"
#include "virus_fixture.h"
#include "wait_until.h"

namespace virus_testing {
namespace {

using testing_support::FileExists;
using testing_support::ReadFileBytes;
using testing_support::WaitUntil;

const wchar_t kIdentifier[] = L"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";

void SetIdentifier(const wchar_t* value) {
  HKEY key;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Holvane", 0, nullptr, 0, KEY_WRITE, nullptr,
                                           &key, nullptr));
  RegSetValueExW(key, L"reportcid", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                 static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

class ListFileTest : public AttachedVirusListTest {
 protected:
  void SetUp() override {
    AttachedVirusListTest::SetUp();
    SetIdentifier(kIdentifier);
  }
  void Count(const wchar_t* name, const wchar_t* md5, int times) {
    for (int i = 0; i < times; ++i) QueueVirusRecord(list_, MakeVirusRecord(name, L"p", md5));
    list_.queue.RunPass(2000);
  }
};

TEST_F(ListFileTest, LinesFollowTheTemplatesInTableOrder) {
  Count(L"A", nullptr, 3);
  Count(L"B", L"d", 1);
  Count(L"x&y", nullptr, 1);
  EXPECT_EQ(0, WriteVirusList(list_));
  EXPECT_EQ(
      "<virlist cid=\"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9\">\r\n"
      "<vir name=\"A\" md5=\"\" num=\"3\"/>\r\n"
      "<vir name=\"B\" md5=\"d\" num=\"1\"/>\r\n"
      "<vir name=\"x&amp;y\" md5=\"\" num=\"1\"/>\r\n"
      "</virlist>\r\n",
      ReadText(ListPath()));
  EXPECT_TRUE(TableRows(list_).empty());
}

TEST_F(ListFileTest, EmptyTableWritesNoFile) {
  EXPECT_EQ(1, WriteVirusList(list_));
  EXPECT_FALSE(FileExists(ListPath()));
}

TEST_F(ListFileTest, ListThatCannotBeCreatedLeavesTheTable) {
  Count(L"A", nullptr, 2);
  list_.listPath = install_.path() + L"\\missing\\scanner.exe.xml";
  EXPECT_EQ(1, WriteVirusList(list_));
  EXPECT_EQ((std::vector<Row>{{"A", "", 2}}), TableRows(list_));
}

// A name that fills its 64 bytes (read from some store file) is written whole.
TEST_F(ListFileTest, UnterminatedStoredNameIsWrittenToItsFieldEnd) {
  VirusEntry full = {};
  std::memset(full.name, 'n', sizeof(full.name));
  full.num = 1;
  list_.entries.Append(full);
  EXPECT_EQ(0, WriteVirusList(list_));
  EXPECT_NE(std::string::npos, ReadText(ListPath()).find("<vir name=\"" + std::string(64, 'n') + "\" md5=\"\" num=\"1\"/>"));
}

void WriteList(const std::wstring& path, const std::string& text) {
  ASSERT_TRUE(testing_support::WriteFileBytes(path, text.data(), text.size()));
}

std::string Line(const std::string& name, const std::string& md5, int num) {
  return "<vir name=\"" + name + "\" md5=\"" + md5 + "\" num=\"" + std::to_string(num) + "\"/>\r\n";
}

const std::string kOpening = "<virlist cid=\"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9\">\r\n";
const std::string kClosing = "</virlist>\r\n";

// A list file already there is one no upload took: its counts come first in the new
// list and the table's are added in; what cannot be read as an entry is left out.
TEST_F(ListFileTest, FlushAddsTheTableToAnUnsentList) {
  struct Case {
    const char* name;
    std::string old;
    std::string expectedBody;
  } cases[] = {
      {"earlier flush", kOpening + Line("B", "", 2) + Line("A", "", 4) + kClosing,
       Line("B", "", 2) + Line("A", "", 5) + Line("C", "d", 1)},
      {"cut short, garbage lines, LF only",
       kOpening + "junk\r\n<vir name=\"B\" md5=\"\" num=\"x\"/>\r\n" + Line("B", "", 2) +
           "<vir name=\"Q\" md5=\"\" num=\"99999999999\"/>\n<vir name=\"E\" md5=\"\" num=\"-2\"/>\n<vir name=\"A\" md",
       Line("B", "", 2) + Line("E", "", -2) + Line("A", "", 1) + Line("C", "d", 1)},
      {"empty", "", Line("A", "", 1) + Line("C", "d", 1)},
      {"binary", std::string("\0\xff<vir name=\"\0", 16) + std::string(9000, 'x'), Line("A", "", 1) + Line("C", "d", 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteList(ListPath(), c.old);
    Count(L"A", nullptr, 1);
    Count(L"C", L"d", 1);
    EXPECT_EQ(0, WriteVirusList(list_));
    EXPECT_EQ(kOpening + c.expectedBody + kClosing, ReadText(ListPath()));
    EXPECT_TRUE(TableRows(list_).empty());
    EXPECT_FALSE(FileExists(ListPath() + L".new"));
  }
  // An unsent list alone is still a list to write (and to send).
  WriteList(ListPath(), kOpening + Line("B", "", 2) + kClosing);
  EXPECT_EQ(0, WriteVirusList(list_));
  EXPECT_EQ(kOpening + Line("B", "", 2) + kClosing, ReadText(ListPath()));
}

// The list cannot be replaced (a folder of its name, a full disk, a write cut
// short): the table and any old list stay as they were, and no half list is left.
TEST_F(ListFileTest, ListThatCannotBeWrittenLeavesTableAndOldList) {
  const std::string old = kOpening + Line("B", "", 2) + kClosing;
  struct Case {
    const char* name;
    bool folder;
    bool failWrites;
    bool halfFirst;
  } cases[] = {{"folder", true, false, false}, {"disk full", false, true, false}, {"cut short", false, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.folder) {
      ASSERT_TRUE(CreateDirectoryW(ListPath().c_str(), nullptr));
    } else {
      WriteList(ListPath(), old);
    }
    Count(L"A", nullptr, 2);
    {
      std::unique_ptr<FailingWrites> diskFull(c.failWrites ? new FailingWrites(c.halfFirst) : nullptr);
      EXPECT_EQ(1, WriteVirusList(list_));
    }
    EXPECT_EQ((std::vector<Row>{{"A", "", 2}}), TableRows(list_));
    if (c.folder) {
      EXPECT_TRUE(GetFileAttributesW(ListPath().c_str()) & FILE_ATTRIBUTE_DIRECTORY);
      RemoveDirectoryW(ListPath().c_str());
    } else {
      EXPECT_EQ(old, ReadText(ListPath()));
    }
    EXPECT_FALSE(FileExists(ListPath() + L".new"));
    EXPECT_EQ(0, WriteVirusList(list_));  // the next flush writes what was kept
    EXPECT_NE(std::string::npos, ReadText(ListPath()).find(Line("A", "", 2)));
    DeleteFileW(ListPath().c_str());
  }
}

// Rows read from a damaged store (or cut mid-entity at intake) come out as
// well-formed attribute values; escaped text passes unchanged, and a second flush
// reads the list back without losing a count.
TEST_F(ListFileTest, DamagedNamesAreWrittenEscapedOrDropped) {
  struct Case {
    std::string field;
    std::string written;
  } cases[] = {
      {"a\"b", "a&quot;b"},
      {"<x>", "&lt;x&gt;"},
      {"R&D", "R&amp;D"},
      {"x&amp;y&#65;&#x41;&lt;", "x&amp;y&#65;&#x41;&lt;"},
      {"cut&am", "cut&amp;am"},
      {"&#1;&#xD800;&#;&#x;", "&amp;#1;&amp;#xD800;&amp;#;&amp;#x;"},
      {"a\x01" "b\r\nc\td", "abcd"},
      {std::string(64, '&'), ""},  // no terminator: all 64 bytes, each escaped
  };
  cases[7].written.clear();
  for (int i = 0; i < 64; ++i) cases[7].written += "&amp;";
  std::string expected;
  for (const Case& c : cases) {
    VirusEntry entry = {};
    std::memcpy(entry.name, c.field.data(), c.field.size());
    std::memcpy(entry.md5, c.field.data(), c.field.size() < 64 ? c.field.size() : 64);
    entry.num = 1;
    list_.entries.Append(entry);
    expected += Line(c.written, c.written, 1);
  }
  EXPECT_EQ(0, WriteVirusList(list_));
  EXPECT_EQ(kOpening + expected + kClosing, ReadText(ListPath()));

  Count(L"Z", nullptr, 1);
  EXPECT_EQ(0, WriteVirusList(list_));
  std::string text = ReadText(ListPath());
  int total = 0;
  for (size_t at = text.find(" num=\""); at != std::string::npos; at = text.find(" num=\"", at + 1)) {
    total += std::atoi(text.c_str() + at + 6);
  }
  EXPECT_EQ(9, total) << text;
}

// The store's counts move into the list with the table: the store file goes in the
// same step, unless it is no longer the file the table was read from.
TEST_F(ListFileTest, FlushDeletesTheStoreItsTableStoodFor) {
  std::vector<uint8_t> store = StoreRecord("S", "", 4);
  for (bool rewritten : {false, true}) {
    SCOPED_TRACE(rewritten ? "rewritten since the load" : "as loaded");
    DeleteFileW(ListPath().c_str());
    testing_support::WriteFileBytes(StorePath(), store.data(), store.size());
    CVirusList list;
    AttachVirusList(list, VirusFolder(), L"\\scanner.exe");
    Sleep(20);
    if (rewritten) testing_support::WriteFileBytes(StorePath(), store.data(), store.size());
    EXPECT_EQ(rewritten ? 1 : 0, WriteVirusList(list));  // given up, the table holds nothing
    EXPECT_EQ(rewritten, FileExists(StorePath()));
    EXPECT_EQ(rewritten ? "" : kOpening + Line("S", "", 4) + kClosing, ReadText(ListPath()));
    DetachVirusList(list, Unload::kByCaller);
  }
}

TEST_F(ListFileTest, FlushWithoutUploadWritesTheListAndKeepsTheStore) {
  std::vector<uint8_t> store = StoreRecord("Old", "", 4);
  testing_support::WriteFileBytes(StorePath(), store.data(), store.size());
  Count(L"A", nullptr, 1);
  Count(L"B", nullptr, 1);
  Count(L"C", nullptr, 1);
  EXPECT_EQ(1, DealWithVirusList(list_, 0));
  ASSERT_TRUE(WaitUntil([&] { return FileExists(ListPath()) && TableRows(list_).empty(); }, 5000,
                        "the list file and an empty table"));
  std::string text;
  ASSERT_TRUE(WaitUntil([&] { return (text = ReadText(ListPath())).find("</virlist>") != std::string::npos; }, 5000,
                        "the list's closing </virlist>"));
  EXPECT_NE(std::string::npos, text.find("name=\"A\" md5=\"\" num=\"1\"/>\r\n<vir name=\"B\" md5=\"\" num=\"1\"/>\r\n<vir name=\"C\""));
  EXPECT_EQ(store, ReadFileBytes(StorePath()));
}

// The flush follows a pass over everything queued before it was asked for.
TEST_F(ListFileTest, FlushCountsEverythingQueuedBeforeWritingTheList) {
  list_.queue.waitMs = 60000;
  for (const wchar_t* name : {L"A", L"B", L"A"}) QueueVirusRecord(list_, MakeVirusRecord(name, L"p", nullptr));
  DealWithVirusList(list_, 0);
  std::string text;
  ASSERT_TRUE(WaitUntil([&] { return (text = ReadText(ListPath())).find("</virlist>") != std::string::npos; }, 5000,
                        "the list's closing </virlist>"));
  EXPECT_NE(std::string::npos, text.find("<vir name=\"A\" md5=\"\" num=\"2\"/>\r\n<vir name=\"B\" md5=\"\" num=\"1\"/>\r\n"))
      << text;
  EXPECT_TRUE(TableRows(list_).empty());
}

// With the heap full, the command must not delete a store whose counts it could not
// take in; what the table already held is still sent.
TEST_F(ListFileTest, StoredCountsCommandKeepsAStoreItHadNoRoomFor) {
  SetEnvironmentVariableW(L"VRELINSTALL_FOLDER", (install_.path() + L"\\").c_str());
  std::wstring outbox = install_ / L"Outbox";
  SetEnvironmentVariableW(L"UPLOAD_OUTBOX", outbox.c_str());
  Count(L"A", nullptr, 2);
  std::vector<std::vector<uint8_t>> records;  // more rows than the table has spare room
  for (int i = 0; i < 20; ++i) records.push_back(StoreRecord("V" + std::to_string(i), "", 1));
  std::vector<uint8_t> other = Concat(records);
  testing_support::WriteFileBytes(VirusFolder() + L"\\other.exe.data", other.data(), other.size());
  {
    FailingGrowth noMemory;
    EXPECT_EQ(1, SendStoredVirusStores(list_, VirusFolder() + L"\\"));
  }
  EXPECT_EQ(other, ReadFileBytes(VirusFolder() + L"\\other.exe.data"));
  EXPECT_TRUE(TableRows(list_).empty());
  EXPECT_FALSE(FileExists(ListPath()));
  std::string sent = ReadText(outbox + L"\\report-00001\\attachment\\scanner.exe.xml");
  EXPECT_NE(std::string::npos, sent.find("<vir name=\"A\" md5=\"\" num=\"2\"/>\r\n</virlist>")) << sent;
}

}  // namespace
}  // namespace virus_testing
