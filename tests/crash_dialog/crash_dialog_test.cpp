// The crash dialog as a user meets it: the probe shows it for a fixture report on a
// desktop of its own, and each case reads its texts and works it through its own
// controls (button clicks, keys, mnemonics), then checks what the send action got.
#include <gtest/gtest.h>

#include <windows.h>

#include <cwctype>

#include "crash_dialog_ids.h"
#include "dialog_driver.h"
#include "test_support.h"

namespace {

using namespace dialog_test;
using testing_support::TempDir;

// Every ShownDialog starts the probe on a brand-new desktop, so each case pays this wait before
// its dialog appears; kActMs bounds each later step, from a click to the probe's exit.
constexpr DWORD kAppearMs = 30000;  // the first window on a new desktop brings the desktop up
constexpr DWORD kActMs = 10000;

// The probe showing its dialog for a fixture report of `kind`; dialog is null when
// it did not show. The send action writes into sent.txt in a folder of its own.
struct ShownDialog {
  // Builds the probe's command line as KIND, the quoted path of sent.txt, then any extra flags:
  // kind "crash" with extra "--later" gives crash "<folder>\sent.txt" --later. folder and probe
  // are declared first, so both exist before this body runs. dialog stays null when Start fails or
  // WaitForDialog times out, which each test checks with ASSERT_NE before touching it.
  explicit ShownDialog(const std::wstring& kind, const std::wstring& extra = L"", const std::wstring& screen = L"") {
    std::wstring arguments = kind + L" \"" + (folder / L"sent.txt") + L"\"" + (extra.empty() ? L"" : L" " + extra);
    if (probe.Start(arguments, screen)) dialog = probe.WaitForDialog(kAppearMs);
  }
  // Reads sent.txt whole as bytes; the probe appends its lines in UTF-8, so comparing with narrow
  // literals compares those bytes directly.
  std::string Output() const {
    std::vector<uint8_t> bytes = testing_support::ReadFileBytes(folder / L"sent.txt");
    return std::string(bytes.begin(), bytes.end());
  }
  TempDir folder;
  ProbeOnDesktop probe;
  HWND dialog = nullptr;
};

// The Alt+letter of a label or button ("&Send" gives 's'), or 0.
wchar_t Mnemonic(HWND control) {
  // Sixteen characters are enough for the two class names compared here; a longer name is
  // truncated and then matches neither.
  wchar_t className[16] = L"";
  GetClassNameW(control, className, 16);
  // Only static labels without SS_NOPREFIX underline the letter after '&', so only those labels
  // and buttons can carry an Alt+letter.
  bool label = lstrcmpiW(className, L"Static") == 0 && !(GetWindowLongW(control, GWL_STYLE) & SS_NOPREFIX);
  if (!label && lstrcmpiW(className, L"Button") != 0) return 0;
  wchar_t text[256] = L"";
  GetWindowTextW(control, text, 256);
  // A "&&" is a literal ampersand, so the extra ++c skips its second character. For "Save &&
  // &Send" the pair is skipped and 's' comes from "&Send". The loop stops before the last
  // character, so a trailing '&' gives 0.
  for (const wchar_t* c = text; c[0] && c[1]; ++c) {
    if (c[0] == L'&' && c[1] != L'&') return static_cast<wchar_t>(towlower(c[1]));
    if (c[0] == L'&') ++c;
  }
  return 0;
}

// Visible controls that overlap each other or reach outside the client area, and
// Alt+letters that two visible controls share (only the first would ever answer).
std::string LayoutProblems(HWND dialog) {
  // Rectangles are compared in client coordinates: the client rectangle starts at 0,0, and each
  // child's screen rectangle is mapped into the dialog's client space as two points.
  RECT client;
  GetClientRect(dialog, &client);
  std::vector<std::pair<int, RECT>> placed;
  // The first pass collects visible children with their ids, so hidden controls, such as the
  // details while closed, never count as overlapping.
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    RECT rect;
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    placed.push_back({GetDlgCtrlID(child), rect});
  }
  std::string problems;
  std::wstring letters;
  // The second pass reports a letter once for each extra control that reuses it: three buttons
  // with Alt+S give two reports.
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t letter = IsWindowVisible(child) ? Mnemonic(child) : 0;
    if (letter && letters.find(letter) != std::wstring::npos) {
      problems += "Alt+" + std::string(1, static_cast<char>(letter)) + " is used twice; ";
    }
    if (letter) letters += letter;
  }
  for (size_t i = 0; i < placed.size(); ++i) {
    const RECT& a = placed[i].second;
    // This also flags a control with zero or negative width or height, which takes no room
    // although IsWindowVisible says it is shown.
    if (a.left < client.left || a.top < client.top || a.right > client.right || a.bottom > client.bottom ||
        a.right <= a.left || a.bottom <= a.top) {
      problems += "control " + std::to_string(placed[i].first) + " is outside the client area or empty; ";
    }
    // Each pair is checked once, since j starts past i. RECT right and bottom are exclusive, so
    // controls that only touch at an edge don't intersect.
    for (size_t j = i + 1; j < placed.size(); ++j) {
      RECT overlap;
      if (IntersectRect(&overlap, &a, &placed[j].second)) {
        problems += "controls " + std::to_string(placed[i].first) + " and " + std::to_string(placed[j].first) + " overlap; ";
      }
    }
  }
  // Empty means no problems, which is what every test compares against; the text names the ids, so
  // a failure shows which controls clash.
  return problems;
}

