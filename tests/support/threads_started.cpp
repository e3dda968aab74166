#include "threads_started.h"

#ifdef _WIN32

// <windows.h> first: <tlhelp32.h> uses its types.
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <set>
#include <vector>

namespace {

// The threads that run: the first from the start of the process, every other from when the
// loader starts it (before any code of its own) until it ends. Made as the process starts,
// before any constructor, and never destroyed: threads start and end until the process is gone.
SRWLOCK g_lock = SRWLOCK_INIT;
std::set<DWORD>* g_running = nullptr;
// Set each time a thread starts.
HANDLE g_started = nullptr;

void NTAPI on_thread(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_running = new std::set<DWORD>{GetCurrentThreadId()};
    g_started = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return;
  }
  if (g_running == nullptr || (reason != DLL_THREAD_ATTACH && reason != DLL_THREAD_DETACH)) return;
  AcquireSRWLockExclusive(&g_lock);
  if (reason == DLL_THREAD_ATTACH) {
    g_running->insert(GetCurrentThreadId());
  } else {
    g_running->erase(GetCurrentThreadId());
  }
  ReleaseSRWLockExclusive(&g_lock);
  if (reason == DLL_THREAD_ATTACH) SetEvent(g_started);
}

// The loader calls the program's TLS callbacks for the process and for each thread as it starts
// and ends; the start-up code gathers them from these sections.
extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK g_thread_notice =
    on_thread;

// The threads of this process that have not yet begun to run: seen by the system but not yet
// started by the loader, or past their end and not yet gone.
std::vector<DWORD> threads_still_starting() {
  std::vector<DWORD> starting;
  if (g_running == nullptr) return starting;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return starting;
  const DWORD process = GetCurrentProcessId();
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  AcquireSRWLockShared(&g_lock);
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == process && g_running->count(entry.th32ThreadID) == 0) {
      starting.push_back(entry.th32ThreadID);
    }
  }
  ReleaseSRWLockShared(&g_lock);
  CloseHandle(snapshot);
  return starting;
}

}  // namespace

void wait_until_threads_started() {
  for (auto starting = threads_still_starting(); !starting.empty();
       starting = threads_still_starting()) {
    // Woken when a thread starts or one of these ends; a thread that started since the look
    // has set the event already. One that is gone by now cannot be opened: look again at once.
    std::vector<HANDLE> wake = {g_started};
    bool gone = false;
    for (DWORD id : starting) {
      if (wake.size() == MAXIMUM_WAIT_OBJECTS) break;
      const HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, id);
      if (thread == nullptr) {
        gone = true;
      } else {
        wake.push_back(thread);
      }
    }
    if (!gone)
      WaitForMultipleObjects(static_cast<DWORD>(wake.size()), wake.data(), FALSE, INFINITE);
    for (std::size_t i = 1; i < wake.size(); ++i) CloseHandle(wake[i]);
  }
}

#else

void wait_until_threads_started() {}

#endif
