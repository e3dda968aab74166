// What an update does besides formatting: no heap allocation and no file operation while not
// recording; while recording, one row written and flushed per sample, and nothing else.
//
// The counts come from this program's own definitions of the C library's allocation and stdio
// functions, which the modules' calls resolve to (the program's symbols come first); each
// forwards to the C library's own.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "flight_state.h"
#include "recorder/log_format.h"
#include "support/module_path.h"

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);

namespace {

struct Counts {
  int allocations = 0;
  int opens = 0;
  int writes = 0;
  int flushes = 0;
  int closes = 0;
};

bool counting = false;
Counts counts;

template <class Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
  if (counting) ++counts.allocations;
  return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
  if (counting) ++counts.allocations;
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
  if (counting) ++counts.allocations;
  return __libc_realloc(p, size);
}
void free(void* p) { __libc_free(p); }

FILE* fopen(const char* path, const char* mode) {
  if (counting) ++counts.opens;
  static auto real = next<FILE* (*)(const char*, const char*)>("fopen");
  return real(path, mode);
}
int fclose(FILE* f) {
  if (counting) ++counts.closes;
  static auto real = next<int (*)(FILE*)>("fclose");
  return real(f);
}
size_t fwrite(const void* data, size_t size, size_t n, FILE* f) {
  if (counting) ++counts.writes;
  static auto real = next<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
  return real(data, size, n, f);
}
int fputs(const char* text, FILE* f) {
  if (counting) ++counts.writes;
  static auto real = next<int (*)(const char*, FILE*)>("fputs");
  return real(text, f);
}
int fputc(int c, FILE* f) {
  if (counting) ++counts.writes;
  static auto real = next<int (*)(int, FILE*)>("fputc");
  return real(c, f);
}
int fprintf(FILE* f, const char* format, ...) {
  if (counting) ++counts.writes;
  va_list args;
  va_start(args, format);
  const int n = vfprintf(f, format, args);
  va_end(args);
  return n;
}
// The recorder writes each row with one call to the system, unbuffered.
ssize_t write(int fd, const void* data, size_t n) {
  if (counting) ++counts.writes;
  static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  return real(fd, data, n);
}
int fflush(FILE* f) {
  if (counting) ++counts.flushes;
  static auto real = next<int (*)(FILE*)>("fflush");
  return real(f);
}

}  // extern "C"

namespace {

class UpdateCosts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(previous_folder, sizeof previous_folder), nullptr);
    ASSERT_NE(mkdtemp(folder), nullptr);
    ASSERT_EQ(chdir(folder), 0);
    for (const char* file : {"corvane.gau", "tessory.gau", "brindel.gau"}) {
      std::string error;
      ASSERT_NE(host.load(module_path(file), error), nullptr) << error;
    }
    bench::set_cruise(host);
  }
  void TearDown() override {
    std::remove(data_log::kFileName);
    ASSERT_EQ(chdir(previous_folder), 0);
    rmdir(folder);
  }

  Counts measure(int updates) {
    counts = Counts{};
    counting = true;
    for (int i = 0; i < updates; ++i) host.update_cycle();
    counting = false;
    return counts;
  }

  char previous_folder[4096];
  char folder[32] = "/tmp/gauges-costs-XXXXXX";
  gaugehost::Host host;
};

TEST_F(UpdateCosts, NoAllocationAndNoFileWorkWhileNotRecording) {
  for (const auto& module : host.modules()) {
    for (GAUGEHDR* h : module->gauges) {
      gaugehost::Gauge* g = host.gauge(module.get(), h->gauge_name);
      host.install(g);
      host.update_cycle();  // anything a first update sets up is not an update's cost
      const Counts c = measure(180);
      EXPECT_EQ(c.allocations, 0) << h->gauge_name;
      EXPECT_EQ(c.opens + c.writes + c.flushes + c.closes, 0) << h->gauge_name;
      host.kill(g);
    }
  }
}

TEST_F(UpdateCosts, OneRowWrittenStraightToTheSystemPerSampleWhileRecording) {
  gaugehost::Module* corvane = host.module_named("corvane");
  ASSERT_NE(corvane, nullptr);
  for (const char* panel : {"us", "gr", "gb", "ru", "kt"}) {
    gaugehost::Gauge* g = host.gauge(corvane, panel);
    host.install(g);
    ASSERT_TRUE(host.click(g, 55, 9)) << "start recording on " << panel;
    host.update_cycle();  // the row counter readout has its text from its first update on
    const auto counter = [&] { return std::stoi(host.string_view(host.string_at(g, 4, 4)).text); };
    const int before = counter();
    const Counts c = measure(90);  // 90 ticks: ten samples
    const int samples = counter() - before;
    EXPECT_EQ(samples, 10) << panel;
    EXPECT_EQ(c.writes, samples) << panel;
    EXPECT_EQ(c.flushes, 0) << panel << ": nothing is left in a buffer to flush";
    EXPECT_EQ(c.allocations + c.opens + c.closes, 0) << panel;
    ASSERT_TRUE(host.click(g, 55, 9)) << "stop recording on " << panel;
    host.kill(g);
  }
}

}  // namespace
