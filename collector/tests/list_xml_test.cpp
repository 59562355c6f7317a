/*
 * Checks the reader for flat XML lists. The root element's attributes land in root, and each
 * matching item nested inside it lands as one attribute map. Entity and character references are
 * decoded on the way.
 */
#include "list_xml.h"

#include <gtest/gtest.h>

namespace collector {
namespace {

TEST(ListXml, ReadsErrorListAsTheLibraryWritesIt) {
  // CRLF line ends and a space before the root's closing bracket must both be accepted.
  const char text[] =
      "<errList cid=\"C-42\" >\r\n"
      "<err id=\"1001\" info=\"disk &lt;C:&gt; &amp; &quot;full&quot; &apos;x&apos;\" time=\"2026-5-7 9:3:1\"/>\r\n"
      "<err id=\"1002\" info=\"caf&#233; &#x41;\" time=\"2026-12-13 10:20:30\"/>\r\n"
      "</errList>\r\n";
  ListXml list;
  ASSERT_TRUE(ParseListXml(text, "errList", "err", list));
  EXPECT_EQ(list.root["cid"], "C-42");
  ASSERT_EQ(list.items.size(), 2u);
  EXPECT_EQ(list.items[0]["info"], "disk <C:> & \"full\" 'x'");
  EXPECT_EQ(list.items[0]["time"], "2026-5-7 9:3:1");
  // Decimal and hexadecimal character references both come out as UTF-8 bytes.
  EXPECT_EQ(list.items[1]["info"], "caf\xC3\xA9 A");
}

TEST(ListXml, ItemsBeforeTheRootOrOtherElementsAreIgnored) {
  ListXml list;
  ASSERT_TRUE(ParseListXml("<?xml version=\"1.0\"?><vir name=\"early\"/><virlist cid=\"c\"><x a=\"1\"/>"
                           "<vir name=\"W32.A\" md5=\"00ff\" num=\"3\"/></virlist>",
                           "virlist", "vir", list));
  ASSERT_EQ(list.items.size(), 1u);
  EXPECT_EQ(list.items[0]["name"], "W32.A");
  EXPECT_EQ(list.items[0]["num"], "3");
}

TEST(ListXml, RejectsBrokenOrForeignText) {
  // Empty text, binary bytes, an unclosed quote, an unquoted value, an unclosed tag and a root of
  // another name must each make parsing fail.
  for (const char* text : {"", "PK\x03\x04 binary", "<errList cid=\"x\"><err id=\"1 info=2/>",
                           "<errList cid=x>", "<errList cid=\"1\"", "<virlist cid=\"1\"></virlist>"}) {
    ListXml list;
    EXPECT_FALSE(ParseListXml(text, "errList", "err", list)) << text;
  }
}

}  // namespace
}  // namespace collector