TEST(CrashDialog, TellsWhatHappenedAndWhatTheReportCarries) {
  // The "crash" fixture faults writing an address in the demo host, and its version strings supply
  // the title, heading and version line checked below.
  ShownDialog shown(L"crash");
  HWND dialog = shown.dialog;
  ASSERT_NE(dialog, nullptr);

  wchar_t title[100] = L"";
  SendMessageW(dialog, WM_GETTEXT, 100, reinterpret_cast<LPARAM>(title));
  EXPECT_EQ(std::wstring(title), L"Marlune Demo Host");
  EXPECT_EQ(ControlText(dialog, kCrashDialogHeading), L"Marlune Demo Host stopped working");
  EXPECT_EQ(ControlText(dialog, kCrashDialogVersion), L"Version 2.4.1.7 from Marlune");
  EXPECT_EQ(ControlText(dialog, kCrashDialogWhat),
            L"It stopped because of an access violation writing address 0x00000010 in report_demo_host.exe.");
  EXPECT_EQ(FocusedId(dialog), IDOK) << "Enter sends, as the default button says";

  HWND list = GetDlgItem(dialog, kCrashDialogFiles);
  // Five rows, one per file the probe hands over. 10240 + 2048 = 12288 bytes is exactly 12 KB,
  // 191488 bytes is 187 KB, and 3565158 bytes is 3.4 MB. The probe flags trace.log as missing,
  // shown with a dash for its size, and capture.bin as over the limit.
  ASSERT_EQ(ListRows(list), 5);
  const wchar_t* expected[5][3] = {{L"MarluneApp4120.qvrp", L"12 KB", L""},
                                   {L"MarluneApp4120.dmp", L"187 KB", L""},
                                   {L"settings.ini", L"1.2 KB", L""},
                                   {L"trace.log", L"\u2013", L"missing, not sent"},
                                   {L"capture.bin", L"3.4 MB", L"over the size limit, not sent"}};
  for (int row = 0; row < 5; ++row) {
    for (int column = 0; column < 3; ++column) {
      EXPECT_EQ(ListCell(list, row, column), expected[row][column]) << "row " << row << " column " << column;
    }
  }
  std::wstring log = ControlText(dialog, kCrashDialogLog);
  EXPECT_NE(log.find(L"log line 10: opening settings.ini"), std::wstring::npos);
  EXPECT_NE(log.find(L"log line 3"), std::wstring::npos);
  EXPECT_EQ(log.find(L"log line 2"), std::wstring::npos) << "only the last eight lines";

  // The details open and close under their button, and nothing overlaps either way.
  EXPECT_FALSE(IsShown(dialog, kCrashDialogFiles));
  // Layout is checked with the details closed and again once they are open, since each state shows
  // a different set of controls.
  EXPECT_EQ(LayoutProblems(dialog), "");
  RECT closed;
  GetWindowRect(dialog, &closed);
  // Alt+R opens the details. PressMnemonic only posts and returns at once, so the toggle's caption
  // turning to "<<" is the sign that the details have opened.
  PressMnemonic(dialog, L'r');
  ASSERT_TRUE(WaitForText(dialog, kCrashDialogDetailsToggle, L"<<", kActMs));
  EXPECT_TRUE(IsShown(dialog, kCrashDialogFiles));
  EXPECT_TRUE(IsShown(dialog, kCrashDialogLog));
  RECT open;
  GetWindowRect(dialog, &open);
  // The dialog grows to make room for the details rather than laying them over existing controls.
  EXPECT_GT(open.bottom - open.top, closed.bottom - closed.top);
  EXPECT_EQ(LayoutProblems(dialog), "");
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  // The intersection with the work area equals the frame only when no part of the open dialog lies
  // outside it.
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTOPRIMARY), &monitor));
  RECT onScreen;
  IntersectRect(&onScreen, &open, &monitor.rcWork);
  EXPECT_TRUE(EqualRect(&onScreen, &open)) << "the open dialog (height " << open.bottom - open.top
                                           << ") stays inside the work area (height "
                                           << monitor.rcWork.bottom - monitor.rcWork.top << ")";

  // Tab visits every control a user works with, in reading order, and wraps.
  const int order[] = {kCrashDialogDetailsToggle, kCrashDialogFiles, kCrashDialogLog, kCrashDialogComment,
                       kCrashDialogEmail, IDOK, IDCANCEL, kCrashDialogDetailsToggle};
  // From the toggle, GetNextDlgTabItem steps forward seven times. The last expected id is the
  // toggle again, which shows the order wraps from Cancel back to the first stop.
  HWND at = GetDlgItem(dialog, order[0]);
  for (size_t i = 1; i < sizeof(order) / sizeof(order[0]); ++i) {
    at = GetNextDlgTabItem(dialog, at, FALSE);
    EXPECT_EQ(GetDlgCtrlID(at), order[i]) << "tab stop " << i;
  }

  // Escape declines, so the probe writes only "returned=0" and sent.txt gets no comment or e-mail
  // line.
  PressKey(dialog, VK_ESCAPE);
  ASSERT_TRUE(shown.probe.WaitForCleanExit(kActMs));
  EXPECT_EQ(shown.Output(), "returned=0\n");
}

