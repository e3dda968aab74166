// A fault on the host thread (an access violation, a bus error, an illegal instruction: a module
// that reads past its own memory, or runs from a file that changed under it) ends that thread
// alone, not the process: the server stays up to say what happened and to start a new host
// thread. The faulting thread is parked for good, where it stopped, with whatever it held; the
// state it was changing is never touched again.
//
// Windows: an exception no frame handles reaches the process's unhandled-exception filter, on
// the faulting thread. Elsewhere: a handler of SIGSEGV, SIGBUS, SIGILL and SIGFPE. A fault on a
// thread that is not guarded goes on as before (the process ends, or a sanitizer reports it).

#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace gaugehost::serve {

// What a guarded thread's fault left, written by the fault's handler.
struct ThreadFault {
  std::atomic<bool> happened{false};
  std::atomic<std::uint32_t> code{0};       // the signal, or the Windows exception code
  std::atomic<std::uintptr_t> address{0};   // of the instruction that faulted, 0 if unknown
  std::atomic<std::uintptr_t> accessed{0};  // the address read or written, where there is one
  std::atomic<int> access{-1};              // 0 read, 1 write, 8 execute (Windows), -1 unknown

  void clear();
};

// From now on, a fault on the calling thread is recorded in `fault` and parks the thread.
void guard_this_thread(ThreadFault& fault);

// The fault in words, naming the library the instruction lay in by its path: "an access
// violation reading 0x8c4e5431, at 0x7bc2b048 in C:\...\ntdll.dll".
std::string fault_text(const ThreadFault& fault);

// Ends the process with status at once, running no library's code for its end (static
// destructors, a DLL's detach): after a fault, a module's state is not to be trusted.
[[noreturn]] void end_process_now(int status);

}  // namespace gaugehost::serve
