/*
 * Checks the helpers that store an upload's files under a data folder. File names are cut down to
 * one plain element. A stored folder lands under a shard named by the first two characters of its
 * id. A failed store leaves nothing in incoming, and only incoming folders older than a given age
 * are swept.
 */
#include "durable_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace collector {
namespace {

namespace fs = std::filesystem;

// Directory parts are dropped for either separator. A leading dot and characters such as space,
// semicolon and bar become underscores. An empty last element falls back to "file".
TEST(SafeFileName, KeepsOnlyThePlainLastElement) {
  struct Case {
    const char *given, *kept;
  } cases[] = {
      {"MarluneApp312.dmp", "MarluneApp312.dmp"},
      {"../../etc/passwd", "passwd"},
      {"C:\\Users\\me\\..\\import.log", "import.log"},
      {"..", "_."},
      {".hidden", "_hidden"},
      {"a b;c|d", "a_b_c_d"},
      {"dir/", "file"},
      {"", "file"},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeFileName(c.given), c.kept) << c.given;
}

TEST(StoreFolder, WritesEveryFileAndLeavesNoIncomingFolder) {
  test::TempDir dir;
  std::string a = "first", b(100000, 'x');
  std::string error;
  ASSERT_TRUE(StoreFolder(dir.path(), "reports", "abcdef", {{"00-a.txt", &a}, {"01-b.bin", &b}}, error)) << error;
  std::string stored = StoredFolderPath(dir.path(), "reports", "abcdef");
  // The id's first two characters, ab for abcdef, name the shard folder that sits between the
  // collection and the id.
  EXPECT_EQ(stored, dir.path() + "/reports/ab/abcdef");
  EXPECT_EQ(test::ReadFile(stored + "/00-a.txt"), a);
  EXPECT_EQ(test::ReadFile(stored + "/01-b.bin"), b);
  // is_empty needs incoming to exist, so this passes only if the store used that folder and left
  // nothing in it.
  EXPECT_TRUE(fs::is_empty(dir.path() + "/incoming"));
}

TEST(StoreFolder, FailureLeavesNothingBehind) {
  test::TempDir dir;
  // A file where the report folder's parent belongs: the rename cannot succeed.
  fs::create_directories(dir.path() + "/reports");
  test::WriteFile(dir.path() + "/reports/ab", "in the way");
  std::string content = "dump", error;
  EXPECT_FALSE(StoreFolder(dir.path(), "reports", "abcdef", {{"00-x.dmp", &content}}, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(dir.path() + "/incoming/abcdef"));
}

TEST(RemoveStaleIncoming, RemovesOnlyOldHalfWrittenUploads) {
  test::TempDir dir;
  fs::create_directories(dir.path() + "/incoming/old");
  fs::create_directories(dir.path() + "/incoming/new");
  test::WriteFile(dir.path() + "/incoming/old/00-a.dmp", "half");
  // Only the old folder is backdated, by two hours against a one-hour limit, so it is the only one
  // past the age.
  fs::last_write_time(dir.path() + "/incoming/old", fs::file_time_type::clock::now() - std::chrono::hours(2));
  RemoveStaleIncoming(dir.path(), std::chrono::hours(1));
  EXPECT_FALSE(fs::exists(dir.path() + "/incoming/old"));
  EXPECT_TRUE(fs::exists(dir.path() + "/incoming/new"));
}

}  // namespace
}  // namespace collector
