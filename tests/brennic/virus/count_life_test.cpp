// Every detection is sent once or waits in exactly one place (the table, the store
// file, the list file), whatever the order of load, detections, flushes, uploads,
// the "virustime" command and unload. Counted end to end through the real DLL: store
// files, list files and the upload module's outbox, summed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>

#include "outbox_reader.h"
#include "product_folder.h"
#include "virus_fixture.h"

namespace virus_testing {
namespace {

using testing_support::ChildResult;
using testing_support::ReadFileBytes;

// A list line as the library writes it: nothing in a value that could end it early
// or open markup, "&" only as the start of an entity.
const std::regex kListLine(
    "<virlist cid=\"[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\">"
    "|<vir name=\"([^\"<>&\\x00-\\x1f]|&(amp|lt|gt|quot|apos|#[0-9]+|#x[0-9A-Fa-f]+);)*\""
    " md5=\"([^\"<>&\\x00-\\x1f]|&(amp|lt|gt|quot|apos|#[0-9]+|#x[0-9A-Fa-f]+);)*\" num=\"-?[0-9]+\"/>"
    "|</virlist>");

// The counts a list holds; every line must be well-formed and the list complete.
long long ListCount(const std::string& list, const std::string& where) {
  long long total = 0;
  size_t at = 0;
  std::vector<std::string> lines;
  while (at < list.size()) {
    size_t end = list.find("\r\n", at);
    EXPECT_NE(std::string::npos, end) << where << ": unterminated line";
    if (end == std::string::npos) break;
    lines.push_back(list.substr(at, end - at));
    at = end + 2;
  }
  EXPECT_GE(lines.size(), 2u) << where;
  if (lines.size() < 2) return 0;
  EXPECT_EQ(0u, lines.front().rfind("<virlist ", 0)) << where;
  EXPECT_EQ("</virlist>", lines.back()) << where;
  for (const std::string& line : lines) {
    EXPECT_TRUE(std::regex_match(line, kListLine)) << where << ": " << line;
    size_t num = line.find(" num=\"");
    if (num != std::string::npos) total += std::strtoll(line.c_str() + num + 6, nullptr, 10);
  }
  return total;
}

std::vector<std::wstring> FilesIn(const std::wstring& folder, const wchar_t* pattern) {
  std::vector<std::wstring> files;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return files;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(folder + L"\\" + found.cFileName);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return files;
}

class CountLifeTest : public ::testing::Test {
 protected:
  void SetUp() override { NewProduct(); }

  // A product folder of its own for each run.
  void NewProduct() {
    product_.reset(new ProductFolder(ProductFolder::kInstallModule | ProductFolder::kUploadModule));
    product_->PutAs(L"virus_host.exe", L"virus_host.exe");
    CreateDirectoryW(VirusFolder().c_str(), nullptr);
  }

  std::wstring VirusFolder() const { return product_->Root() + L"\\Data\\VrelVirus"; }
  void WriteStore(const std::wstring& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(testing_support::WriteFileBytes(VirusFolder() + L"\\" + name, bytes.data(), bytes.size()));
  }

  ChildResult RunHost(const std::wstring& steps) {
    ChildResult result = testing_support::RunChild(product_->Root() + L"\\virus_host.exe", steps, 60000, product_->Root());
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(0u, result.exitCode) << result.output;
    return result;
  }

  // Host steps for a sequence of letters: L load, F FreeLibrary, D three detections,
  // Z DealWithList(2, 0), O DealWithList(2, 1), V "virustime" in rundll32, S a pause
  // that lets the worker run. A step that needs the library loads it first, and a
  // library still loaded at the end is freed.
  std::wstring Steps(const std::string& sequence) {
    std::wstring dll = product_->Root() + L"\\Brennic.dll";
    std::wstring steps;
    bool loaded = false;
    for (char step : sequence) {
      if (!loaded && (step == 'D' || step == 'Z' || step == 'O')) {
        steps += L" load " + dll;
        loaded = true;
      }
      switch (step) {
        case 'L':
          if (!loaded) steps += L" load " + dll;
          loaded = true;
          break;
        case 'F':
          if (loaded) steps += L" free";
          loaded = false;
          break;
        case 'D':
          steps += L" report A C:\\a.exe report B C:\\b.exe reportmd5 A C:\\c.exe d";
          ++detectionSteps_;
          break;
        case 'Z':
          steps += L" deal 2 0";
          break;
        case 'O':
          steps += L" deal 2 1";
          break;
        case 'V':
          steps += L" virustime " + dll;
          break;
        case 'S':
          steps += L" sleep 300";
          break;
      }
    }
    // The unload at process exit is left out: there the system has already ended the
    // worker wherever it was, which no order of these steps controls.
    if (loaded) steps += L" free";
    return steps;
  }

