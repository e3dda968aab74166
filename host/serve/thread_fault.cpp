/*
 * Keeps what a fault on a guarded thread left and puts it into words. guard_this_thread points the
 * thread's own t_guarded at a record and, on first use, installs the process-wide handler; when
 * that thread faults, the handler fills the record and never returns. Another thread that sees
 * `happened` can then call fault_text, so libraries are looked up and strings built outside the
 * handler. The Windows and POSIX halves each define install_handlers, library_at and kind_of for
 * the shared code at the end.
 */
#include "thread_fault.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "host/base/files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>
#endif

namespace gaugehost::serve {
namespace {

// The guarded thread's record, null on every other thread.
thread_local ThreadFault* t_guarded = nullptr;

std::string hex(std::uintptr_t value) {
  // Room for the prefix, two digits a byte and the terminating null: 2 + 16 + 1 = 19 for an 8-byte
  // address.
  char text[2 + 2 * sizeof value + 1];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

void record(ThreadFault& fault, std::uint32_t code, std::uintptr_t address, std::uintptr_t accessed,
            int access) {
  fault.code = code;
  fault.address = address;
  fault.accessed = accessed;
  fault.access = access;
  // Stored last: the atomics' default ordering makes a reader that sees `happened` true see the
  // four values above as well.
  fault.happened = true;
}

#ifdef _WIN32

LPTOP_LEVEL_EXCEPTION_FILTER g_previous = nullptr;

LONG WINAPI on_unhandled(EXCEPTION_POINTERS* e) {
  ThreadFault* fault = t_guarded;
  if (fault == nullptr) return g_previous ? g_previous(e) : EXCEPTION_CONTINUE_SEARCH;
  const EXCEPTION_RECORD& r = *e->ExceptionRecord;
  // Only an access violation's parameters are read: the first is the kind of access, the second
  // the address. Other exceptions are recorded with address 0 and access -1.
  const bool violation = r.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && r.NumberParameters >= 2;
  record(*fault, r.ExceptionCode, reinterpret_cast<std::uintptr_t>(r.ExceptionAddress),
         violation ? r.ExceptionInformation[1] : 0,
         violation ? static_cast<int>(r.ExceptionInformation[0]) : -1);
  for (;;) Sleep(INFINITE);
}

void install_handlers() { g_previous = SetUnhandledExceptionFilter(on_unhandled); }

std::string library_at(std::uintptr_t address) {
  HMODULE module = nullptr;
  // The flags make the call take an address inside the module instead of a name, and leave the
  // module's reference count as it is, so nothing has to be released.
  if (address == 0 || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                          reinterpret_cast<LPCWSTR>(address), &module)) {
    return "";
  }
  wchar_t name[MAX_PATH];
  const DWORD n = GetModuleFileNameW(module, name, MAX_PATH);
  return n == 0 ? "" : utf8_of_wide(std::wstring(name, n));
}

std::string kind_of(const ThreadFault& fault) {
  switch (fault.code.load()) {
    case EXCEPTION_ACCESS_VIOLATION:
      return "an access violation";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
      return "an illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION:
      return "a privileged instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
      return "a division by zero";
    case EXCEPTION_STACK_OVERFLOW:
      return "a stack overflow";
    case EXCEPTION_IN_PAGE_ERROR:
      return "a page that could not be read in";
    default:
      return "exception " + hex(fault.code.load());
  }
}

#else

constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
struct sigaction g_previous[NSIG];

std::uintptr_t instruction_of(void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return 0;
#endif
}

void on_fault(int signal, siginfo_t* info, void* context) {
  ThreadFault* fault = t_guarded;
  if (fault == nullptr) {
    // Not a guarded thread: the handler before takes the fault, which happens again on return.
    sigaction(signal, &g_previous[signal], nullptr);
    return;
  }
  record(*fault, static_cast<std::uint32_t>(signal), instruction_of(context),
         reinterpret_cast<std::uintptr_t>(info->si_addr), -1);
  // pause returns after a signal handler has run, hence the loop; leaving it would run the
  // faulting instruction again.
  for (;;) pause();
}

void install_handlers() {
  struct sigaction action {};
  action.sa_sigaction = on_fault;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  for (int signal : kFaults) sigaction(signal, &action, &g_previous[signal]);
}

// Read from the system's list of the process's mappings, never from the memory itself: the
// mapping may be of a file cut short (dladdr would read its symbols there, and fault again).
std::string library_at(std::uintptr_t address) {
  if (address == 0) return "";
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long long start = 0;
    unsigned long long end = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx", &start, &end) != 2) continue;
    if (address < start || address >= end) continue;
    // A mapping without a file, such as the heap, has no slash in its line and gives an empty
    // name.
    const std::size_t path = line.find('/');
    return path == std::string::npos ? "" : line.substr(path);
  }
  return "";
}

std::string kind_of(const ThreadFault& fault) {
  switch (fault.code.load()) {
    case SIGSEGV:
      return "a segmentation fault (SIGSEGV)";
    case SIGBUS:
      return "a bus error (SIGBUS)";
    case SIGILL:
      return "an illegal instruction (SIGILL)";
    case SIGFPE:
      return "an arithmetic fault (SIGFPE)";
    default:
      return "signal " + std::to_string(fault.code.load());
  }
}

#endif

}  // namespace

void ThreadFault::clear() {
  happened = false;
  code = 0;
  address = 0;
  accessed = 0;
  access = -1;
}

void guard_this_thread(ThreadFault& fault) {
  static std::once_flag installed;
  // Once only: installed a second time, the handler would save itself as the previous one, and a
  // fault on an unguarded thread would never get past it.
  std::call_once(installed, install_handlers);
  // Only the pointer is kept, so the record must stay alive for as long as this thread can fault.
  t_guarded = &fault;
}

std::string fault_text(const ThreadFault& fault) {
  std::string text = kind_of(fault);
  const int access = fault.access.load();
  const std::uintptr_t accessed = fault.accessed.load();
  // Access 1 to address 0x10 gives " writing 0x10", and a null read still shows 0x0; with access
  // unknown, address 0 means there is none to show.
  if (access == 0 || access == 1) {
    text += std::string(access == 0 ? " reading " : " writing ") + hex(accessed);
  } else if (accessed != 0 && access != 8) {
    text += " at address " + hex(accessed);
  }
  // The host reads a module's element records where the module keeps them: the memory may be
  // the module's where the instruction is the host's.
  const std::string holder = library_at(accessed);
  if (!holder.empty()) text += " (memory of " + holder + ")";
  const std::uintptr_t address = fault.address.load();
  if (address != 0) {
    text += ", instruction " + hex(address);
    const std::string library = library_at(address);
    if (!library.empty()) text += " in " + library;
  }
  return text;
}

void end_process_now(int status) {
  // Neither way of ending below is sure to write out buffered C output, so it is flushed first.
  std::fflush(nullptr);
#ifdef _WIN32
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
#endif
  std::_Exit(status);
}

}  // namespace gaugehost::serve
