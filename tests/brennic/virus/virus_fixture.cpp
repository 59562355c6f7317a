/*
 * Builds and reads the 132-byte store records the tests compare. StoreRecord lays out a name,
 * digest and count at fixed offsets, and StoreRows parses file bytes at those same offsets.
 * TableRows copies a live table into the same Row form under its queue mutex, so file and table
 * can be compared directly. FailingGrowth and FailingWrites swap the global growth and write hooks
 * for failing ones while they live, and put the saved hook back on destruction.
 */
#include "virus_fixture.h"

#include <cstring>

namespace virus_testing {

std::vector<uint8_t> StoreRecord(const std::string& name, const std::string& md5, int32_t num) {
  std::vector<uint8_t> record(132, 0);
  // Name and md5 are cut at 64 bytes, leaving no terminator; shorter ones keep the vector's zero
  // padding.
  std::memcpy(&record[0], name.data(), name.size() < 64 ? name.size() : 64);
  std::memcpy(&record[64], md5.data(), md5.size() < 64 ? md5.size() : 64);
  uint32_t value = static_cast<uint32_t>(num);
  // The count is stored little-endian, so num -3 gives the bytes FD FF FF FF.
  for (int i = 0; i < 4; ++i) record[128 + i] = static_cast<uint8_t>(value >> (8 * i));
  return record;
}

std::vector<uint8_t> Concat(const std::vector<std::vector<uint8_t>>& parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

void PrintTo(const Row& row, std::ostream* out) { *out << "(" << row.name << ", " << row.md5 << ", " << row.num << ")"; }

namespace {

// Stops at the first zero or at 64 bytes, so an unterminated 64-byte field still yields 64
// characters.
std::string FieldAt(const uint8_t* field) {
  size_t n = 0;
  while (n < 64 && field[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(field), n);
}

}  // namespace

std::vector<Row> StoreRows(const std::vector<uint8_t>& bytes) {
  std::vector<Row> rows;
  // A trailing partial record is skipped: 401 bytes give three rows.
  for (size_t at = 0; at + 132 <= bytes.size(); at += 132) {
    rows.push_back({FieldAt(&bytes[at]), FieldAt(&bytes[at + 64]),
                    static_cast<int32_t>(testing_support::U32At(bytes, at + 128))});
  }
  return rows;
}

std::vector<Row> TableRows(CVirusList& list) {
  std::vector<Row> rows;
  // A timeout or an abandoned wait returns no rows and leaves the mutex alone.
  if (WaitForSingleObject(list.queueMutex, 5000) != WAIT_OBJECT_0) return rows;
  for (size_t i = 0; i < list.entries.size(); ++i) {
    const VirusEntry& entry = list.entries[i];
    rows.push_back({FieldAt(reinterpret_cast<const uint8_t*>(entry.name)),
                    FieldAt(reinterpret_cast<const uint8_t*>(entry.md5)), entry.num});
  }
  ReleaseMutex(list.queueMutex);
  return rows;
}

std::string ReadText(const std::wstring& path) {
  std::vector<uint8_t> bytes = testing_support::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

namespace {
void* NoMemory(void*, size_t) { return nullptr; }
}  // namespace

namespace {
bool g_halfWritten = false;
BOOL WINAPI DiskFull(HANDLE file, LPCVOID data, DWORD bytes, LPDWORD written, LPOVERLAPPED overlapped) {
  // The first write of more than one byte puts half its bytes on disk and returns that call's
  // result. Every later call fails with ERROR_DISK_FULL and zero written.
  if (!g_halfWritten && bytes > 1) {
    g_halfWritten = true;
    return WriteFile(file, data, bytes / 2, written, overlapped);
  }
  *written = 0;
  SetLastError(ERROR_DISK_FULL);
  return FALSE;
}
}  // namespace

FailingWrites::FailingWrites(bool halfFirst) : saved_(g_writeFile) {
  // With halfFirst false, the half write counts as already done, so writes fail from the first
  // call.
  g_halfWritten = !halfFirst;
  g_writeFile = &DiskFull;
}
FailingWrites::~FailingWrites() { g_writeFile = saved_; }

FailingGrowth::FailingGrowth() : saved_(g_recordArrayRealloc) { g_recordArrayRealloc = &NoMemory; }
FailingGrowth::~FailingGrowth() { g_recordArrayRealloc = saved_; }

// The product's installer makes "Data"; the library makes only the last level.
void VirusListTest::SetUp() { CreateDirectoryW((install_.path() + L"\\Data").c_str(), nullptr); }

void VirusListTest::Attach() {
  AttachVirusList(list_, VirusFolder(), L"\\scanner.exe");
  list_.queue.waitMs = 20;
}

void VirusListTest::TearDown() { DetachVirusList(list_, Unload::kByCaller); }

}  // namespace virus_testing
