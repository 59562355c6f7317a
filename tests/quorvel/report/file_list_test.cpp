// The supplementary file list of this very process, changed through the exports and
// read back through the named mapping at the literal offsets of its entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvel.h"
#include "report_reader.h"

using testing_support::U32At;
using testing_support::WideAt;

namespace {

// One list entry as the reader sees it. The equality operator lets EXPECT_EQ compare whole lists.
struct Entry {
  uint32_t value1;
  uint32_t value2;
  std::wstring path;
  bool operator==(const Entry& o) const { return value1 == o.value1 && value2 == o.value2 && path == o.path; }
};

std::vector<Entry> List(const LiveReport& report) {
  std::vector<uint8_t> file = report.Bytes();
  std::vector<Entry> entries;
  // The offset and count are taken from the report's own head, as a reader would take them.
  const uint32_t list = U32At(file, report_offset::kFileListOffset);
  // The 10000 bound keeps the loop finite whatever count the bytes hold.
  for (uint32_t i = 0; i < U32At(file, report_offset::kFileCount) && i < 10000; ++i) {
    // Entries are kFileEntrySize (528) bytes apart: value1, then value2, then a path of up to 260
    // wide characters starting at +8.
    const size_t entry = list + i * kFileEntrySize;
    entries.push_back({U32At(file, entry), U32At(file, entry + 4), WideAt(file, entry + 8, 260)});
  }
  return entries;
}

TEST(FileList, EntriesAtTheirOffsets) {
  LiveReport report("");
  ASSERT_EQ(S_OK, report.initResult());
  EXPECT_EQ(S_OK, Quorvel_AddFile(L"C:\\logs\\a.txt", 1, 2));
  EXPECT_EQ(S_OK, Quorvel_AddFile(L"C:\\logs\\b.txt", 0xFFFFFFFF, 0));
  EXPECT_EQ(S_OK, Quorvel_AddFile(L"C:\\logs\\a.txt", 3, 4));  // no check for duplicates
  std::vector<uint8_t> file = report.Bytes();
  EXPECT_EQ(3u, U32At(file, report_offset::kFileCount));
  // With the default settings the first entry lies at 75136.
  EXPECT_EQ(1u, U32At(file, 75136));
  EXPECT_EQ(2u, U32At(file, 75140));
  EXPECT_EQ(L"C:\\logs\\a.txt", WideAt(file, 75144, 260));
  EXPECT_EQ(0xFFFFFFFFu, U32At(file, 75136 + 528));
  EXPECT_EQ(L"C:\\logs\\b.txt", WideAt(file, 75136 + 528 + 8, 260));
  // The third entry holds the repeated path with its own values.
  EXPECT_EQ(3u, U32At(file, 75136 + 2 * 528));
}

TEST(FileList, FullListDropsTheOldest) {
  LiveReport report("");
  ASSERT_EQ(S_OK, report.initResult());
  // Fifty-one adds, numbered 0 to 50, go into the default list. The last add drops entry 0, and
  // the rest move down in order.
  for (uint32_t i = 0; i <= 50; ++i) ASSERT_EQ(S_OK, Quorvel_AddFile((L"file" + std::to_wstring(i)).c_str(), i, 0));
  std::vector<Entry> list = List(report);
  ASSERT_EQ(50u, list.size());
  EXPECT_EQ((Entry{1, 0, L"file1"}), list.front());
  EXPECT_EQ((Entry{50, 0, L"file50"}), list.back());
}

TEST(FileList, RemovalIgnoresCaseAndTakesTheFirstMatchOnly) {
  LiveReport report("");
  ASSERT_EQ(S_OK, report.initResult());
  Quorvel_AddFile(L"c:\\data\\a.log", 1, 0);
  Quorvel_AddFile(L"C:\\Data\\B.log", 2, 0);
  Quorvel_AddFile(L"c:\\data\\a.log", 3, 0);
  Quorvel_AddFile(L"c:\\data\\c.log", 4, 0);
  // The call matches the first entry regardless of case. The later entry with the same path stays,
  // and the entries after the removed one move down in order.
  EXPECT_EQ(S_OK, Quorvel_RemoveFile(L"C:\\DATA\\A.LOG"));
  EXPECT_EQ((std::vector<Entry>{{2, 0, L"C:\\Data\\B.log"}, {3, 0, L"c:\\data\\a.log"}, {4, 0, L"c:\\data\\c.log"}}),
            List(report));
  EXPECT_EQ(S_FALSE, Quorvel_RemoveFile(L"c:\\data\\x.log"));
  // A prefix of a stored path is not a match.
  EXPECT_EQ(S_FALSE, Quorvel_RemoveFile(L"c:\\data\\a.lo"));
  EXPECT_EQ(3u, List(report).size());
  EXPECT_EQ(S_OK, Quorvel_RemoveFile(L"c:\\data\\c.log"));
  // Case is ignored here too, which matches the mixed-case B entry.
  EXPECT_EQ(S_OK, Quorvel_RemoveFile(L"c:\\data\\b.LOG"));
  EXPECT_EQ((std::vector<Entry>{{3, 0, L"c:\\data\\a.log"}}), List(report));
  // Freed entries are zero again.
  std::vector<uint8_t> file = report.Bytes();
  // Checks from the second slot to the end of the fourth, which covers every slot the removals
  // emptied.
  EXPECT_TRUE(AllZero(file, 75136 + 528, 75136 + 4 * 528));
}

TEST(FileList, LongPathIsStoredCutAndRemovedByTheSameArgument) {
  LiveReport report("");
  ASSERT_EQ(S_OK, report.initResult());
  std::wstring path = L"C:\\" + std::wstring(297, L'p');
  // The path is 300 characters, more than the 260 an entry holds.
  ASSERT_EQ(300u, path.size());
  EXPECT_EQ(S_OK, Quorvel_AddFile(path.c_str(), 7, 8));
  std::vector<Entry> list = List(report);
  ASSERT_EQ(1u, list.size());
  // 259 characters are kept, leaving room for the terminating zero.
  EXPECT_EQ(path.substr(0, 259), list[0].path);
  // The full 300-character argument still finds the cut entry, so the argument is cut the same way
  // before comparing.
  EXPECT_EQ(S_OK, Quorvel_RemoveFile(path.c_str()));
  EXPECT_TRUE(List(report).empty());
}

TEST(FileList, ListWithoutRoomKeepsNothing) {
  // A size of 0 gives a list with no room for any entry.
  LiveReport report("<supplementfileSize>0</supplementfileSize>");
  ASSERT_EQ(S_OK, report.initResult());
  EXPECT_EQ(S_FALSE, Quorvel_AddFile(L"C:\\a.txt", 1, 2));
  EXPECT_EQ(S_FALSE, Quorvel_RemoveFile(L"C:\\a.txt"));
  std::vector<uint8_t> file = report.Bytes();
  // The file then ends exactly where the first entry would begin.
  EXPECT_EQ(75136u, file.size());
  EXPECT_EQ(0u, U32At(file, report_offset::kFileCount));
}

TEST(FileList, NullPathsAndCallsBeforeInitialization) {
  // Before initialization both calls answer 0x80040007, the value the shutdown race test calls
  // kBlank.
  EXPECT_EQ(static_cast<HRESULT>(0x80040007), Quorvel_AddFile(L"C:\\a.txt", 1, 2));
  EXPECT_EQ(static_cast<HRESULT>(0x80040007), Quorvel_RemoveFile(L"C:\\a.txt"));
  Quorvel_Shutdown();
  LiveReport report("");
  ASSERT_EQ(S_OK, report.initResult());
  // After initialization null paths are refused and leave the list empty.
  EXPECT_EQ(E_INVALIDARG, Quorvel_AddFile(nullptr, 1, 2));
  EXPECT_EQ(E_INVALIDARG, Quorvel_RemoveFile(nullptr));
  EXPECT_TRUE(List(report).empty());
}

}  // namespace
