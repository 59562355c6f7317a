// Retention over a real report folder: pending and rejected reports and the report
// files of ended processes, oldest first, by age, count and size; what runs and
// what is being written stays.
#include "retention.h"

#include <gtest/gtest.h>

#include "delivery_files.h"
#include "pending_entry.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// One hour in the ticks that NowValue and the entry names count.
constexpr unsigned long long kHour = 3600 * delivery::kTicksPerSecond;

// An entry folder whose name says it was made `hoursAgo` hours ago.
std::wstring Entry(const std::wstring& folder, double hoursAgo, const wchar_t* tag, size_t bytes) {
  // Sixteen hex digits and a dash take 17 characters plus the terminator, and a zero-padded hex
  // stamp makes names sort in time order; an entry 3 hours old is stamped NowValue() minus 3 *
  // kHour.
  wchar_t stamp[24];
  _snwprintf_s(stamp, 24, _TRUNCATE, L"%016I64x-",
               delivery::NowValue() - static_cast<unsigned long long>(hoursAgo * kHour));
  std::wstring name = stamp + std::wstring(tag);
  delivery::CreateFolderChain(folder + L"\\" + name);
  delivery::WriteWholeFile(folder + L"\\" + name + L"\\dump.dmp", std::string(bytes, 'd'));
  return name;
}

void WriteAged(const std::wstring& path, size_t bytes, double hoursAgo) {
  delivery::WriteWholeFile(path, std::string(bytes, 'r'));
  // Sets the last-write time back by hoursAgo hours, so the file appears that old.
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ULARGE_INTEGER value;
  value.QuadPart = delivery::NowValue() - static_cast<unsigned long long>(hoursAgo * kHour);
  FILETIME time = {value.LowPart, value.HighPart};
  SetFileTime(file, nullptr, nullptr, &time);
  CloseHandle(file);
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

const wchar_t kEnded[] = L"MarluneApp268435440";  // no process has this id

class Retention : public ::testing::Test {
 protected:
  std::wstring Pending() const { return delivery::PendingFolder(dir_.path()); }
  std::wstring Rejected() const { return delivery::RejectedFolder(dir_.path()); }
  // The report stem of this test's own process, which is running while retention looks.
  std::wstring Running() const { return L"MarluneApp" + std::to_wstring(GetCurrentProcessId()); }
  std::string Log() const {
    std::string text;
    delivery::ReadWholeFile(dir_ / L"client.log", &text);
    return text;
  }
  TempDir dir_;
  // The log writes into the temp folder, where Log() reads it back to check the reasons given for
  // each removal.
  delivery::ClientLog log_{dir_ / L"client.log"};
};

TEST_F(Retention, OldestGoFirstByAgeThenCount) {
  std::wstring old = Entry(Pending(), 24 * 40, L"old", 10);
  std::wstring older = Entry(Pending(), 3, L"b", 10);
  std::wstring rejected = Entry(Rejected(), 2, L"c", 10);
  WriteAged(dir_ / (std::wstring(kEnded) + L".qvrp"), 100, 2.5);
  WriteAged(dir_ / (std::wstring(kEnded) + L".txt"), 100, 2.5);
  WriteAged(dir_ / (Running() + L".qvrp"), 100, 24 * 400);
  delivery::CreateFolderChain(Pending() + L"\\~" + old);  // being written now

  // The limits are read as count, megabytes and days. old, at 40 days, goes by age. Of older (3
  // h), the ended pair (2.5 h) and rejected (2 h), one is too many, so the oldest, older, goes.
  // The running process's file and the tilde entry are left alone.
  auto removed = delivery::ApplyRetention(dir_.path(), {2, 100, 30}, log_);
  ASSERT_EQ(2u, removed.size()) << Log();
  EXPECT_FALSE(Exists(Pending() + L"\\" + old));
  EXPECT_FALSE(Exists(Pending() + L"\\" + older));
  EXPECT_TRUE(Exists(Rejected() + L"\\" + rejected));
  EXPECT_TRUE(Exists(dir_ / (std::wstring(kEnded) + L".qvrp")));
  EXPECT_TRUE(Exists(dir_ / (Running() + L".qvrp"))) << "its process runs";
  EXPECT_TRUE(Exists(Pending() + L"\\~" + old)) << "not yet whole";
  std::string log = Log();
  EXPECT_NE(std::string::npos, log.find("retention removed pending\\" + Narrow(old))) << log;
  EXPECT_NE(std::string::npos, log.find("older than the day limit")) << log;
  EXPECT_NE(std::string::npos, log.find("more reports than the limit")) << log;

  // One report fewer allowed: the ended process's files go, as one report.
  removed = delivery::ApplyRetention(dir_.path(), {1, 100, 30}, log_);
  // At a limit of 1, the ended pair at 2.5 hours is older than the rejected entry at 2 hours, so
  // it goes, its .qvrp and .txt counting as one removal.
  ASSERT_EQ(1u, removed.size()) << Log();
  EXPECT_FALSE(Exists(dir_ / (std::wstring(kEnded) + L".qvrp")));
  EXPECT_FALSE(Exists(dir_ / (std::wstring(kEnded) + L".txt")));
  EXPECT_TRUE(Exists(Rejected() + L"\\" + rejected));
}

TEST_F(Retention, SizeLimitRemovesOldestUntilItFits) {
  // 700 + 700 + 100 KB exceed one megabyte; removing the oldest, first, leaves 800 KB, which fits,
  // so only one goes and the count limit of 50 plays no part.
  std::wstring first = Entry(Pending(), 3, L"a", 700 * 1024);
  std::wstring second = Entry(Pending(), 2, L"b", 700 * 1024);
  std::wstring third = Entry(Rejected(), 1, L"c", 100 * 1024);
  auto removed = delivery::ApplyRetention(dir_.path(), {50, 1, 30}, log_);
  ASSERT_EQ(1u, removed.size()) << Log();
  EXPECT_FALSE(Exists(Pending() + L"\\" + first));
  EXPECT_TRUE(Exists(Pending() + L"\\" + second));
  EXPECT_TRUE(Exists(Rejected() + L"\\" + third));
  EXPECT_NE(std::string::npos, Log().find("more megabytes than the limit")) << Log();
}

}  // namespace
