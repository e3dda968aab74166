// The developer's loop over the session: a module file rebuilt while its module runs is seen,
// loaded again with its gauges reopened; a file that fails the loader's checks is refused with
// the module loaded before kept; a reset brings the host back to where it started.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "host/serve/host_values.h"
#include "host/serve/log_data.h"
#include "host/serve/session.h"
#include "support/module_path.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using gaugehost::serve::ModuleFileState;
using gaugehost::serve::Session;

// A scratch modules folder holding "m.gau": one of the build's modules under another name (with
// the bitmaps the native build keeps beside a module).
class ScratchModules {
 public:
  explicit ScratchModules(bool with_bitmaps = true) { put("tessory", 0, with_bitmaps); }
  std::string folder() const { return dir_.path().string(); }

  // m.gau rewritten in place (as a copy over it does) with a module of the build, with extra
  // bytes after it if asked (a rebuild of the same module that differs in its bytes); without
  // its bitmaps folder if asked, as a released module comes.
  void put(const std::string& module, std::size_t padding = 0, bool with_bitmaps = true) {
    std::vector<char> bytes = read(module_path(module + ".gau"));
    bytes.insert(bytes.end(), padding, '\0');
    write(bytes);
    const fs::path bitmaps = module_path(module + ".bitmaps");
    std::error_code ec;
    if (with_bitmaps && fs::is_directory(bitmaps, ec)) {
      fs::remove_all(dir_.path() / "m.bitmaps", ec);
      fs::copy(bitmaps, dir_.path() / "m.bitmaps", fs::copy_options::recursive, ec);
    }
  }
  void write(const std::vector<char>& bytes, const std::string& file = "m.gau") {
    std::ofstream out(dir_.path() / file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  fs::path path_of(const std::string& file) const { return dir_.path() / file; }
  static std::vector<char> read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  ScratchDir dir_{"module-reload-test"};
};

ModuleFileState file_state(const Session& session) {
  const std::vector<ModuleFileState> files = session.files().states();
  EXPECT_EQ(files.size(), 1u);
  return files.empty() ? ModuleFileState{} : files[0];
}

// Two looks a second apart would find a rebuild settled; the test looks twice at once.
bool seen_rebuilt(Session& session) {
  session.files().check();
  session.files().check();
  return file_state(session).rebuilt;
}

TEST(ModuleReload, ARebuiltFileIsSeenAndLoadedAgainWithItsGaugesReopened) {
  ScratchModules scratch;
  Session session(scratch.folder());
  session.files().load_all();
  std::string error;
  ASSERT_TRUE(session.gauges().open("m!tessory", error)) << error;
  EXPECT_FALSE(seen_rebuilt(session));

  // The same bytes written again (a build that changed nothing) is no rebuild.
  scratch.put("tessory");
  EXPECT_FALSE(seen_rebuilt(session));

  // Rewritten while the module runs: the loaded copy is untouched, and the updates go on.
  scratch.put("tessory", 4096);
  session.files().check();
  EXPECT_FALSE(file_state(session).rebuilt) << "not settled after one look";
  session.update();
  session.files().check();
  EXPECT_TRUE(file_state(session).rebuilt);

  ASSERT_TRUE(session.files().reload("m", error)) << error;
  EXPECT_EQ(session.gauges().open_gauges(), std::vector<std::string>{"m!tessory"});
  EXPECT_FALSE(file_state(session).rebuilt);
  EXPECT_EQ(file_state(session).reloads, 1);
  session.update();

  // A file of another module under the same name: its gauges are offered, the old gauge is gone.
  scratch.put("brindel");
  ASSERT_TRUE(seen_rebuilt(session));
  ASSERT_TRUE(session.files().reload("m", error)) << error;
  EXPECT_TRUE(session.gauges().open_gauges().empty());
  const auto modules = session.files().entries();
  ASSERT_EQ(modules.size(), 1u);
  EXPECT_EQ(modules[0].gauges, std::vector<std::string>{"brindel"});
  EXPECT_EQ(file_state(session).reloads, 2);
  EXPECT_FALSE(session.files().reload("nothing", error));
}

TEST(ModuleReload, AFileThatFailsTheChecksIsRefusedAndTheOldModuleStays) {
  ScratchModules scratch;
  Session session(scratch.folder());
  session.files().load_all();
  std::string error;
  ASSERT_TRUE(session.gauges().open("m!tessory", error)) << error;
  const std::vector<char> whole = ScratchModules::read(module_path("tessory.gau"));

  struct Case {
    const char* what;
    std::vector<char> bytes;
  };
  const Case cases[] = {
      {"cut short by a failed copy", std::vector<char>(whole.begin(), whole.begin() + 1000)},
      {"not a library at all", std::vector<char>(5000, 'x')},
  };
  for (const Case& c : cases) {
    scratch.write(c.bytes);
    ASSERT_TRUE(seen_rebuilt(session)) << c.what;
    EXPECT_FALSE(session.files().reload("m", error)) << c.what;
    // Why, about the file in the modules folder (not the private copy it was checked as).
    EXPECT_NE(error.find((fs::path(scratch.folder()) / "m.gau").string()), std::string::npos)
        << c.what << ": " << error;
    const ModuleFileState state = file_state(session);
    EXPECT_FALSE(state.rebuilt) << c.what << ": the refused bytes are not offered again";
    EXPECT_EQ(state.refused, error) << c.what;
    EXPECT_EQ(state.reloads, 0) << c.what;
    EXPECT_EQ(session.gauges().open_gauges(), std::vector<std::string>{"m!tessory"}) << c.what;
    session.update();
    EXPECT_EQ(session.gauges().states().size(), 1u) << c.what;
  }

  // Mended, it loads.
  scratch.put("tessory", 16);
  ASSERT_TRUE(seen_rebuilt(session));
  ASSERT_TRUE(session.files().reload("m", error)) << error;
  EXPECT_EQ(file_state(session).refused, "");
  EXPECT_EQ(session.gauges().open_gauges(), std::vector<std::string>{"m!tessory"});
}

TEST(ModuleReload, AResetBringsTheHostBackAsAtStartWithTheSameGaugesOpen) {
  ScratchModules scratch;
  Session session(scratch.folder());
  session.files().load_all();
  std::string error;
  ASSERT_TRUE(session.gauges().open("m!tessory", error)) << error;
  const std::uint32_t altitude = *gaugehost::serve::variable_token("ALTITUDE");
  session.set_var(altitude, 1234);
  session.set_var(70000, 5);  // a token beyond the known ones
  session.set_word(175, 99);
  for (int i = 0; i < 5; ++i) session.update();
  ASSERT_TRUE(session.transport().start_live("127.0.0.1:0", error)) << error;
  ASSERT_EQ(session.tick(), 5);

  // The file there now is what the reset loads.
  scratch.put("tessory", 64);
  EXPECT_TRUE(session.reset().empty());
  EXPECT_EQ(session.tick(), 0);
  EXPECT_EQ(session.var(altitude), 0);
  EXPECT_EQ(session.var(70000), 0);
  EXPECT_EQ(session.word(175), 0);
  EXPECT_FALSE(session.transport().live_on());
  EXPECT_EQ(session.gauges().open_gauges(), std::vector<std::string>{"m!tessory"});
  EXPECT_FALSE(seen_rebuilt(session)) << "the reset loaded the file as it is now";
  session.update();
  EXPECT_EQ(session.tick(), 1);

  // A module that no longer loads is named, and its gauges stay closed.
  scratch.write(std::vector<char>(100, 'x'));
  const std::vector<std::string> problems = session.reset();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("m.gau"), std::string::npos) << problems[0];
  EXPECT_TRUE(session.gauges().open_gauges().empty());
}

// Whatever becomes of its file, a module runs on: it was loaded from a private copy (a released
// module has no bitmaps folder beside it, and is copied all the same). A reload then takes what
// the file holds now: another module's gauges, or a refusal with the module before kept.
TEST(ModuleReload, AModuleRunsFromAPrivateCopyWhateverBecomesOfItsFile) {
  const std::vector<char> brindel = ScratchModules::read(module_path("brindel.gau"));
  const std::vector<char> tessory = ScratchModules::read(module_path("tessory.gau"));
  struct Case {
    const char* what;
    void (*change)(ScratchModules&, const std::vector<char>& brindel,
                   const std::vector<char>& tessory);
    bool reloads;                      // whether the file there now loads
    std::vector<std::string> offered;  // the module's gauges after the reload
  };
  const Case cases[] = {
      {"written over in place by another module",
       [](ScratchModules& s, const std::vector<char>& b, const std::vector<char>&) { s.write(b); },
       true,
       {"brindel"}},
      {"cut short in place",
       [](ScratchModules& s, const std::vector<char>&, const std::vector<char>& t) {
         s.write({t.begin(), t.begin() + 1000});
       },
       false,
       {"tessory"}},
      {"another module moved into its place",
       [](ScratchModules& s, const std::vector<char>& b, const std::vector<char>&) {
         s.write(b, "incoming.tmp");
         fs::rename(s.path_of("incoming.tmp"), s.path_of("m.gau"));
       },
       true,
       {"brindel"}},
      {"removed",
       [](ScratchModules& s, const std::vector<char>&, const std::vector<char>&) {
         fs::remove(s.path_of("m.gau"));
       },
       false,
       {"tessory"}},
  };
  for (const Case& c : cases) {
    // As a module comes: a released one (Windows) with its bitmaps inside it, a native one with
    // its bitmaps folder beside it, which the copy takes along.
#ifdef _WIN32
    ScratchModules scratch(false);
#else
    ScratchModules scratch(true);
#endif
    Session session(scratch.folder());
    session.files().load_all();
    std::string error;
    ASSERT_TRUE(session.gauges().open("m!tessory", error)) << c.what << ": " << error;
    session.update();
    c.change(scratch, brindel, tessory);
    for (int i = 0; i < 3; ++i) session.update();
    ASSERT_EQ(session.gauges().states().size(), 1u) << c.what;
    EXPECT_EQ(session.tick(), 4) << c.what;

    EXPECT_EQ(session.files().reload("m", error), c.reloads) << c.what << ": " << error;
    const auto modules = session.files().entries();
    ASSERT_EQ(modules.size(), 1u) << c.what;
    EXPECT_EQ(modules[0].gauges, c.offered) << c.what;
    session.update();
    EXPECT_EQ(session.gauges().open_gauges().size(), c.reloads ? 0u : 1u) << c.what;
  }
}

// Messages about a module name the file in the modules folder, never the private copy it runs
// from.
TEST(ModuleReload, MessagesNameTheFileInTheModulesFolderNotItsCopy) {
  ScratchModules scratch;
  Session session(scratch.folder());
  session.files().load_all();
  std::string png;
  std::string error;
  EXPECT_FALSE(session.gauges().bitmap_png("m", 7, png, error));
  EXPECT_NE(error.find((fs::path(scratch.folder()) / "m.").string()), std::string::npos) << error;
  EXPECT_EQ(error.find("gaugehost-modules-"), std::string::npos) << error;
}

// A file of the modules folder whose name cannot name a module is listed with why, not offered.
TEST(ModuleReload, AModuleFileWhoseNameCannotBeInAGaugeIdIsListedWithWhy) {
  ScratchModules scratch;
  scratch.write(ScratchModules::read(module_path("brindel.gau")), "x!y.gau");
  Session session(scratch.folder());
  session.files().load_all();
  const auto modules = session.files().entries();
  ASSERT_EQ(modules.size(), 2u);
  EXPECT_EQ(modules[0].name, "m");
  EXPECT_TRUE(modules[0].loaded);
  EXPECT_EQ(modules[1].name, "x!y");
  EXPECT_FALSE(modules[1].loaded);
  EXPECT_NE(modules[1].error.find("cannot hold '!'"), std::string::npos) << modules[1].error;
  EXPECT_EQ(session.files().states().size(), 1u) << "only offered files are looked at";
}

#ifndef _WIN32
// A named pipe in a module file's place is refused, not opened: opening it would wait for a
// writer, with the host thread, for good.
TEST(ModuleReload, AModuleFileReplacedByANamedPipeIsRefusedNotWaitedOn) {
  ScratchModules scratch;
  Session session(scratch.folder());
  session.files().load_all();
  std::string error;
  ASSERT_TRUE(session.gauges().open("m!tessory", error)) << error;
  fs::remove(scratch.path_of("m.gau"));
  ASSERT_EQ(mkfifo(scratch.path_of("m.gau").c_str(), 0600), 0);
  session.files().check();
  EXPECT_FALSE(session.files().reload("m", error));
  EXPECT_NE(error.find("not a plain file"), std::string::npos) << error;
  const std::vector<std::string> problems = session.reset();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("m.gau: it is not a plain file"), std::string::npos) << problems[0];
}
#endif

}  // namespace
