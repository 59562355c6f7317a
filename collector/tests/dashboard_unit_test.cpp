/*
 * Unit tests for the dashboard's pure helpers, each checked against exact expected strings. These
 * cover HTML escaping and filling, word breaks in long names, query strings, calendar days and
 * times, the daily SVG chart and the wording of exceptions. The Bars helper pulls each bar's
 * position, height and tooltip out of the chart's SVG by regex, so the chart tests can check the
 * pixels and not just the presence of markup.
 */
#include <gtest/gtest.h>

#include <regex>

#include "dashboard/calendar_days.h"
#include "dashboard/daily_chart.h"
#include "dashboard/exception_words.h"
#include "dashboard/html.h"

namespace collector::dashboard {
namespace {

// Texts a client may send to break out of an element or an attribute.
const char* const kHostile[] = {
    "<script>alert(1)</script>", "\"><img src=x onerror=alert(2)>",
    "' onmouseover='alert(3)",   "</pre></td></tr></table><script>alert(4)</script>",
    "&lt;already escaped&gt;",
};

// Each hostile text goes in as const char*, std::string and string_view, so all three argument
// kinds must come out escaped alike, both in attributes and in element text.
TEST(Html, TextInAPatternIsEscapedInElementsAndAttributes) {
  for (const char* text : kHostile) {
    std::string escaped = EscapeHtml(text);
    // None of the four characters that end an element or a quoted attribute may remain.
    EXPECT_EQ(escaped.find_first_of("<>\"'"), std::string::npos) << text;
    EXPECT_EQ(
        Fill("<td title=\"{}\">{}</td><a href='/x?q={}'>", {text, std::string(text), std::string_view(text)}).html(),
        "<td title=\"" + escaped + "\">" + escaped + "</td><a href='/x?q=" + escaped + "'>")
        << text;
  }
  EXPECT_EQ(EscapeHtml("a&b<c>\"'"), "a&amp;b&lt;c&gt;&quot;&#39;");
  EXPECT_EQ(EscapeHtml("&lt;"), "&amp;lt;");  // escaped once more: shown as the client wrote it
}

TEST(Html, MarkupGoesInAsItIsAndNumbersAsDigits) {
  // Text given to Fill is escaped when the Markup is made. Later, the Markup is inserted without a
  // second escape, so "<i>" appears once as &lt;i&gt;.
  Markup inner = Fill("<b>{}</b>", {"<i>"});
  // Integers, including a negative long long, are written as plain decimal digits.
  EXPECT_EQ(Fill("<p>{} {} {}</p>", {inner, 42, -7LL}).html(), "<p><b>&lt;i&gt;</b> 42 -7</p>");
  EXPECT_EQ(Fill("{} {}", {"only one"}).html(), "only one {}");  // a missing piece leaves the mark
}

TEST(Html, LongNamesMayBreakAtTheirJointsOnly) {
  // A <wbr> goes after each "::", "(" and "," so the browser can wrap only there.
  EXPECT_EQ(Breakable("ns::Parse(char const*, int)").html(), "ns::<wbr>Parse(<wbr>char const*,<wbr> int)");
  // Path separators are joints too, and the text between them is still escaped.
  EXPECT_EQ(Breakable("C:\\src/a<b>.cpp").html(), "C:\\<wbr>src/<wbr>a&lt;b&gt;.cpp");
  EXPECT_EQ(Breakable("plain").html(), "plain");
}

TEST(Html, QueryStringsEncodeEveryReservedCharacter) {
  // The empty version is dropped, and spaces become %20, not '+'.
  EXPECT_EQ(QueryString({{"product", "A&B = <C>"}, {"version", ""}, {"page", "2"}}),
            "?product=A%26B%20%3D%20%3CC%3E&page=2");
  EXPECT_EQ(QueryString({{"signature", "app.exe!Parse | lib.dll+0x30"}}),
            "?signature=app.exe%21Parse%20%7C%20lib.dll%2B0x30");
  // When every value is empty there is no '?' either.
  EXPECT_EQ(QueryString({{"a", ""}}), "");
  // Multi-byte text is encoded byte by byte, and '/' is encoded as well.
  EXPECT_EQ(EncodeUrlPart("\xC3\xA9/"), "%C3%A9%2F");
}

TEST(CalendarDays, OnlyRealDaysInTheStoredForm) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {{"2026-12-13", true}, {"2028-02-29", true},     {"2026-02-29", false}, {"2026-13-01", false},
               {"2026-1-01", false}, {"2026-12-13T00", false}, {"", false},           {"20a6-12-13", false}};
  for (const auto& c : cases) EXPECT_EQ(ValidDay(c.text).has_value(), c.valid) << c.text;
  // Steps cross a year end, go back into a leap February and go back across a month.
  EXPECT_EQ(AddDays("2026-12-31", 1), "2027-01-01");
  EXPECT_EQ(AddDays("2028-03-01", -1), "2028-02-29");
  EXPECT_EQ(AddDays("2026-03-29", -29), "2026-02-28");
}

TEST(CalendarDays, TimesReadAlikeWithOrWithoutLeadingZeros) {
  // Unpadded hours, minutes and seconds are padded to two digits.
  EXPECT_EQ(ReadableTime("2026-12-13 1:2:3"), "2026-12-13 01:02:03");
  EXPECT_EQ(ReadableTime("2026-12-13T04:11:01.414Z"), "2026-12-13 04:11:01");
  // The second argument keeps the milliseconds that the default drops.
  EXPECT_EQ(ReadableTime("2026-12-13T01:21:00.026Z", true), "2026-12-13 01:21:00.026");
  // Text that is not a time, or a time with an impossible month, comes back unchanged.
  EXPECT_EQ(ReadableTime("yesterday"), "yesterday");
  EXPECT_EQ(ReadableTime("2026-99-13 1:2:3"), "2026-99-13 1:2:3");
  // Digit runs compare as numbers, so second 10 sorts after 9, unlike a plain text comparison.
  EXPECT_GT(DigitRuns("2026-12-13 1:2:10"), DigitRuns("2026-12-13 1:2:9"));
}

struct Bar {
  std::string x, y, height, title;
};

// The pattern fixes attribute order, class and width 4. A bar written any other way is not
// counted, and the size checks then fail.
std::vector<Bar> Bars(const std::string& svg) {
  std::vector<Bar> bars;
  std::regex rect(
      R"re(<rect class="day" x="(\d+)" y="(\d+)" width="4" height="(\d+)"><title>([^<]*)</title></rect>)re");
  for (std::sregex_iterator it(svg.begin(), svg.end(), rect), end; it != end; ++it)
    bars.push_back({(*it)[1], (*it)[2], (*it)[3], (*it)[4]});
  return bars;
}

TEST(DailyChart, OneBarPerDayScaledToTheBusiestDay) {
  // Five days ending on the given day. A count dated outside that window (99) is dropped, and days
  // without a count get 0.
  auto days =
      DaySeries("2026-12-13", 5, {{"2026-12-10", 10}, {"2026-12-11", 5}, {"2026-12-13", 1}, {"2026-12-01", 99}});
  ASSERT_EQ(days.size(), 5u);
  EXPECT_EQ(days.front().day, "2026-12-09");
  EXPECT_EQ(days.back().day, "2026-12-13");
  std::string svg = DailyChart(days).html();
  auto bars = Bars(svg);
  ASSERT_EQ(bars.size(), 5u) << svg;
  // The busiest day (10) fills 28 px and 5 gets 14. 1 gives 2.8, which is drawn as 3.
  const char* heights[] = {"0", "28", "14", "0", "3"};  // 1 of 10 rounds up to 3 of 28 pixels
  for (size_t i = 0; i < bars.size(); ++i) {
    EXPECT_EQ(bars[i].height, heights[i]) << i;
    // The y value is 28 minus the height, so every bar stands on the same base line.
    EXPECT_EQ(std::stoi(bars[i].y) + std::stoi(bars[i].height), 28) << "bars stand on the base line";
    // Bars are 4 px wide at a 5 px step, which leaves a 1 px gap.
    EXPECT_EQ(bars[i].x, std::to_string(i * 5));
  }
  EXPECT_EQ(bars[1].title, "2026-12-10: 10 reports");
  EXPECT_EQ(bars[4].title, "2026-12-13: 1 report");
  // The total is 10 + 5 + 1 = 16; the 99 outside the window is not counted.
  EXPECT_NE(svg.find("aria-label=\"16 reports from 2026-12-09 to 2026-12-13, at most 10 a day\""), std::string::npos);
  EXPECT_EQ(svg.find("<script"), std::string::npos);
}

TEST(DailyChart, ASingleReportBesideAPeakStaysVisibleAndEmptyDaysDrawNothing) {
  // Against a peak of 1000, one report is expected at 2 px, not the 0.028 px its share gives,
  // while a zero day stays at 0.
  auto bars = Bars(DailyChart({{"2026-12-12", 1000}, {"2026-12-13", 1}, {"2026-12-14", 0}}).html());
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_EQ(bars[0].height, "28");
  EXPECT_EQ(bars[1].height, "2");
  EXPECT_EQ(bars[2].height, "0");
  // Thirty empty days still draw thirty zero-height bars, and the label reports 0.
  std::string empty = DailyChart(DaySeries("2026-12-13", 30, {})).html();
  EXPECT_EQ(Bars(empty).size(), 30u);
  EXPECT_NE(empty.find("0 reports from 2026-11-14 to 2026-12-13"), std::string::npos) << empty;
}

TEST(ExceptionInWords, NamesTheFaultAndWhatWasTouched) {
  struct Case {
    const char* code;
    const char* name;
    const char* address;
    const char* words;
  } cases[] = {
      {"0xC0000005", "EXCEPTION_ACCESS_VIOLATION_WRITE", "0x00000010", "Access violation: write to address 0x00000010"},
      {"0xc0000005", "EXCEPTION_ACCESS_VIOLATION_READ", "0x00000000", "Access violation: read from address 0x00000000"},
      {"0xC0000005", "EXCEPTION_ACCESS_VIOLATION_EXEC", "0x41414141",
       "Access violation: execution of address 0x41414141"},
      {"0xC00000FD", "EXCEPTION_STACK_OVERFLOW", "0x00401000", "Stack overflow at 0x00401000"},
      {"0xC0000094", "EXCEPTION_INT_DIVIDE_BY_ZERO", "", "Integer division by zero"},
      {"0xE06D7363", "", "0x7c812afb", "C++ exception not caught at 0x7c812afb"},
      {"0x12345678", "0x12345678", "0x1", "Exception 0x12345678 at 0x1"},
      {"0x12345678", "SOME_NAME", "", "SOME_NAME (0x12345678)"},
      {"0x12345678", "", "", "Exception 0x12345678"},
      {"", "", "", ""},
  };
  // From the cases: the code matches in either letter case, and the name's suffix picks read,
  // write or execution. An empty address drops the "at" part. A name equal to the code falls back
  // to the generic wording, and all-empty input gives an empty text.
  for (const auto& c : cases) EXPECT_EQ(ExceptionInWords(c.code, c.name, c.address), c.words) << c.code << c.name;
}

}  // namespace
}  // namespace collector::dashboard
