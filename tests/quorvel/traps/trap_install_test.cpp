// Installing and removing the traps, in this process, with the real registrations.
// No reporter is published here: a trap that runs finds none and stays silent.
#include <gtest/gtest.h>

#include "traps/traps.h"
#include "trap_fixture.h"

namespace {

LONG WINAPI FilterBefore(EXCEPTION_POINTERS*) { return EXCEPTION_CONTINUE_SEARCH; }
LONG WINAPI HostFilter(EXCEPTION_POINTERS*) { return EXCEPTION_CONTINUE_SEARCH; }

// SetUnhandledExceptionFilter returns the previous filter, which is put straight back; the
// process's filter is read and left unchanged.
LPTOP_LEVEL_EXCEPTION_FILTER CurrentFilter() {
  LPTOP_LEVEL_EXCEPTION_FILTER current = SetUnhandledExceptionFilter(nullptr);
  SetUnhandledExceptionFilter(current);
  return current;
}

class TrapInstallTest : public TrapTest {
 protected:
  void SetUp() override {
    TrapTest::SetUp();
    // A known filter is in place before any trap is installed, so each test can check what Install
    // keeps and what Remove puts back; TearDown restores the process's own filter.
    original_ = SetUnhandledExceptionFilter(FilterBefore);
  }
  void TearDown() override {
    TrapTest::TearDown();
    SetUnhandledExceptionFilter(original_);
  }
  LPTOP_LEVEL_EXCEPTION_FILTER original_ = nullptr;
};

TEST_F(TrapInstallTest, InstallRegistersWhatTheSettingsAskAndRemovalTakesItOut) {
  // Covers all three traps and then each trap alone; each case gets its own reporter, so its
  // Install and Remove start from nothing.
  const struct {
    bool front, back, unhandled;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "front " << c.front << " back " << c.back << " unhandled " << c.unhandled);
    TrapSettings settings;
    settings.frontstopTrapper = c.front;
    settings.backstopTrapper = c.back;
    settings.unhandledTrapper = c.unhandled;
    CReporter reporter;
    reporter.Traps().Configure(settings, false);
    reporter.Traps().Install();
    EXPECT_TRUE(reporter.Traps().Installed());
    EXPECT_EQ(c.front, reporter.Traps().FrontstopHandle() != nullptr);
    EXPECT_EQ(c.back, reporter.Traps().BackstopHandle() != nullptr);
    // With the unhandled trap, UnhandledFilter becomes the process filter and FilterBefore is kept
    // as the previous filter; without it, the filter is untouched and nothing is kept.
    EXPECT_EQ(c.unhandled ? UnhandledFilter : FilterBefore, CurrentFilter());
    EXPECT_EQ(c.unhandled ? FilterBefore : nullptr, reporter.Traps().PreviousFilter());
    PVOID front = reporter.Traps().FrontstopHandle();
    PVOID back = reporter.Traps().BackstopHandle();

    reporter.Traps().Remove();
    EXPECT_EQ(nullptr, reporter.Traps().FrontstopHandle());
    EXPECT_EQ(nullptr, reporter.Traps().BackstopHandle());
    EXPECT_EQ(FilterBefore, CurrentFilter());
    // Already unregistered: a second removal by handle finds nothing.
    if (front != nullptr) {
      EXPECT_EQ(0u, RemoveVectoredExceptionHandler(front));
    }
    if (back != nullptr) {
      EXPECT_EQ(0u, removeContinueHandler(back));
    }
    // Installed() still reports true after Remove.
    EXPECT_TRUE(reporter.Traps().Installed());
  }
}

// Remove takes out only its own filter: a filter the host sets later stays in place after the
// first removal and after the second.
TEST_F(TrapInstallTest, AFilterInstalledAfterTheTrapsStaysInPlace) {
  reporter_->Traps().Install();
  SetUnhandledExceptionFilter(HostFilter);
  reporter_->Traps().Remove();
  EXPECT_EQ(HostFilter, CurrentFilter());
  reporter_->Traps().Remove();
  EXPECT_EQ(HostFilter, CurrentFilter());
}

// After one removal, a later Remove leaves a newly set filter alone and the handles stay null.
TEST_F(TrapInstallTest, SecondRemovalChangesNothing) {
  reporter_->Traps().Install();
  reporter_->Traps().Remove();
  SetUnhandledExceptionFilter(HostFilter);
  reporter_->Traps().Remove();
  EXPECT_EQ(HostFilter, CurrentFilter());
  EXPECT_EQ(nullptr, reporter_->Traps().FrontstopHandle());
}

TEST_F(TrapInstallTest, RemovalBeforeInstallDoesNothing) {
  SetUnhandledExceptionFilter(HostFilter);
  reporter_->Traps().Remove();
  EXPECT_EQ(HostFilter, CurrentFilter());
  EXPECT_FALSE(reporter_->Traps().Installed());
}

// A second initialization reads the settings anew while the traps are installed:
// the installed traps keep theirs (a trap may be reading the rules), and what was
// registered must still be taken out.
TEST_F(TrapInstallTest, SettingsReadWhileInstalledChangeNothing) {
  reporter_->Traps().Install();
  PVOID front = reporter_->Traps().FrontstopHandle();
  PVOID back = reporter_->Traps().BackstopHandle();
  // This is limited mode with default-constructed settings; StackOverflowOnly staying false shows
  // that the installed traps keep the settings they were installed with.
  Configure(TrapSettings(), true);
  EXPECT_FALSE(reporter_->Traps().StackOverflowOnly());
  reporter_->Traps().Remove();
  // Both handles come back as already unregistered, because Remove acts on what was installed
  // rather than on the settings read since.
  EXPECT_EQ(0u, RemoveVectoredExceptionHandler(front));
  EXPECT_EQ(0u, removeContinueHandler(back));
  EXPECT_EQ(FilterBefore, CurrentFilter());
}

}  // namespace
