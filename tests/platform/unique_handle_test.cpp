#include "platform/unique_handle.h"

#include <gtest/gtest.h>

#include <utility>

#include "platform/lock_guard.h"
#include "test_support.h"

using namespace testing_support;

namespace {

bool IsOpen(HANDLE handle) {
  DWORD flags = 0;
  return GetHandleInformation(handle, &flags) != FALSE;
}

// Reset closes the old handle, release hands it over unclosed, a move leaves the
// source empty: each handle is closed exactly once.
TEST(UniqueHandle, ResetReleaseAndMoveCloseEachHandleOnce) {
  HANDLE first = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE second = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  {
    UniqueHandle owner(first);
    owner.reset(second);
    EXPECT_FALSE(IsOpen(first));
    UniqueHandle moved(std::move(owner));
    EXPECT_FALSE(owner.valid());
    EXPECT_EQ(second, moved.get());
    HANDLE kept = moved.release();
    EXPECT_EQ(second, kept);
    EXPECT_FALSE(moved.valid());
  }
  EXPECT_TRUE(IsOpen(second)) << "a released handle belongs to the caller";
  CloseHandle(second);
}

// The invalid value is the type's own: a failed CreateFileW is empty and is never
// passed to CloseHandle; a failed event is empty too.
TEST(UniqueHandle, EachTypeKnowsItsInvalidValue) {
  TempDir dir;
  UniqueFileHandle missing(CreateFileW((dir / L"none\\x.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_FALSE(missing);
  EXPECT_EQ(INVALID_HANDLE_VALUE, missing.get());
  UniqueHandle none(OpenEventW(SYNCHRONIZE, FALSE, L"no event of this name"));
  EXPECT_FALSE(none);
  EXPECT_EQ(nullptr, UniqueHandle().get());
  EXPECT_EQ(INVALID_HANDLE_VALUE, UniqueFileHandle().get());
  EXPECT_FALSE(UniqueFileHandle(nullptr)) << "null is no file either";
}

TEST(FindFiles, ListsEveryMatchAndNothingForNoMatch) {
  TempDir dir;
  ASSERT_TRUE(WriteTextFile(dir / L"a.data", "1"));
  ASSERT_TRUE(WriteTextFile(dir / L"b.data", "2"));
  ASSERT_TRUE(WriteTextFile(dir / L"c.txt", "3"));
  WIN32_FIND_DATAW found;
  int count = 0;
  FindFiles find((dir / L"*.data").c_str(), &found);
  ASSERT_TRUE(find);
  do {
    ++count;
  } while (find.Next(&found));
  EXPECT_EQ(2, count);
  EXPECT_FALSE(FindFiles((dir / L"*.none").c_str(), &found));
}

DWORD WINAPI TakeAndEnd(void* mutex) { return WaitForSingleObject(static_cast<HANDLE>(mutex), 0); }
DWORD WINAPI TryBriefly(void* mutex) { return MutexLock(static_cast<HANDLE>(mutex), 50).held() ? 1 : 0; }

// An abandoned mutex counts as acquired: its data goes to the next holder.
TEST(MutexLock, TakesAnAbandonedMutexAndGivesUpAfterItsLimit) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, TakeAndEnd, mutex, 0, nullptr);
  WaitForSingleObject(thread, 10000);
  CloseHandle(thread);  // the thread ended holding the mutex
  {
    MutexLock lock(mutex, 1000);
    EXPECT_TRUE(lock.held());
    HANDLE other = CreateThread(nullptr, 0, TryBriefly, mutex, 0, nullptr);
    WaitForSingleObject(other, 10000);
    DWORD otherHeld = 2;
    GetExitCodeThread(other, &otherHeld);
    CloseHandle(other);
    EXPECT_EQ(0u, otherHeld) << "held here: another thread gives up after its limit";
  }
  EXPECT_TRUE(MutexLock(mutex, 0).held()) << "released at the end of the scope";
  EXPECT_FALSE(MutexLock(nullptr, 0).held());
  CloseHandle(mutex);
}

}  // namespace
