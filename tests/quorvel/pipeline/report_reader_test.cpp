// The report reader on images built byte by byte at the file format's offsets,
// including damaged ones: the reader gets its input from other processes and
// from disk and must neither trust nor loop on it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "quorvel/report_format.h"
#include "report_decoder.h"
#include "report_format.h"

namespace {

// The log area here is 1024 bytes and the file list follows it directly. With kLogArea at 9600 the
// list starts at 10624, and two 528-byte entries make the image end at kTotal, 11680.
constexpr uint32_t kLogSize = 1024;
constexpr uint32_t kListOffset = report_offset::kLogArea + kLogSize;
constexpr uint32_t kListCapacity = 2;
constexpr uint32_t kTotal = kListOffset + kListCapacity * kFileEntrySize;

class Image {
 public:
  // Every byte starts as zero, so the file count is 0 and the first log entry at kLogArea has
  // length 0. The damage cases that leave the log alone expect this to read as an empty log.
  Image() : bytes(kTotal, 0) {
    Put32(report_offset::kTotalSize, kTotal);
    Put32(report_offset::kFormatVersion, kReportFormatVersion);
    Put32(report_offset::kLogOldestOffset, report_offset::kLogArea);
    Put32(report_offset::kFileListOffset, kListOffset);
  }
  // The value is stored in host byte order. Nothing here checks that at+4 lies within bytes, so
  // callers must keep it there.
  void Put32(size_t at, uint32_t value) { memcpy(&bytes[at], &value, 4); }
  void PutText(size_t at, const std::wstring& text) {
    // The loop runs one step past the text to write a terminating zero, so a text takes 2*(size+1)
    // bytes.
    for (size_t i = 0; i <= text.size(); ++i) {
      uint16_t c = i < text.size() ? static_cast<uint16_t>(text[i]) : 0;
      memcpy(&bytes[at + 2 * i], &c, 2);
    }
  }
  // An entry at a file offset, linked to `next`; its end record follows it.
  void PutEntry(uint32_t at, const std::wstring& text, uint32_t next, uint64_t time) {
    // The length is twice the characters plus 20, the same relation the message-log test checks on
    // real entries. For "first" that is 30, so the entry at 10400 ends at 10430, inside the area
    // that ends at 10624.
    const uint32_t length = 2 * static_cast<uint32_t>(text.size()) + 20;
    Put32(at, length);
    Put32(at + 4, next);
    // The 64-bit time is stored as its low half followed by its high half.
    Put32(at + 8, static_cast<uint32_t>(time));
    Put32(at + 12, static_cast<uint32_t>(time >> 32));
    PutText(at + 16, text);
  }
  std::vector<uint8_t> bytes;
};

// Damaged images still decode successfully and their faults are listed in report.problems. A false
// result here therefore fails the test.
report_reader::DecodedReport Decode(const Image& image) {
  report_reader::DecodedReport report;
  std::wstring error;
  EXPECT_TRUE(report_reader::DecodeReport(image.bytes, &report, &error)) << ToUtf8(error);
  return report;
}

constexpr uint64_t kNoon = 133000000000000000ull;  // some day in 2022, UTC

TEST(ReportReader, MessageLogIsReadFromTheOldestEntryAcrossTheWrap) {
  Image image;
  // Oldest near the area's end, wrapping to its start.
  image.PutEntry(10400, L"first", report_offset::kLogArea, kNoon);
  // Its next offset, 9600+32, is the byte right after its own 32 bytes. Those bytes are still zero
  // and end the chain.
  image.PutEntry(report_offset::kLogArea, L"second", report_offset::kLogArea + 32, kNoon + 10000);
  // This replaces the oldest offset the constructor set, so reading begins at "first".
  image.Put32(report_offset::kLogOldestOffset, 10400);
  image.Put32(report_offset::kFileCount, 1);
  // One file entry: value1 is 7, value2 is 8, and the path follows at +8.
  image.Put32(kListOffset, 7);
  image.Put32(kListOffset + 4, 8);
  image.PutText(kListOffset + 8, L"C:\\logs\\app.log");
  report_reader::DecodedReport report = Decode(image);
  ASSERT_EQ(2u, report.log.size());
  EXPECT_EQ(L"first", report.log[0].text);
  EXPECT_EQ(L"second", report.log[1].text);
  EXPECT_EQ(kNoon + 10000, report.log[1].time);
  ASSERT_EQ(1u, report.files.size());
  EXPECT_EQ(7u, report.files[0].value1);
  EXPECT_EQ(L"C:\\logs\\app.log", report.files[0].path);
  EXPECT_TRUE(report.problems.empty());
  std::string text = report_reader::FormatText(report, L"test", {});
  // The text form prints each entry after its UTC time and two spaces.
  EXPECT_NE(std::string::npos, text.find("UTC  first")) << text;
}

TEST(ReportReader, DamagedImagesAreReportedNotTrusted) {
  struct Case {
    const char* name;
    void (*damage)(Image&);
    const wchar_t* problem;
    size_t logEntries;
  } cases[] = {
      {"chain that loops", [](Image& i) { i.PutEntry(report_offset::kLogArea, L"again", report_offset::kLogArea, kNoon); }, L"does not end", 0},
      {"next offset past the area", [](Image& i) { i.PutEntry(report_offset::kLogArea, L"one", 50000, kNoon); }, L"leaves the log area", 1},
      {"entry longer than the area", [](Image& i) { i.Put32(report_offset::kLogArea, 4000); }, L"bad length", 0},
      {"oldest offset before the area", [](Image& i) { i.Put32(report_offset::kLogOldestOffset, 100); }, L"leaves the log area", 0},
      {"more files than the list holds", [](Image& i) { i.Put32(report_offset::kFileCount, 1000); }, L"exceeds", 0},
      {"file shorter than its total size", [](Image& i) { i.bytes.resize(9700); }, L"shorter", 0},
      {"file list offset outside the file", [](Image& i) { i.Put32(report_offset::kFileListOffset, 0x7FFFFFFF); }, L"outside", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh image, so each kind of damage is seen on its own.
    Image image;
    c.damage(image);
    report_reader::DecodedReport report = Decode(image);
    bool found = false;
    for (const std::wstring& problem : report.problems) found = found || problem.find(c.problem) != std::wstring::npos;
    EXPECT_TRUE(found);
    // A self-linked chain leaves its entry count open. Every other case fixes how many entries the
    // reader keeps before it stops.
    if (std::string(c.name) != "chain that loops") {
      EXPECT_EQ(c.logEntries, report.log.size());
    }
    // Whatever the count field claims, no more files than the list's two slots come back.
    EXPECT_LE(report.files.size(), kListCapacity);
  }
}

// Offsets of another layout mean nothing here: nothing of it is read.
TEST(ReportReader, UnknownFormatVersionIsRefused) {
  Image image;
  // This is any value other than kReportFormatVersion; the decoder fails and says why.
  image.Put32(report_offset::kFormatVersion, 0x00020001);
  report_reader::DecodedReport report;
  std::wstring error;
  EXPECT_FALSE(report_reader::DecodeReport(image.bytes, &report, &error));
  EXPECT_NE(std::wstring::npos, error.find(L"unknown format version")) << ToUtf8(error);
}

TEST(ReportReader, TooShortForAHeadIsRefused) {
  report_reader::DecodedReport report;
  std::wstring error;
  // The buffer is one byte short of the log area's start at 9600.
  EXPECT_FALSE(report_reader::DecodeReport(std::vector<uint8_t>(9599, 0), &report, &error));
  EXPECT_FALSE(error.empty());
}

TEST(ReportReader, JsonEscapesTextsFromTheReport) {
  Image image;
  // The user-abort kind makes the report carry the text stored at kAbortText.
  image.Put32(report_offset::kReportKind, ReportKindUserAbort);
  image.PutText(report_offset::kAbortText, L"say \"no\"\\\n\x01 \x00e9");
  std::string json = report_reader::FormatJson(Decode(image), L"test", {});
  EXPECT_NE(std::string::npos, json.find("\"text\": \"say \\\"no\\\"\\\\\\u000a\\u0001 \xc3\xa9\"")) << json;
}

}  // namespace
