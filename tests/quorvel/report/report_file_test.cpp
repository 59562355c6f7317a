// The report file as the companion programs see it: created by host programs in
// child processes (processId and parentProcessId are theirs), read from disk at the
// literal offsets of the format.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstdlib>
#include <string>

#include "config/fixtures.h"
#include "exports/host_folder.h"
#include "report/report_folder.h"
#include "report_reader.h"

using namespace testing_support;

namespace {

// HRESULTs the host prints for an init:0 after a successful one, and for an init:0 on a report
// file that another program holds open.
constexpr unsigned long kAlreadyInitialized = 0x800401F1;
constexpr unsigned long kSharingViolation = 0x80070020;

// Runs the host with the given settings and steps and returns its report file, which
// stays on disk when the host ends without Quorvel_Shutdown; the file is removed
// afterwards.
struct HostRun {
  // Result of the child run: its output holds the "step 0x<hex>" lines that StepResult and
  // AllResults read, and its processId names the report file.
  ChildResult run;
  std::vector<uint8_t> file;
};

HostRun RunHost(const HostFolder& host, const std::wstring& steps) {
  HostRun result;
  result.run = host.Run(steps);
  // The path comes from the child's process id, which is known only once Run has returned.
  std::wstring path = ReportFilePath(result.run.processId);
  result.file = ReadFileBytes(path);
  DeleteFileW(path.c_str());
  return result;
}

// Makes sure the report folder exists, writes a config with the reporter enabled and the extra
// runtime settings appended, and puts a client in the host folder. Returning the host lets a test
// write RunHost(Prepared(host), ...).
HostFolder& Prepared(HostFolder& host, const std::string& settings = "") {
  EnsureReportFolder();
  host.PutConfig(HostConfigWithRuntime("<enabled>true</enabled>" + settings));
  host.PutClient();
  return host;
}

// Every value the host printed for a step, in order.
std::vector<unsigned long> AllResults(const std::string& output, const std::string& step) {
  std::vector<unsigned long> values;
  const std::string key = step + " 0x";
  // Each hit moves the search on by one character, so every occurrence is visited. For output
  // "init:0 0x0\ninit:0 0x800401F1\n" the result is {0, 0x800401F1}.
  for (size_t at = output.find(key); at != std::string::npos; at = output.find(key, at + 1)) {
    // Only hits at the start of a line count, so a step whose name merely ends in this one, such
    // as "reinit:0", is not picked up. strtoul reads the hex digits after "0x" and stops at the
    // first character that is not hex.
    if (at == 0 || output[at - 1] == '\n') values.push_back(strtoul(output.c_str() + at + key.size(), nullptr, 16));
  }
  return values;
}

// The module and report paths in the header are compared without regard to case.
bool SamePath(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

TEST(ReportFile, HeaderAndSnapshotWithTheDefaults) {
  HostFolder host;
  HostRun r = RunHost(Prepared(host), L"coinit init:0");
  ASSERT_EQ(0ul, StepResult(r.run.output, "init:0")) << r.run.output;
  const std::vector<uint8_t>& f = r.file;
  // With the defaults, 101536 = 75136 (where the file list starts) + 26400 for the list, and the
  // log runs from 9600 to 75136, which is 65536 bytes.
  ASSERT_EQ(101536u, f.size());
  // The size field must agree with the real length on disk.
  EXPECT_EQ(101536u, U32At(f, report_offset::kTotalSize));
  EXPECT_EQ(0x00010001u, U32At(f, report_offset::kFormatVersion));
  EXPECT_EQ(0, f[8]);
  EXPECT_EQ(0, f[report_offset::kInitFlag]);
  EXPECT_EQ(r.run.processId, U32At(f, report_offset::kProcessId));
  EXPECT_EQ(GetCurrentProcessId(), U32At(f, report_offset::kParentProcessId));  // this test started it
  EXPECT_PRED2(SamePath, host.HostDir() + L"\\quorvel_host.exe", WideAt(f, report_offset::kModulePath, 260));
  EXPECT_PRED2(SamePath, ReportFilePath(r.run.processId), WideAt(f, report_offset::kReportPath, 260));
  // The test host carries no version resource.
  EXPECT_EQ(L"Unknown", WideAt(f, report_offset::kFileDescription, 40));
  EXPECT_EQ(L"Unknown", WideAt(f, report_offset::kFileVersion, 40));
  EXPECT_EQ(L"Unknown Company", WideAt(f, report_offset::kCompanyName, 64));
  // The oldest-entry offset points at the start of the log area even with nothing logged. The area
  // is zero there, so its first record has length 0 and next 0, which is the end record ReadLog
  // stops at.
  EXPECT_EQ(9600u, U32At(f, report_offset::kLogOldestOffset));
  EXPECT_EQ(75136u, U32At(f, report_offset::kFileListOffset));
  EXPECT_EQ(0u, U32At(f, report_offset::kFileCount));
  // Everything no field covers, and every field not yet written, is zero.
  EXPECT_TRUE(AllZero(f, 10, 12));
  EXPECT_TRUE(AllZero(f, 20, 60));  // watched processes
  EXPECT_TRUE(AllZero(f, report_offset::kReserved2, report_offset::kLogOldestOffset));  // reserved, report kind, kind area
  EXPECT_TRUE(AllZero(f, 9596, f.size()));  // log area and file list
}

// Each row gets its own host. The sizes follow from the defaults: "no log" gives 9600 + 26400 =
// 36000, a 4 KB log gives a list start of 9600 + 4096 = 13696, 3 list entries add 3 * 528 to reach
// 15280, and 10000 entries take 5280000 bytes.
TEST(ReportFile, FlagAndSizesAtTheirOffsets) {
  // Expected parent id for rows whose init flag comes out clear; rows where the flag is 1 expect 0
  // in that field.
  const DWORD self = GetCurrentProcessId();
  struct Case {
    const char* name;
    std::string settings;
    const wchar_t* init;
    unsigned flag;
    DWORD parent;
    uint32_t totalSize;
    uint32_t fileListOffset;
  } cases[] = {
      {"limited mode", "", L"init:1", 1, 0, 101536, 75136},
      {"only the low byte counts", "", L"init:0x101", 1, 0, 101536, 75136},
      {"high byte alone is a clear flag", "", L"init:0x100", 0, self, 101536, 75136},
      {"no log", "<messagelogSize>0</messagelogSize>", L"init:0", 0, self, 36000, report_offset::kLogArea},
      {"small log and list", "<messagelogSize>4</messagelogSize><supplementfileSize>3</supplementfileSize>",
       L"init:0", 0, self, 15280, 13696},
      // Out-of-range sizes are bounded: below 0 counts as 0, above the limits as
      // 16384 KB of log and 10000 list entries.
      {"negative log", "<messagelogSize>-1</messagelogSize>", L"init:0", 0, self, 36000, report_offset::kLogArea},
      {"huge log", "<messagelogSize>2147483647</messagelogSize>", L"init:0", 0, self,
       report_offset::kLogArea + 16777216 + 26400,
       report_offset::kLogArea + 16777216},
      {"negative list", "<supplementfileSize>-5</supplementfileSize>", L"init:0", 0, self, 75136, 75136},
      {"huge list", "<supplementfileSize>2147483647</supplementfileSize>", L"init:0", 0, self, 75136 + 5280000,
       75136},
  };
  for (const Case& c : cases) {
    HostFolder host;
    HostRun r = RunHost(Prepared(host, c.settings), std::wstring(L"coinit ") + c.init);
    // The step name in the output is the init text itself, such as "init:0x101", narrowed to
    // match.
    ASSERT_EQ(0ul, StepResult(r.run.output, Narrow(c.init))) << c.name << "\n" << r.run.output;
    EXPECT_EQ(c.totalSize, r.file.size()) << c.name;
    EXPECT_EQ(c.totalSize, U32At(r.file, report_offset::kTotalSize)) << c.name;
    EXPECT_EQ(c.fileListOffset, U32At(r.file, report_offset::kFileListOffset)) << c.name;
    // The log starts at 9600 in every row, even where no log area is kept.
    EXPECT_EQ(9600u, U32At(r.file, report_offset::kLogOldestOffset)) << c.name;
    // Reading the flag only when the file has more than 9 bytes keeps a missing or short file from
    // indexing past the end; 0xFF then fails against the expected 0 or 1.
    EXPECT_EQ(c.flag, r.file.size() > 9 ? r.file[report_offset::kInitFlag] : 0xFFu) << c.name;
    EXPECT_EQ(c.parent, U32At(r.file, report_offset::kParentProcessId)) << c.name;
  }
}

TEST(ReportFile, BoundedSizesStillWorkAtTheEdges) {
  // A list bounded to nothing keeps no file; a log bounded to nothing keeps no text.
  HostFolder host;
  // Both sizes below zero are bounded to 0, so the file holds only the 9600 bytes before the log
  // area.
  HostRun r = RunHost(Prepared(host, "<messagelogSize>-1</messagelogSize><supplementfileSize>-1</supplementfileSize>"),
                      L"coinit init:0 addtext:x addfile:1:2:C:\\a.txt");
  // With no room in either area, both steps print 1 and the file stays at its header size.
  EXPECT_EQ(1ul, StepResult(r.run.output, "addtext:x"));
  EXPECT_EQ(1ul, StepResult(r.run.output, "addfile:1:2:C:\\a.txt"));
  EXPECT_EQ(9600u, r.file.size());
}

TEST(ReportFile, SecondCreationIsRefusedAndLeavesTheFileAlone) {
  HostFolder host;
  // The second init:0 is refused, yet the reporter from the first stays in place, so the later
  // addtext lands in the same log.
  HostRun r = RunHost(Prepared(host), L"coinit init:0 addtext:first init:0 addtext:second");
  // Both init:0 lines are kept in order: 0 for the first, kAlreadyInitialized for the second.
  EXPECT_EQ((std::vector<unsigned long>{0, kAlreadyInitialized}), AllResults(r.run.output, "init:0")) << r.run.output;
  ASSERT_EQ(101536u, r.file.size());
  EXPECT_EQ(r.run.processId, U32At(r.file, report_offset::kProcessId));
  std::vector<LogEntry> log;
  std::string error;
  ASSERT_TRUE(ReadLog(r.file, &log, &error)) << error;
  EXPECT_EQ((std::vector<std::wstring>{L"first", L"second"}), Texts(log));
}

TEST(ReportFile, StaleFileOfAnEarlierProcessIsOverwrittenFromTheStart) {
  HostFolder host;
  // The stale step runs before init and must print 1. Init must then rewrite the whole file, so
  // the version, reserved fields, and log and list areas read as in a fresh one.
  HostRun r = RunHost(Prepared(host), L"coinit stale init:0");
  ASSERT_EQ(1ul, StepResult(r.run.output, "stale")) << r.run.output;
  ASSERT_EQ(0ul, StepResult(r.run.output, "init:0")) << r.run.output;
  ASSERT_EQ(101536u, r.file.size());
  EXPECT_EQ(0x00010001u, U32At(r.file, report_offset::kFormatVersion));
  EXPECT_TRUE(AllZero(r.file, report_offset::kReserved2, report_offset::kLogOldestOffset));
  EXPECT_TRUE(AllZero(r.file, 9596, r.file.size()));
}

TEST(ReportFile, FileHeldByAnotherProgramIsNeitherTakenNorDeleted) {
  // Creation fails on a file another program holds without sharing writes; that
  // file is not ours, so shutdown leaves it where it is.
  HostFolder host;
  Prepared(host);
  ChildResult run = host.Run(L"coinit stale:hold init:0 addtext:x shutdown");
  std::wstring path = ReportFilePath(run.processId);
  std::vector<uint8_t> file = ReadFileBytes(path);
  DeleteFileW(path.c_str());
  EXPECT_EQ(kSharingViolation, StepResult(run.output, "init:0")) << run.output;
  // Once init has failed, addtext returns an error code of its own.
  EXPECT_EQ(0x80040007ul, StepResult(run.output, "addtext:x"));
  // The held file keeps its own 200000 bytes and its first byte 0xAB, so init wrote nothing into
  // it.
  ASSERT_EQ(200000u, file.size());
  EXPECT_EQ(0xABu, file[0]);
}

TEST(ReportFile, ShutdownDeletesTheFile) {
  HostFolder host;
  Prepared(host);
  // The reportfile step is run before and after shutdown; it must print 1 and then 0, and the file
  // must also be gone from disk.
  ChildResult run = host.Run(L"coinit init:0 reportfile shutdown reportfile");
  EXPECT_EQ((std::vector<unsigned long>{1, 0}), AllResults(run.output, "reportfile")) << run.output;
  EXPECT_FALSE(FileExists(ReportFilePath(run.processId)));
}

// A host that lives until the test lets it go, started without waiting for it.
class LiveHost {
 public:
  // Starts the host with its folder as working directory and the quoted program path as the first
  // argument. CreateProcessW needs a writable command line, hence &commandLine[0].
  LiveHost(const HostFolder& host, const std::wstring& steps) {
    std::wstring program = host.HostDir() + L"\\quorvel_host.exe";
    std::wstring commandLine = L"\"" + program + L"\" " + steps;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    started_ = CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                              host.HostDir().c_str(), &startup, &info_) != FALSE;
  }
  // Waits up to 20 seconds for the host to finish its steps, then ends it with exit code 0xDEAD so
  // the test does not hang on a child stuck waiting.
  ~LiveHost() {
    if (!started_) return;
    if (WaitForSingleObject(info_.hProcess, 20000) == WAIT_TIMEOUT) TerminateProcess(info_.hProcess, 0xDEAD);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }
  bool started() const { return started_; }
  DWORD processId() const { return info_.dwProcessId; }
  HANDLE process() const { return info_.hProcess; }

 private:
  // Stays false when CreateProcessW failed, so the destructor then touches no handles.
  bool started_ = false;
  PROCESS_INFORMATION info_ = {};
};

TEST(ReportFile, LiveFileIsReadableThroughItsMappingButNotWritable) {
  HostFolder host;
  Prepared(host);
  // Event names carry this process id and the tick count, so separate test runs do not share them.
  std::wstring tag = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
  std::wstring readyName = L"qvtest-ready-" + tag;
  std::wstring goName = L"qvtest-go-" + tag;
  // Manual-reset events that start clear: the child sets ready after init and addtext, then waits
  // on go before shutting down.
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, readyName.c_str());
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, goName.c_str());
  {
    LiveHost child(host, L"coinit init:0 addtext:live signal:" + readyName + L" wait:" + goName + L" shutdown");
    ASSERT_TRUE(child.started());
    // Waiting on the process as well means a child that exits early returns WAIT_OBJECT_0 + 1 and
    // fails the assert, instead of waiting out the 20 seconds.
    HANDLE waits[2] = {ready, child.process()};
    ASSERT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, waits, FALSE, 20000));

    // The named mapping is read while the host is paused before shutdown.
    std::vector<uint8_t> bytes = ReadMapping(child.processId());
    ASSERT_EQ(101536u, bytes.size());
    EXPECT_EQ(child.processId(), U32At(bytes, report_offset::kProcessId));
    std::vector<LogEntry> log;
    std::string error;
    ASSERT_TRUE(ReadLog(bytes, &log, &error)) << error;
    EXPECT_EQ(std::vector<std::wstring>{L"live"}, Texts(log));

    std::wstring path = ReportFilePath(child.processId());
    // Read access with every sharing flag succeeds, so the host's own handle allows readers.
    HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, reader);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    // Write access fails with a sharing violation, because the host holds the file without sharing
    // writes.
    HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(INVALID_HANDLE_VALUE, writer);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    // Lets the child shut down so LiveHost's destructor finds it ending. If an assertion returned
    // early, go stays clear and the destructor ends the child after 20 seconds.
    SetEvent(go);
  }
  CloseHandle(ready);
  CloseHandle(go);
}

