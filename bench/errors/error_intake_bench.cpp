// Prints, side by side from one run, the cost of queuing one error event
// (VrelQuorvel with sendNow 0) against the work any intake must do anyway: copy the
// two texts and stamp the time. Three ways: the writer held in a pass elsewhere
// (nobody to wake), the writer writing beside the calls, and the real DLL's export.
// Times are the best of a few rounds, so that other load shows as little as possible.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../common/bench_clock.h"
#include "errorlist/error_intake.h"
#include "errorlist/error_list.h"
#include "test_support.h"

namespace {

const wchar_t kInfo[] = L"Scan engine could not open C:\\Users\\scan\\Downloads\\setup.exe: sharing violation";

std::vector<std::wstring> Ids() {
  std::vector<std::wstring> ids;
  for (int i = 0; i < 100; ++i) ids.push_back(L"0x8007" + std::to_wstring(1000 + i));
  return ids;
}

template <typename Work>
double BestNs(int calls, Work work) {
  double best = 1e30;
  for (int round = 0; round < 3; ++round) {
    double start = BenchSeconds();
    for (int i = 0; i < calls; ++i) work(i);
    double took = BenchSeconds() - start;
    if (took < best) best = took;
  }
  return best * 1e9 / calls;
}

typedef int(__stdcall* VrelQuorvelFunction)(const wchar_t*, const wchar_t*, int, int);

}  // namespace

int main() {
  const int calls = 20000;
  std::vector<std::wstring> ids = Ids();
  testing_support::TempDir temp;  // the installation folder, for the library's own list too
  std::wstring folder = temp.path() + L"\\";
  CreateDirectoryW((folder + L"Data").c_str(), nullptr);
  SetEnvironmentVariableW(L"VRELINSTALL_FOLDER", folder.c_str());

  unsigned sink = 0;
  double record = BestNs(calls, [&](int i) {
    ErrorRecord made;
    made.id = ids[i % ids.size()];
    made.info = kInfo;
    GetSystemTime(&made.time);
    sink += made.id.size();
  });

  CErrorList list;
  AttachErrorList(list);
  WaitForSingleObject(list.queueMutex, INFINITE);  // the writer stays in its pass
  double busy = BestNs(calls, [&](int i) { QueueErrorEvent(list, ids[i % ids.size()].c_str(), kInfo); });
  ReleaseMutex(list.queueMutex);
  list.queue.RunPass(INFINITE);
  double beside = BestNs(calls, [&](int i) { QueueErrorEvent(list, ids[i % ids.size()].c_str(), kInfo); });
  DetachErrorList(list, Unload::kByCaller);

  HMODULE brennic = LoadLibraryW(testing_support::BuiltFile(L"Brennic.dll").c_str());
  auto queue = brennic ? reinterpret_cast<VrelQuorvelFunction>(
                             reinterpret_cast<void (*)()>(GetProcAddress(brennic, "VrelQuorvel")))
                       : nullptr;
  double exported = queue ? BestNs(calls, [&](int i) { queue(ids[i % ids.size()].c_str(), kInfo, 0, 0); }) : 0;
  if (brennic) FreeLibrary(brennic);

  std::printf("Error intake (VrelQuorvel with sendNow 0), %d calls, best of 3 rounds%s\n", calls, sink ? "" : " ");
  std::printf("  making the record alone (texts, time) : %7.0f ns per call\n", record);
  std::printf("  whole intake, writer busy elsewhere   : %7.0f ns per call  (%.1fx the record alone)\n", busy,
              busy / record);
  std::printf("  whole intake, writer writing beside   : %7.0f ns per call  (%.1fx the record alone)\n", beside,
              beside / record);
  std::printf("  the DLL's export, writer beside       : %7.0f ns per call  (%.1fx the record alone)\n", exported,
              exported / record);
  return 0;
}
