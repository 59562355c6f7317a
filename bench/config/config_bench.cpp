// Quorvel_InitializeNoCrash with a configuration of many exception rules against
// one without rules and one of the same size whose rules are not read (the parse
// alone), side by side in one run, and with a 20-MB configuration, which is refused.
// Prints milliseconds per initialization (median of the rounds) and the ratio.
//   bench_config [rules, default 5000] [rounds, default 5]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../common/bench_clock.h"
#include "../common/bench_stats.h"
#include "../common/host_folder.h"
#include "quorvel.h"

namespace {

const char kHead[] = "<?xml version=\"1.0\"?>\n<quorvel><runtime><enabled>true</enabled><useUILauncher>false</useUILauncher>";

// listName "unread" gives a file of the same size whose rules nobody reads: the
// parse alone.
std::string WithRules(int count, const char* listName = "excludeExceptions") {
  std::string text = kHead;
  text += std::string("<") + listName + ">";
  for (int i = 1; i <= count; ++i) {
    text += "<unmanaged first=\"" + std::to_string(0xE0000000u + i) + "\" module=\"plugin" + std::to_string(i % 50) +
            "\" where=\"both\"/>";
  }
  return text + "</" + listName + "></runtime></quorvel>\n";
}

std::string Oversized(size_t bytes) {
  std::string text = kHead;
  while (text.size() < bytes) text += "<filler>some text of the configuration</filler>";
  return text + "</runtime></quorvel>\n";
}

// Milliseconds for one initialization with the given configuration (median).
double InitializeMs(const std::wstring& folder, const std::string& config, int rounds, HRESULT* result) {
  WriteBenchFile(folder + L"\\QuorvelConfig.xml", config);
  std::vector<double> times;
  for (int r = 0; r < rounds; ++r) {
    const double begin = BenchSeconds();
    *result = Quorvel_InitializeNoCrash(0, folder.c_str());
    times.push_back((BenchSeconds() - begin) * 1000);
    Quorvel_Shutdown();
  }
  return Median(times);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int rules = argc > 1 ? _wtoi(argv[1]) : 5000;
  const int rounds = argc > 2 ? _wtoi(argv[2]) : 5;
  if (rules <= 0 || rounds <= 0) return 2;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const std::wstring folder = PrepareBenchFolder(L"qvconfigbench-");
  HRESULT plainResult = S_OK, unreadResult = S_OK, rulesResult = S_OK, oversizedResult = S_OK;
  const double plain = InitializeMs(folder, WithRules(0), rounds, &plainResult);
  const double unread = InitializeMs(folder, WithRules(rules, "unread"), rounds, &unreadResult);
  const double many = InitializeMs(folder, WithRules(rules), rounds, &rulesResult);
  const double oversized = InitializeMs(folder, Oversized(20 * 1024 * 1024), 1, &oversizedResult);
  printf("no rules        %8.1f ms  (0x%08lX)\n", plain, static_cast<unsigned long>(plainResult));
  printf("%5d unread    %8.1f ms  (0x%08lX)  same size, only parsed\n", rules, unread,
         static_cast<unsigned long>(unreadResult));
  printf("%5d rules     %8.1f ms  (0x%08lX)  ratio %.1f\n", rules, many, static_cast<unsigned long>(rulesResult),
         many / plain);
  printf("20-MB file      %8.1f ms  (0x%08lX)\n", oversized, static_cast<unsigned long>(oversizedResult));
  RemoveBenchFolder(folder);
  CoUninitialize();
  return 0;
}
