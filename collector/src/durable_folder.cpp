/*
 * Stores a report's files so a reader sees either the whole folder or nothing. Files are written
 * and fsynced into a staging folder under incoming, and that folder is itself synced. It is then
 * renamed into a two-character shard under the area, and the shard's parent is synced so the
 * rename survives power loss. Any failure removes what was staged. RemoveStaleIncoming clears
 * staging folders left by interrupted writes, and SafeFileName produces the names the files are
 * kept under.
 */
#include "durable_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace collector {
namespace fs = std::filesystem;
namespace {

// Opens the path only to fsync it. For a directory this makes its entries, such as new files or a
// completed rename, durable. Returns false if either the open or the fsync fails.
bool SyncPath(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool WriteSynced(const std::string& path, const std::string& content) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
  if (fd < 0) return false;
  const char* data = content.data();
  size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so ENOSPC is reported in its place. errno is
      // restored after close so the caller's strerror describes the write rather than the close.
      int saved = errno ? errno : ENOSPC;
      ::close(fd);
      errno = saved;
      return false;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    return false;
  }
  return ::close(fd) == 0;
}

}  // namespace

std::string StoredFolderPath(const std::string& root, const std::string& area, const std::string& id) {
  // Shards by the first two characters of the id. For example, id "3fa9..." in area "reports" goes
  // to root/reports/3f/3fa9...
  return root + "/" + area + "/" + id.substr(0, 2) + "/" + id;
}

bool StoreFolder(const std::string& root, const std::string& area, const std::string& id,
                 const std::vector<FileToStore>& files, std::string& error) {
  std::error_code ec;
  std::string incoming = root + "/incoming/" + id;
  std::string target = StoredFolderPath(root, area, id);
  std::string parent = fs::path(target).parent_path().string();
  // The shard folder must exist before the rename, because rename does not create directories.
  fs::create_directories(incoming, ec);
  if (!ec) fs::create_directories(parent, ec);
  if (ec) {
    error = ec.message();
    fs::remove_all(incoming, ec);
    return false;
  }
  for (const auto& file : files) {
    if (!WriteSynced(incoming + "/" + file.name, *file.content)) {
      error = std::strerror(errno);
      fs::remove_all(incoming, ec);
      return false;
    }
  }
  // The order matters. The staged entries are synced before the rename so the moved folder is
  // complete, and the parent is synced after it so the new name persists.
  if (!SyncPath(incoming, O_RDONLY | O_DIRECTORY) || ::rename(incoming.c_str(), target.c_str()) != 0 ||
      !SyncPath(parent, O_RDONLY | O_DIRECTORY)) {
    error = std::strerror(errno);
    fs::remove_all(incoming, ec);
    // Covers the case where the rename succeeded and only the final directory sync failed.
    fs::remove_all(target, ec);
    return false;
  }
  return true;
}

void RemoveStoredFolder(const std::string& root, const std::string& area, const std::string& id) {
  std::error_code ec;
  fs::remove_all(StoredFolderPath(root, area, id), ec);
}

void RemoveStaleIncoming(const std::string& root, std::chrono::seconds max_age) {
  std::error_code ec;
  auto now = fs::file_time_type::clock::now();
  for (const auto& entry : fs::directory_iterator(root + "/incoming", ec)) {
    auto written = fs::last_write_time(entry.path(), ec);
    // Age is measured from the entry's last write time. An entry whose time cannot be read is left
    // in place.
    if (!ec && now - written > max_age) fs::remove_all(entry.path(), ec);
  }
}

std::string SafeFileName(const std::string& name) {
  std::string base = name;
  auto slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base = base.substr(slash + 1);
  std::string out;
  for (char c : base) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                 c == '_' || c == '-';
    out += plain ? c : '_';
  }
  while (!out.empty() && out[0] == '.') out[0] = '_';
  // Long names keep their last 100 characters, which keeps the extension.
  if (out.size() > 100) out = out.substr(out.size() - 100);
  return out.empty() ? "file" : out;
}

}  // namespace collector
