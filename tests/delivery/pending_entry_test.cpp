// The description of a pending report survives any value a user types (tabs,
// line breaks, backslashes, non-ASCII) and refuses a damaged file.
#include "pending_entry.h"

#include <gtest/gtest.h>

namespace {

// The manifest goes through FormatManifest and back through ParseManifest. The comment holds CR
// LF, a tab, a backslash and the UTF-8 bytes of an accented letter, and the file name holds a tab,
// so characters the format could use as separators must come back unchanged.
TEST(PendingEntry, DescriptionRoundTripsEveryValue) {
  delivery::EntryManifest manifest;
  manifest.url = L"http://127.0.0.1:1/x";
  manifest.SetField("comment", "line 1\r\nline\t2 \\ end \xc3\xa9");
  manifest.SetField("guid", "0123");
  manifest.SetField("guid", "4567");  // a later value replaces the first
  manifest.files.push_back({"attachment_1", L"a\tb.txt", L"attachment_1-a_b.txt", "application/octet-stream", 0});
  manifest.missing.push_back(L"C:\\gone\\file.log");
  // 123456789012 is larger than 2^32, so the size must be kept as a 64-bit number through the
  // text.
  manifest.overLimit.emplace_back(L"C:\\big.bin", 123456789012ULL);

  delivery::EntryManifest read;
  ASSERT_TRUE(delivery::ParseManifest(delivery::FormatManifest(manifest), &read));
  EXPECT_EQ(manifest.url, read.url);
  EXPECT_EQ(manifest.fields, read.fields);
  // Two fields, not three: the repeated guid is stored once.
  ASSERT_EQ(2u, read.fields.size());
  EXPECT_EQ("4567", read.Field("guid"));
  ASSERT_EQ(1u, read.files.size());
  EXPECT_EQ(L"a\tb.txt", read.files[0].fileName);
  EXPECT_EQ(manifest.missing, read.missing);
  EXPECT_EQ(manifest.overLimit, read.overLimit);
}

TEST(PendingEntry, DamagedDescriptionsAreRefused) {
  delivery::EntryManifest read;
  EXPECT_FALSE(delivery::ParseManifest("field\tproduct\tx\r\n", &read)) << "no url";
  EXPECT_FALSE(delivery::ParseManifest("url\thttp://h/\r\nfield\tonly-name\r\n", &read));
  EXPECT_FALSE(delivery::ParseManifest("url\thttp://h/\r\nsomething\ta\r\n", &read));
}

TEST(PendingEntry, NamesSortOldestFirstAndGiveTheirTime) {
  std::wstring first = delivery::NewEntryName(delivery::NewGuid());
  // The pause makes the second stamp later, so the names compare in creation order; EntryTime
  // reads the stamp back and gives 0 for a name that has none.
  Sleep(20);
  std::wstring second = delivery::NewEntryName(delivery::NewGuid());
  EXPECT_LT(first, second);
  EXPECT_LE(delivery::EntryTime(first), delivery::EntryTime(second));
  EXPECT_NE(0u, delivery::EntryTime(first));
  EXPECT_EQ(0u, delivery::EntryTime(L"not-a-stamp"));
  EXPECT_NE(delivery::NewGuid(), delivery::NewGuid());
}

}  // namespace