// name is the test-name suffix, kind is the probe's KIND argument, and the other two fields are
// the exact texts the heading and the explanation must read.
struct KindCase {
  const char* name;
  const wchar_t* kind;
  const wchar_t* heading;
  const wchar_t* whatHappened;
};

class CrashDialogWords : public testing::TestWithParam<KindCase> {};

TEST_P(CrashDialogWords, NameWhatHappenedForEachKindOfReport) {
  ShownDialog shown(GetParam().kind);
  HWND dialog = shown.dialog;
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(ControlText(dialog, kCrashDialogHeading), GetParam().heading);
  EXPECT_EQ(ControlText(dialog, kCrashDialogWhat), GetParam().whatHappened);
  // Cancel closes each case so the probe ends, and WaitForCleanExit passes only on exit code 0.
  SendMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
  ASSERT_TRUE(shown.probe.WaitForCleanExit(kActMs));
}

// The abort and install explanations quote the probe's fixture strings inside curly quotes; the
// crash kind is covered by the first test.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CrashDialogWords,
    testing::Values(
        KindCase{"Deadlock", L"deadlock", L"Marlune Demo Host stopped responding",
                 L"It did not respond for a while. The report tells what it was busy with."},
        KindCase{"UserAbort", L"abort", L"Marlune Demo Host stopped working",
                 L"It ended itself because it could not go on: \u201CThe settings file is damaged & cannot be read.\u201D"},
        KindCase{"InstallFailure", L"install", L"Marlune Demo Host could not be installed",
                 L"The installation did not finish: \u201CThe disk is full.\u201D"}),
    [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

// Three ways to send: clicking Send, pressing Enter inside the e-mail box, and the Send button's
// Alt+S.
enum class Press { kClick, kEnterInEmailBox, kMnemonic };

struct SendCase {
  const char* name;
  Press press;
  const wchar_t* extraArguments;
  const wchar_t* outcome;  // part of the status line after sending
};

class CrashDialogSend : public testing::TestWithParam<SendCase> {};

TEST_P(CrashDialogSend, HandsCommentAndEmailToTheSendActionAndShowsTheOutcome) {
  const SendCase& c = GetParam();
  ShownDialog shown(L"crash", c.extraArguments);
  HWND dialog = shown.dialog;
  ASSERT_NE(dialog, nullptr);
  // Type posts each character and sends "\n" as a carriage return. The probe's OneLine then writes
  // that break as a literal \n and each é as two UTF-8 bytes, which gives the expected output at
  // the end.
  ASSERT_TRUE(Type(dialog, kCrashDialogComment, L"It crashed\nwhile saving \u00E9t\u00E9.txt"));
  ASSERT_TRUE(Type(dialog, kCrashDialogEmail, L"user@example.org"));
  switch (c.press) {
    case Press::kClick:
      SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
      break;
    case Press::kEnterInEmailBox:
      // Alt+E moves the focus to the e-mail box. The wait confirms it arrived before Enter is
      // posted, because PressKey targets whatever has the focus at that moment.
      PressMnemonic(dialog, L'e');
      ASSERT_TRUE(testing_support::WaitUntil([&] { return FocusedId(dialog) == kCrashDialogEmail; }, 5000,
                                             "Alt+E to move to the e-mail box"))
          << "the focus is on control " << FocusedId(dialog);
      PressKey(dialog, VK_RETURN);
      break;
    case Press::kMnemonic:
      PressMnemonic(dialog, L's');
      break;
  }
  // WaitForText matches a part, so the Enter case checks only the report id while the click case
  // checks the whole thank-you line; with --later the probe reports not delivered and the status
  // shows its message.
  ASSERT_TRUE(WaitForText(dialog, kCrashDialogStatus, c.outcome, kActMs)) << testing_support::Narrow(ControlText(dialog, kCrashDialogStatus));
  // After sending, Send is hidden and Cancel turns into Close, so the following Enter closes the
  // dialog.
  EXPECT_FALSE(IsShown(dialog, IDOK)) << "nothing left to send";
  EXPECT_EQ(ControlText(dialog, IDCANCEL), L"&Close");
  EXPECT_EQ(LayoutProblems(dialog), "");
  PressKey(dialog, VK_RETURN);  // Enter now closes
  ASSERT_TRUE(shown.probe.WaitForCleanExit(kActMs));
  // The send action's two lines come first; "returned=1" is appended only after ShowCrashDialog
  // returns kSendRan.
  EXPECT_EQ(shown.Output(),
            "comment=It crashed\\nwhile saving \xC3\xA9t\xC3\xA9.txt\nemail=user@example.org\nreturned=1\n");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CrashDialogSend,
    testing::Values(SendCase{"Click", Press::kClick, L"", L"Thank you, the report was sent. Report id 7f3a-0042."},
                    SendCase{"EnterInEmailBox", Press::kEnterInEmailBox, L"", L"Report id 7f3a-0042."},
                    SendCase{"MnemonicSentLater", Press::kMnemonic, L"--later",
                             L"No connection: the report will be sent later."}),
    [](const testing::TestParamInfo<SendCase>& info) { return std::string(info.param.name); });

enum class Decline { kClick, kEscape, kMnemonic, kCloseBox };

// kNames is indexed by the enum's value, so its entries must stay in the same order as Decline's
// enumerators.
std::string DeclineName(const testing::TestParamInfo<Decline>& info) {
  static const char* const kNames[] = {"Click", "Escape", "Mnemonic", "CloseBox"};
  return kNames[static_cast<int>(info.param)];
}

class CrashDialogDecline : public testing::TestWithParam<Decline> {};

// Text typed into the comment box must never reach sent.txt: every way of closing ends with only
// "returned=0".
TEST_P(CrashDialogDecline, DontSendNeverRunsTheSendAction) {
  ShownDialog shown(L"crash");
  HWND dialog = shown.dialog;
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(Type(dialog, kCrashDialogComment, L"not to be sent"));
  switch (GetParam()) {
    case Decline::kClick:
      SendMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
      break;
    case Decline::kEscape:
      PressKey(dialog, VK_ESCAPE);
      break;
    case Decline::kMnemonic:
      PressMnemonic(dialog, L'n');
      break;
    case Decline::kCloseBox:
      // Posts the same system command that the title bar's close box produces.
      PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
  }
  ASSERT_TRUE(shown.probe.WaitForCleanExit(kActMs));
  EXPECT_EQ(shown.Output(), "returned=0\n");
}

INSTANTIATE_TEST_SUITE_P(Ways, CrashDialogDecline,
                         testing::Values(Decline::kClick, Decline::kEscape, Decline::kMnemonic, Decline::kCloseBox),
                         DeclineName);

TEST(CrashDialog, OpenDetailsStayOnALowScreen) {
  // "1024x600" makes Start register that size for the new desktop, so the work area is at most 600
  // pixels high and the open details must still fit.
  ShownDialog shown(L"crash", L"", L"1024x600");
  HWND dialog = shown.dialog;
  ASSERT_NE(dialog, nullptr);
  SendMessageW(GetDlgItem(dialog, kCrashDialogDetailsToggle), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitForText(dialog, kCrashDialogDetailsToggle, L"<<", kActMs));
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTOPRIMARY), &monitor));
  // This confirms the size setting took effect; otherwise the fit check could pass on a taller
  // default desktop and prove nothing.
  ASSERT_EQ(monitor.rcWork.bottom - monitor.rcWork.top, 600) << "the desktop has the size asked for";
  RECT frame, onScreen;
  GetWindowRect(dialog, &frame);
  IntersectRect(&onScreen, &frame, &monitor.rcWork);
  EXPECT_TRUE(EqualRect(&onScreen, &frame)) << "height " << frame.bottom - frame.top;
  EXPECT_EQ(LayoutProblems(dialog), "");
  PressKey(dialog, VK_ESCAPE);
  ASSERT_TRUE(shown.probe.WaitForCleanExit(kActMs));
}

// With --no-upload the probe sets canSend to false. The dialog then creates no Send button and no
// comment box at all, so GetDlgItem returns null for both. Cancel reads Close, and Enter closes
// without running the send action.
TEST(CrashDialog, WithoutAnUploadAddressOffersNoSending) {
  ShownDialog shown(L"crash", L"--no-upload");
  HWND dialog = shown.dialog;
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(GetDlgItem(dialog, IDOK), nullptr);
  EXPECT_EQ(GetDlgItem(dialog, kCrashDialogComment), nullptr);
  EXPECT_EQ(ControlText(dialog, IDCANCEL), L"&Close");
  EXPECT_NE(ControlText(dialog, kCrashDialogInvite).find(L"stays on this computer"), std::wstring::npos);
  EXPECT_EQ(LayoutProblems(dialog), "");
  PressKey(dialog, VK_RETURN);
  ASSERT_TRUE(shown.probe.WaitForCleanExit(kActMs));
  EXPECT_EQ(shown.Output(), "returned=0\n");
}

}  // namespace
