// A real full disk under the collector: its data folder (files and the SQLite
// database) lives on a small tmpfs that the test fills. Needs root to mount; skips
// with the reason otherwise.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "running_collector.h"
#include "test_support.h"

namespace collector::test {
namespace {
namespace fs = std::filesystem;

// A tmpfs of `megabytes` mounted on a fresh folder, unmounted at scope end.
class SmallDisk {
 public:
  explicit SmallDisk(int megabytes) {
    path_ = base_.path() + "/disk";
    fs::create_directory(path_);
    std::string options = "size=" + std::to_string(megabytes) + "m";
    if (::geteuid() != 0) {
      why_ = "mounting a small disk needs root";
    } else if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      why_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    } else {
      mounted_ = true;
    }
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::string& path() const { return path_; }

  // Writes a filler file until the disk refuses more; returns the bytes written.
  size_t Fill() {
    std::FILE* file = std::fopen((path_ + "/filler").c_str(), "wb");
    if (!file) return 0;
    std::string block(4096, 'x');
    size_t total = 0;
    while (std::fwrite(block.data(), 1, block.size(), file) == block.size()) total += block.size();
    std::fclose(file);
    return total;
  }
  void Free() { fs::remove(path_ + "/filler"); }

 private:
  TempDir base_;
  std::string path_;
  std::string why_;
  bool mounted_ = false;
};

// Every file under the data folder's report areas, so a test sees what a failed
// upload left behind.
size_t FilesUnder(const std::string& dir) {
  size_t count = 0;
  std::error_code ec;
  if (!fs::exists(dir, ec)) return 0;
  for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec)) ++count;
  return count;
}

TEST(DiskFull, UploadsAre503WithNothingHalfWrittenAndStoredAgainOnceThereIsRoom) {
  SmallDisk disk(8);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  std::string data = disk.path() + "/data";
  fs::create_directory(data);
  RunningCollector collector(TestSettings(data, ""));
  auto client = collector.Client();

  int status = 0;
  std::string first = PostJson(client, "/api/minidump", CrashUpload("before-full"), status)["id"];
  ASSERT_EQ(status, 200);
  collector.WaitProcessed(first);
  size_t stored_files = FilesUnder(data + "/reports");
  size_t incoming_files = FilesUnder(data + "/incoming");

  ASSERT_GT(disk.Fill(), 0u);
  for (const char* guid : {"while-full-1", "while-full-2"}) {
    nlohmann::json answer = PostJson(client, "/api/minidump", CrashUpload(guid), status);
    EXPECT_EQ(status, 503) << answer.dump();
    EXPECT_TRUE(answer["error"].is_string()) << answer.dump();
  }
  EXPECT_EQ(FilesUnder(data + "/reports"), stored_files) << "a refused upload left files behind";
  EXPECT_EQ(FilesUnder(data + "/incoming"), incoming_files) << "a refused upload left files behind";
  // What was stored before the disk filled stays readable.
  auto before = client.Get("/api/reports/" + first);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->status, 200);

  disk.Free();
  std::string again = PostJson(client, "/api/minidump", CrashUpload("while-full-1"), status)["id"];
  EXPECT_EQ(status, 200) << "the resend after the disk has room is stored";
  EXPECT_NE(again, first);
  EXPECT_EQ(collector.WaitProcessed(again)["state"], "done");
  EXPECT_EQ(collector.storage().CountReports(), 2);
}

}  // namespace
}  // namespace collector::test
