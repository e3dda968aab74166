// A test program that ends while threads it has just started may still be starting: its one test
// starts them (and GoogleTest's own watcher of the test's thread, through a trace) and passes.
// It must end as every test program does, with its tests' status; how far the threads are when
// it ends is up to the system, so ends_cleanly_test.sh runs it many times, copies side by side.

#include <gtest/gtest.h>
#include <windows.h>

namespace {

DWORD WINAPI wait_forever(LPVOID) {
  Sleep(INFINITE);
  return 0;
}

TEST(ProgramEnd, ThreadsJustStartedAsTheProgramEnds) {
  SCOPED_TRACE("a trace, whose first use on a thread starts a thread");
  for (int i = 0; i < 32; ++i) {
    const HANDLE thread = CreateThread(nullptr, 0, wait_forever, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr) << GetLastError();
    CloseHandle(thread);
  }
}

}  // namespace