TEST(ReportPath, FolderNameAndLimit) {
  wchar_t folder[kReportPathCapacity];
  // The folder comes back with a trailing backslash, as the comparison below expects.
  ASSERT_EQ(S_OK, GetReportFolder(folder, kReportPathCapacity));
  wchar_t local[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, local, CSIDL_LOCAL_APPDATA, FALSE));
  EXPECT_EQ(std::wstring(local) + L"\\Marlune\\Quorvel\\", folder);

  wchar_t path[kReportPathCapacity];
  wchar_t name[kReportPathCapacity];
  // The name is the fixed prefix, the process id and ".qvrp"; the folder is joined in front of it
  // as given.
  ASSERT_EQ(S_OK, MakeReportPath(L"C:\\r\\", 1234, path, name));
  EXPECT_STREQ(L"MarluneApp1234.qvrp", name);
  EXPECT_STREQ(L"C:\\r\\MarluneApp1234.qvrp", path);

  // 240 + 19 characters fill the 259 a path may have; one more is refused, not cut.
  std::wstring fits(240, L'f');
  // This folder has no trailing backslash and none is added, so 240 + 19 = 259 characters.
  EXPECT_EQ(S_OK, MakeReportPath(fits.c_str(), 1234, path, name));
  EXPECT_EQ(259u, wcslen(path));
  std::wstring tooLong(241, L'f');
  // On refusal both outputs are left as empty strings rather than a truncated path.
  EXPECT_EQ(static_cast<HRESULT>(0x800700CE), MakeReportPath(tooLong.c_str(), 1234, path, name));
  EXPECT_STREQ(L"", path);
  EXPECT_STREQ(L"", name);
  // GetReportFolder refuses a 10-character buffer with the same code and also leaves it empty.
  EXPECT_EQ(static_cast<HRESULT>(0x800700CE), GetReportFolder(folder, 10));
  EXPECT_STREQ(L"", folder);
}

}  // namespace
