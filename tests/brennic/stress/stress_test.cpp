// Nothing lost, nothing doubled: a host queues error events and virus detections from
// several threads while a further thread sends, then unloads the library. Every event
// id must then be found exactly once, and the detections counted exactly once, in
// what the upload module received plus the files left on disk.
#include <shlobj.h>
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "outbox_reader.h"
#include "product_folder.h"

using namespace testing_support;

namespace {

const wchar_t kHost[] = L"brennic_stress_host.exe";
const wchar_t kListName[] = L"brennic_stress_host.exe.xml";

std::wstring StagingFolder() {
  wchar_t common[MAX_PATH] = {};
  SHGetSpecialFolderPathW(nullptr, common, CSIDL_COMMON_APPDATA, FALSE);
  return std::wstring(common) + L"\\VrelReport\\holvane";
}

// Adds every "<err id=..." of an error list to the tally.
void CountErrorIds(const std::string& list, std::map<std::string, int>* ids) {
  const std::string key = "<err id=\"";
  for (size_t at = list.find(key); at != std::string::npos; at = list.find(key, at + 1)) {
    size_t start = at + key.size();
    size_t end = list.find('"', start);
    if (end == std::string::npos) break;
    ++(*ids)[list.substr(start, end - start)];
  }
}

// The sum of num="N" over the "<vir " lines of a virus list.
long long CountInVirusList(const std::string& list) {
  long long total = 0;
  const std::string key = "num=\"";
  for (size_t at = list.find("<vir "); at != std::string::npos; at = list.find("<vir ", at + 1)) {
    size_t num = list.find(key, at);
    if (num == std::string::npos) break;
    total += strtoll(list.c_str() + num + key.size(), nullptr, 10);
  }
  return total;
}

// The sum of num over a store file's 132-byte records (num at offset 128).
long long CountInStore(const std::vector<uint8_t>& store) {
  long long total = 0;
  for (size_t at = 0; at + 132 <= store.size(); at += 132) total += static_cast<int32_t>(U32At(store, at + 128));
  return total;
}

struct Tally {
  std::map<std::string, int> errorIds;
  long long detections = 0;
  size_t reports = 0;
};

// What the product received and what it still keeps.
Tally TallyEverything(const ProductFolder& product) {
  Tally tally;
  for (const DeliveredReport& report : ReadOutbox(product.Outbox())) {
    ++tally.reports;
    std::string attachment(report.attachment.begin(), report.attachment.end());
    if (report.type == "VirusInfo") {
      tally.detections += CountInVirusList(attachment);
    } else if (report.attachmentPath.size() > 4 &&
               _stricmp(report.attachmentPath.c_str() + report.attachmentPath.size() - 4, ".zip") == 0) {
      for (const auto& entry : ReadStoredZip(report.attachment)) CountErrorIds(entry.second, &tally.errorIds);
    } else {
      CountErrorIds(attachment, &tally.errorIds);
    }
  }
  std::vector<uint8_t> list = ReadFileBytes(product.ListFolder() + L"\\" + kListName);
  CountErrorIds(std::string(list.begin(), list.end()), &tally.errorIds);
  // A list that errortime staged but that was not packed is still kept for the next run.
  std::vector<uint8_t> staged = ReadFileBytes(StagingFolder() + L"\\" + kListName);
  CountErrorIds(std::string(staged.begin(), staged.end()), &tally.errorIds);
  std::wstring virus = product.Root() + L"\\Data\\VrelVirus\\brennic_stress_host.exe";
  tally.detections += CountInStore(ReadFileBytes(virus + L".data"));
  std::vector<uint8_t> virusList = ReadFileBytes(virus + L".xml");
  tally.detections += CountInVirusList(std::string(virusList.begin(), virusList.end()));
  return tally;
}

struct StressCase {
  const char* name;
  int threads;
  const wchar_t* options;
  int errors;
  int detections;
  int runs;
  unsigned maxUnloadMs;
};

void PrintTo(const StressCase& c, std::ostream* os) { *os << c.name; }

class BrennicStress : public ::testing::TestWithParam<StressCase> {};

struct RunOutcome {
  long unloadMs;
  bool clean;  // nothing lost or doubled, the host ended well and in time
};

// Runs the host once and checks the count; a failure says what was run.
RunOutcome RunAndCount(const StressCase& c) {
  ProductFolder product;
  DeleteFileW((StagingFolder() + L"\\" + kListName).c_str());
  product.PutAs(kHost, kHost);
  std::wstring options = c.options;
  options += L" threads=" + std::to_wstring(c.threads) + L" errors=" + std::to_wstring(c.errors) +
             L" detections=" + std::to_wstring(c.detections);
  SCOPED_TRACE(Narrow(options));
  ChildResult result = RunChild(product.Root() + L"\\" + kHost, options, 60000, product.Root());
  EXPECT_FALSE(result.timedOut) << result.output;
  EXPECT_EQ(0u, result.exitCode) << result.output;
  long unloadMs = HostPrintedNumber(result.output, "unload-ms");
  EXPECT_GE(unloadMs, 0) << result.output;
  EXPECT_LE(unloadMs, static_cast<long>(c.maxUnloadMs)) << result.output;

  Tally tally = TallyEverything(product);
  int lost = 0, doubled = 0;
  for (int n = 0; n < c.errors; ++n) {
    std::string id = "e" + std::to_string(n % c.threads) + "-" + std::to_string(n);
    auto found = tally.errorIds.find(id);
    if (found == tally.errorIds.end()) ++lost;
    else if (found->second > 1) doubled += found->second - 1;
  }
  EXPECT_EQ(0, lost) << "error events lost; " << result.output;
  EXPECT_EQ(0, doubled) << "error events doubled; " << result.output;
  EXPECT_EQ(static_cast<size_t>(c.errors), tally.errorIds.size()) << "no other ids";
  EXPECT_EQ(c.detections, tally.detections) << "detections counted; " << result.output;
  DeleteFileW((StagingFolder() + L"\\" + kListName).c_str());
  bool clean = !result.timedOut && result.exitCode == 0 && unloadMs >= 0 &&
               unloadMs <= static_cast<long>(c.maxUnloadMs) && lost == 0 && doubled == 0 &&
               tally.errorIds.size() == static_cast<size_t>(c.errors) && tally.detections == c.detections;
  return {unloadMs, clean};
}

TEST_P(BrennicStress, EveryEventAndDetectionEndsUpExactlyOnce) {
  const StressCase& c = GetParam();
  for (int run = 0; run < c.runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    RunAndCount(c);
  }
}

// Intake threads (ids "e<n % threads>-<n>"), a further one sending every few ms,
// then the unload. The unload limit: five waits of 200 ms plus the last write; where
// the worker uploads (deal21), two seconds more for a Send under way.
INSTANTIATE_TEST_SUITE_P(
    Interleavings, BrennicStress,
    ::testing::Values(
        StressCase{"errorListSentWhileQueuing", 4, L"send=deal1 every=50 pace=2", 2000, 0, 2, 1500},
        StressCase{"errorListSentBothWays", 4, L"send=deal1,deal3 every=30 pace=2", 2000, 0, 1, 1500},
        StressCase{"unloadAfterTheWriterWentQuiet", 4, L"send=deal1 every=50 pace=4 settle=1500", 2000, 0, 1, 1500},
        StressCase{"unloadRightAfterABurst", 1, L"", 100, 0, 5, 500},
        StressCase{"countsFlushedWhileDetecting", 4, L"send=deal20 every=50 pace=20", 0, 20000, 2, 1500},
        StressCase{"countsFlushedAndSent", 4, L"send=deal20,deal21 every=50 pace=20", 0, 20000, 1, 3500},
        StressCase{"countsGatheredByVirustime", 4, L"send=deal20,virustime every=50 pace=20", 0, 20000, 1, 1500},
        // A flush that uploads on the worker while virustime gathers on the host's
        // thread: before the list was locked from its writing to its deletion, 3 of 8
        // runs doubled or lost counts here.
        StressCase{"countsSentWhileVirustimeGathers", 1, L"send=deal3,deal20,deal21,virustime every=49 pace=27", 2183,
                   7538, 4, 3500},
        StressCase{"everythingAtOnce", 4, L"send=deal1,deal20,deal3,deal21 every=40 pace=20", 2000, 20000, 1, 3500}),
    [](const ::testing::TestParamInfo<StressCase>& info) { return std::string(info.param.name); });

// The errortime command moves list files into the machine's staging folder and sends
// them packed; the host's own writer keeps appending meanwhile.
INSTANTIATE_TEST_SUITE_P(
    Errortime, BrennicStress,
    ::testing::Values(StressCase{"errortimeWhileQueuing", 4, L"send=errortime,deal1 every=60 pace=2", 2000, 0, 1, 1500}),
    [](const ::testing::TestParamInfo<StressCase>& info) { return std::string(info.param.name); });

// The errortime command of the system's rundll32 host, another process, takes the
// list files while the host's writer appends to its own and the host sends it: a
// file is moved or sent whole, or left for the next time, never cut between a copy
// and a delete. (On the code before, 124 to 631 events were lost and as many doubled.)
TEST(BrennicStressAcrossProcesses, ErrortimeInRundllWhileTheHostWrites) {
  ProductFolder product;
  DeleteFileW((StagingFolder() + L"\\" + kListName).c_str());
  DeleteFileW((StagingFolder() + L"\\rundll32.exe.xml").c_str());
  product.PutAs(kHost, kHost);
  const int kErrors = 3000;
  ChildResult host;
  std::thread running([&] {
    host = RunChild(product.Root() + L"\\" + kHost, L"threads=2 pace=1 send=deal1 every=40 errors=" + std::to_wstring(kErrors), 60000,
                    product.Root());
  });
  Sleep(300);
  for (int i = 0; i < 4; ++i) product.RunRundll(L"Run32Send errortime");
  running.join();
  ASSERT_EQ(0u, host.exitCode) << host.output;

  Tally tally = TallyEverything(product);
  int lost = 0, doubled = 0;
  for (int n = 0; n < kErrors; ++n) {
    auto found = tally.errorIds.find("e" + std::to_string(n % 2) + "-" + std::to_string(n));
    if (found == tally.errorIds.end()) ++lost;
    else doubled += found->second - 1;
  }
  EXPECT_EQ(0, lost) << host.output;
  EXPECT_EQ(0, doubled) << host.output;
  EXPECT_GE(tally.reports, 1u);
  DeleteFileW((StagingFolder() + L"\\" + kListName).c_str());
  DeleteFileW((StagingFolder() + L"\\rundll32.exe.xml").c_str());
}

// The long soak, not part of the test run (scripts/soak.sh runs it): random
// interleavings of every kind of send, thread counts, amounts, pauses and unload
// moments. BRENNIC_SOAK_RUNS (default 1000) and BRENNIC_SOAK_SEED choose them.
TEST(BrennicSoak, DISABLED_RandomInterleavings) {
  char text[32] = {};
  int runs = GetEnvironmentVariableA("BRENNIC_SOAK_RUNS", text, sizeof(text)) ? atoi(text) : 1000;
  unsigned seed = GetEnvironmentVariableA("BRENNIC_SOAK_SEED", text, sizeof(text)) ? strtoul(text, nullptr, 10)
                                                                                      : GetTickCount();
  printf("soak: %d runs, seed %u\n", runs, seed);
  srand(seed);
  const wchar_t* kinds[] = {L"deal1", L"deal3", L"deal20", L"deal21", L"errortime", L"virustime"};
  int failures = 0;
  long slowestUnload = 0;
  int overSecond = 0;
  for (int run = 0; run < runs && failures < 5; ++run) {
    std::wstring sends;
    for (const wchar_t* kind : kinds)
      if (rand() % 2) sends += (sends.empty() ? L"" : L",") + std::wstring(kind);
    std::wstring options = (sends.empty() ? L"" : L"send=" + sends) + L" every=" + std::to_wstring(5 + rand() % 100) +
                           L" pace=" + std::to_wstring(rand() % 30) + L" settle=" +
                           std::to_wstring(rand() % 4 == 0 ? rand() % 1500 : 0);
    StressCase c{"soak", 1 + rand() % 6, options.c_str(), rand() % 3000, rand() % 3 == 0 ? 0 : rand() % 20000, 1, 1500};
    RunOutcome outcome = RunAndCount(c);
    if (outcome.unloadMs > slowestUnload) slowestUnload = outcome.unloadMs;
    if (outcome.unloadMs > 1000) ++overSecond;
    if (!outcome.clean) ++failures;
    if (run % 50 == 49 || run + 1 == runs)
      printf("soak: %d runs done, %d failed, slowest unload %ld ms, %d over 1 s\n", run + 1, failures, slowestUnload,
             overSecond);
  }
  EXPECT_EQ(0, failures);
}

}  // namespace
