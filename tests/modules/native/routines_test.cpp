// The gauge routines of both header versions, watched through a recording service table: which
// services each routine calls, in which order, with which arguments.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/modules/module_library.h"
#include "support/module_path.h"

namespace {

// One call as a service saw it. Pointers compare by address, and an argument the service does not
// take stays null or 0, so a test can compare whole calls with ==.
struct Call {
  std::string service;
  const void* first;
  const void* second;
  const void* third;
  uint32_t value;

  bool operator==(const Call&) const = default;
};

// Lets a failed comparison print the service and its arguments.
std::ostream& operator<<(std::ostream& out, const Call& c) {
  return out << c.service << "(" << c.first << ", " << c.second << ", " << c.third << ", "
             << c.value << ")";
}

// The services are plain functions with no context argument, so what they record goes into this
// one list, shared by all tests in the program.
std::vector<Call> calls;
// Stands in for the image a host would load. Its address is known here, so a test can check that a
// routine passes on this very size and not a copy.
GAUGE_IMAGE loaded_image = {{60, 24}, nullptr};

void record(const char* service, const void* a, const void* b = nullptr, const void* c = nullptr,
            uint32_t value = 0) {
  calls.push_back({service, a, b, c, value});
}

void GAUGE_CALL query(ELEMENT_HEADER* root) { record("element_list_query", root); }
void GAUGE_CALL install(ELEMENT_HEADER* root, uint32_t value) {
  record("element_list_install", root, nullptr, nullptr, value);
  // The host loads the root image during install; the routine reads its size afterwards.
  reinterpret_cast<ELEMENT_STATIC_IMAGE*>(root)->image = &loaded_image;
}
void GAUGE_CALL initialize(ELEMENT_HEADER* root) { record("element_list_initialize", root); }
void GAUGE_CALL update(ELEMENT_HEADER* root) { record("element_list_update", root); }
void GAUGE_CALL generate(ELEMENT_HEADER* root, uint32_t value) {
  record("element_list_generate", root, nullptr, nullptr, value);
}
void GAUGE_CALL plot(ELEMENT_HEADER* root) { record("element_list_plot", root); }
void GAUGE_CALL kill(ELEMENT_HEADER* root) { record("element_list_kill", root); }
void GAUGE_CALL mouse_install(MOUSERECT* list, GAUGEHDR* header, GAUGE_POINT* size) {
  record("mouse_list_install", list, header, size);
}
void GAUGE_CALL mouse_register(MOUSERECT* list, GAUGEHDR* header) {
  record("mouse_list_register", list, header);
}
void GAUGE_CALL mouse_unregister(MOUSERECT* list, GAUGEHDR* header) {
  record("mouse_list_unregister", list, header);
}
void GAUGE_CALL lookup(MODULE_VAR* var) { record("lookup_var", var); }

// Filled by position, so the order must be that of the members of PANELS. Several services have
// the same signature, and two of them swapped would still compile.
PANELS recording = {query, install,       initialize,     update,           generate, plot,
                    kill,  mouse_install, mouse_register, mouse_unregister, lookup};

// Opens the module named by the test parameter and puts the recording table in place of the host's
// services.
class Routines : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(gaugehost::open_module_library(module_path(GetParam()), library, error)) << error;
    // The table has no count and ends at the GAUGE_IMPORT_END entry. Setting the pointer before
    // any routine runs makes the routines' calls land in the services above.
    for (GAUGE_IMPORT_ENTRY* e = library.import_table; e->id != GAUGE_IMPORT_END; ++e) {
      if (e->id == GAUGE_IMPORT_PANELS) e->ptr = &recording;
    }
    calls.clear();
  }
  void TearDown() override { gaugehost::close_module_library(library); }

  // Collects the module's gauge headers up to the null that ends the list. The pointers are
  // copied, not the headers, so they are for use before TearDown closes the library.
  std::vector<GAUGEHDR*> gauges() const {
    std::vector<GAUGEHDR*> out;
    for (GAUGEHDR* const* h = gauge_linkage_list(library.linkage); *h != nullptr; ++h) {
      out.push_back(*h);
    }
    return out;
  }

  gaugehost::ModuleLibrary library;
};

// Separate suites let each header version have its own tests and its own modules.
class Routines610 : public Routines {};
class Routines700 : public Routines {};