  // Everything counted anywhere: store files, list files, sent lists.
  long long CountsEverywhere() {
    long long total = 0;
    for (const std::wstring& store : FilesIn(VirusFolder(), L"*.data")) {
      for (const Row& row : StoreRows(ReadFileBytes(store))) total += row.num;
    }
    for (const std::wstring& list : FilesIn(VirusFolder(), L"*.xml")) {
      total += ListCount(ReadText(list), testing_support::Narrow(list));
    }
    for (const DeliveredReport& report : ReadOutbox(product_->Outbox())) {
      EXPECT_EQ("VirusInfo", report.type);
      total += ListCount(AsText(report.attachment), testing_support::Narrow(report.folder));
    }
    return total;
  }

  // Runs a sequence on a product holding this program's store (5 + 7 counts) and
  // another program's store (2 counts), and checks that no count was lost or doubled.
  void ExpectEveryCountOnce(const std::string& sequence) {
    WriteStore(L"virus_host.exe.data", Concat({StoreRecord("A", "", 5), StoreRecord("C", "", 7)}));
    WriteStore(L"a.exe.data", StoreRecord("A", "", 2));
    detectionSteps_ = 0;
    ChildResult result = RunHost(Steps(sequence));
    EXPECT_EQ(14 + 3 * detectionSteps_, CountsEverywhere()) << sequence << "\n" << result.output;
  }

  std::unique_ptr<ProductFolder> product_;
  int detectionSteps_ = 0;
};

// Each case in a fresh product folder: the sequences that lost or doubled counts,
// and unload while a flush or an upload may still run.
class CountLifeSequence : public CountLifeTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CountLifeSequence, EveryCountOnce) { ExpectEveryCountOnce(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Sequences, CountLifeSequence,
                         ::testing::Values("LZSF",       // the loaded store flushed, then unloaded
                                           "LDZSDZSF",   // a second flush over an unsent list
                                           "LDZSDOSF",   // an upload over an unsent list
                                           "LDOF",       // unload right after an upload request
                                           "LDZF",       // unload right after a flush request
                                           "LDZSVF",     // virustime while the host is loaded
                                           "LDZSFV",     // virustime after unload
                                           "LDSVDZSF",   // the host's store taken while loaded
                                           "LDZSFLDZSF", // a reload over an unsent list
                                           "LOSDZSFLOSF"));

// Every order of detections, flush, upload, virustime and unload (a step after the
// unload loads the library again). Timing varies from run to run; the totals may not.
TEST_F(CountLifeTest, EveryOrderKeepsEveryCountOnce) {
  std::string steps = "DFOVZ";
  std::sort(steps.begin(), steps.end());
  do {
    SCOPED_TRACE(steps);
    NewProduct();
    ExpectEveryCountOnce(steps);
  } while (std::next_permutation(steps.begin(), steps.end()));
}

// The figure from the field: a store of 397,188 counts, a flush, an unload.
TEST_F(CountLifeTest, FlushedStoreIsNotLeftOnDiskTwice) {
  std::vector<std::vector<uint8_t>> rows;
  for (int i = 0; i < 12; ++i) rows.push_back(StoreRecord("V" + std::to_string(i), "", 33099));
  WriteStore(L"virus_host.exe.data", Concat(rows));
  RunHost(L"load " + product_->Root() + L"\\Brennic.dll deal 2 0 waitfor " + VirusFolder() +
          L"\\virus_host.exe.xml </virlist>");
  EXPECT_EQ(397188, CountsEverywhere());
}

}  // namespace
}  // namespace virus_testing