TEST_P(Routines610, InstallAndKillHandleTheMouseListInOrder) {
  const std::vector<GAUGEHDR*> list = gauges();
  ASSERT_EQ(list.size(), 1u);
  GAUGEHDR* header = list[0];
  EXPECT_EQ(header->gauge_header_version, 610u);
  EXPECT_EQ(header->mouse_rect, nullptr);
  ELEMENT_HEADER* root = header->elements_list[0];

  header->install_routine(0xCAFE);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], (Call{"element_list_install", root, nullptr, nullptr, 0xCAFE}));
  // The header's mouse_rect is null, so the list's address is learned from the first call that
  // passes it; the later calls must then pass the same one.
  const void* mouse_list = calls[1].first;
  ASSERT_NE(mouse_list, nullptr);
  // The size is the loaded root image's, read after element_list_install returned.
  EXPECT_EQ(calls[1], (Call{"mouse_list_install", mouse_list, header, &loaded_image.dim, 0}));
  EXPECT_EQ(calls[2], (Call{"mouse_list_register", mouse_list, header, nullptr, 0}));
  EXPECT_EQ(static_cast<const MOUSERECT*>(mouse_list)->rect_type, GAUGE_MOUSE_PARENT);

  // Emptied so that the kill calls count from 0: the mouse list has to be unregistered before the
  // elements are killed.
  calls.clear();
  header->kill_routine();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (Call{"mouse_list_unregister", mouse_list, header, nullptr, 0}));
  EXPECT_EQ(calls[1], (Call{"element_list_kill", root, nullptr, nullptr, 0}));
}

TEST_P(Routines610, OtherRoutinesPassTheRootAndTheValueUnchanged) {
  GAUGEHDR* header = gauges().at(0);
  ELEMENT_HEADER* root = header->elements_list[0];
  header->query_routine();
  header->initialize_routine();
  header->update_routine();
  // All 32 bits are set, so a value narrowed on the way would show: cut to 16 bits it would arrive
  // as 0xFFFF.
  header->generate_routine(0xFFFFFFFF);
  header->draw_routine();
  const std::vector<Call> expected = {
      {"element_list_query", root, nullptr, nullptr, 0},
      {"element_list_initialize", root, nullptr, nullptr, 0},
      {"element_list_update", root, nullptr, nullptr, 0},
      {"element_list_generate", root, nullptr, nullptr, 0xFFFFFFFF},
      {"element_list_plot", root, nullptr, nullptr, 0},
  };
  // Comparing the whole list also catches an extra call, a missing one or a changed order.
  EXPECT_EQ(calls, expected);
}

TEST_P(Routines700, EveryHeaderPassesTheFirstGaugesRoot) {
  const std::vector<GAUGEHDR*> list = gauges();
  // With a single gauge, its own root and the first root would be the same, and the test could not
  // tell them apart.
  ASSERT_GE(list.size(), 2u);
  ELEMENT_HEADER* first_root = list[0]->elements_list[0];
  for (GAUGEHDR* header : list) {
    EXPECT_EQ(header->gauge_header_version, 700u) << header->gauge_name;
    // Emptied for each header, so the seven expected calls are that header's alone. None is a
    // mouse list call, so one made by install or kill would fail the comparison.
    calls.clear();
    header->query_routine();
    header->install_routine(7);
    header->initialize_routine();
    header->update_routine();
    header->generate_routine(9);
    header->draw_routine();
    header->kill_routine();
    const std::vector<Call> expected = {
        {"element_list_query", first_root, nullptr, nullptr, 0},
        {"element_list_install", first_root, nullptr, nullptr, 7},
        {"element_list_initialize", first_root, nullptr, nullptr, 0},
        {"element_list_update", first_root, nullptr, nullptr, 0},
        {"element_list_generate", first_root, nullptr, nullptr, 9},
        {"element_list_plot", first_root, nullptr, nullptr, 0},
        {"element_list_kill", first_root, nullptr, nullptr, 0},
    };
    EXPECT_EQ(calls, expected) << "routines of " << header->gauge_name;
  }
}

// Each test runs once per module named. A module listed here must hold exactly one gauge, and one
// in the 700 list at least two.
INSTANTIATE_TEST_SUITE_P(Modules, Routines610, ::testing::Values("tessory.gau", "brindel.gau"));
INSTANTIATE_TEST_SUITE_P(Modules, Routines700, ::testing::Values("fixture700.gau", "corvane.gau"));

}  // namespace
