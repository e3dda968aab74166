// corvane's gauges as the host sees them: the fourteen headers, the five panel trees in their
// element order with records shared between panels, the fields every record carries, the panel
// mouse list with its tooltips and record area, and the nine single readout gauges.

#include <limits>
#include <map>
#include <set>
#include <utility>

#include "corvane_support.h"

namespace {

using namespace corvane_test;

// Expected ids for the three source_var slots of a readout record, in slot order. A 0 means the
// test expects id 0 in that slot, so {73, 2, 0} stands for a record that names two variables.
struct Ids {
  uint32_t first, second, third;
};

// Installs all fourteen gauges into one loaded module. The sharing tests compare record addresses
// between panels, and such a comparison means something only within a single load, so a test must
// not mix pointers taken from two Linked objects.
struct Linked {
  Corvane corvane;
  std::map<std::string, gaugehost::Gauge*> gauges;

  Linked() {
    for (const std::string& name : kPanels) gauges[name] = corvane.install(name);
    for (const std::string& name : kSingles) gauges[name] = corvane.install(name);
  }
  // Uses at() and not operator[], so a name outside kPanels and kSingles throws instead of quietly
  // adding a null gauge to the map.
  GAUGEHDR* header(const std::string& name) { return gauges.at(name)->header; }
  // The records of a gauge's root next list, in order.
  std::vector<ELEMENT_HEADER*> listed(const std::string& name) {
    std::vector<ELEMENT_HEADER*> out;
    for (const gaugehost::ElementView& view : corvane.driver().elements(*gauges.at(name))) {
      // The host's walk also returns the root element, which is not at depth 1. The depth test
      // drops it, so index 0 of the result is the first entry of the root's list, and walk order
      // is kept because tests index into it.
      if (view.depth == 1) out.push_back(view.element);
    }
    return out;
  }
  // The record at a grid position of a panel, or null.
  ELEMENT_HEADER* at(const std::string& panel, Cell c) {
    // Linear search for an exact position match: Cell{2, 3} becomes x = 4 + 72 = 76 and y = 4 + 26
    // = 30. The type test keeps icons out, so a null result means the panel lists no readout
    // there.
    for (ELEMENT_HEADER* e : listed(panel)) {
      if (e->element_type == GAUGE_ELEMENT_STRING && e->position.x == c.x() &&
          e->position.y == c.y()) {
        return e;
      }
    }
    return nullptr;
  }
};

TEST(CorvaneTrees, LinkageListsFourteenGaugesOfOneRoutineSet) {
  Corvane corvane;
  ASSERT_TRUE(corvane.loaded());
  const std::vector<GAUGEHDR*>& list = corvane.module()->gauges;
  std::vector<std::string> names;
  for (GAUGEHDR* h : list) names.push_back(h->gauge_name);
  // Order matters as well as content: panels come first, then singles. The loop below relies on it
  // when it takes list[0] to list[4] for the panels.
  std::vector<std::string> expected = kPanels;
  expected.insert(expected.end(), kSingles.begin(), kSingles.end());
  EXPECT_EQ(names, expected);
  ASSERT_EQ(list.size(), 14u);
  // Index 14 is the slot after the fourteen gauges and has to be null to end the list. The size
  // assertion above comes first so that this index stands for that slot.
  EXPECT_EQ(gauge_linkage_list(corvane.module()->library.linkage)[14], nullptr);

  const GAUGEHDR* first = list[0];
  for (const GAUGEHDR* h : list) {
    const bool panel = h == list[0] || h == list[1] || h == list[2] || h == list[3] || h == list[4];
    SCOPED_TRACE(h->gauge_name);
    EXPECT_EQ(h->gauge_header_version, 700u);
    EXPECT_EQ(h->size_x_mm, panel ? 508u : 44u);
    // One mouse list named by all five panels; none for the single gauges.
    EXPECT_EQ(h->mouse_rect, panel ? first->mouse_rect : nullptr);
    EXPECT_NE(h->elements_list, nullptr);
    EXPECT_EQ(h->query_routine, first->query_routine);
    EXPECT_EQ(h->install_routine, first->install_routine);
    EXPECT_EQ(h->initialize_routine, first->initialize_routine);
    EXPECT_EQ(h->update_routine, first->update_routine);
    EXPECT_EQ(h->generate_routine, first->generate_routine);
    EXPECT_EQ(h->draw_routine, first->draw_routine);
    EXPECT_EQ(h->kill_routine, first->kill_routine);
    // This test loads the module but installs no gauge, so the slots are seen as loading left
    // them.
    for (void* host : h->host_data) EXPECT_EQ(host, nullptr);
  }
  // Needed beside the loop, where the first header's mouse list is compared with itself and a null
  // shared by the five panels would pass.
  EXPECT_NE(first->mouse_rect, nullptr);
  const auto& head = *corvane.module()->library.linkage;
  EXPECT_EQ(head.module_id, 0x13u);
  // The three words are ORed together, so the result is 0 only if all of them are 0.
  EXPECT_EQ(head.reserved[0] | head.reserved[1] | head.reserved[2], 0u);
}

// The element order of every panel: the stall icon, forty-one readouts by grid position, the
// play and pause icons, and on us and kt the readout beside the unit tag.
TEST(CorvaneTrees, TreesInElementOrder) {
  // Holds 41 of the 42 grid cells. The missing one is {7, 6}, at x = 436, y = 69, which is the
  // readout beside the unit tag and is checked separately because us and kt alone list it.
  const Cell order[] = {{1, 2}, {5, 2}, {1, 3}, {5, 1}, {5, 3}, {5, 4}, {1, 4}, {4, 6}, {2, 5},
                        {2, 1}, {2, 2}, {2, 3}, {2, 4}, {3, 4}, {3, 3}, {3, 2}, {3, 1}, {3, 5},
                        {2, 6}, {4, 1}, {4, 2}, {4, 5}, {4, 4}, {4, 3}, {1, 5}, {1, 1}, {5, 5},
                        {5, 6}, {3, 6}, {6, 3}, {6, 4}, {6, 1}, {6, 2}, {6, 5}, {6, 6}, {1, 6},
                        {7, 1}, {7, 2}, {7, 3}, {7, 4}, {7, 5}};
  // Runs parallel to kPanels: roots[p] belongs to kPanels[p], so a change in the panel order has
  // to be made here too.
  const uint32_t roots[] = {0x1000, 0x1100, 0x1200, 0x1300, 0x1400};
  Linked linked;
  for (std::size_t p = 0; p < kPanels.size(); ++p) {
    const std::string& panel = kPanels[p];
    SCOPED_TRACE(panel);
    const bool beside_tag = panel == "us" || panel == "kt";
    const ELEMENT_HEADER* root = linked.header(panel)->elements_list[0];
    EXPECT_EQ(root->element_type, GAUGE_ELEMENT_STATIC_IMAGE);
    EXPECT_EQ(root->resource_id, roots[p]);
    EXPECT_EQ(root->position.x, 0);
    EXPECT_EQ(root->position.y, 0);
    EXPECT_EQ(root->image_flags, 1u);
    EXPECT_EQ(root->failure_systems, nullptr);
    EXPECT_EQ(root->gauge_header, linked.header(panel));

    const std::vector<ELEMENT_HEADER*> listed = linked.listed(panel);
    // 44 is the stall icon, 41 readouts and two icons; the readout beside the tag makes 45. It is
    // an assertion because the lines below use constant indexes up to 44.
    ASSERT_EQ(listed.size(), beside_tag ? 45u : 44u);
    // The host walked the whole tree: nothing below the root's next list.
    EXPECT_EQ(linked.corvane.driver().elements(*linked.gauges.at(panel)).size(), listed.size() + 1);
    const ELEMENT_HEADER* stall = listed[0];
    EXPECT_EQ(stall->element_type, GAUGE_ELEMENT_ICON);
    EXPECT_EQ(stall->resource_id, 0x2200u);
    for (std::size_t i = 0; i < std::size(order); ++i) {
      // The offset of 1 skips the stall icon. The last cell, i = 40, is therefore entry 41, which
      // puts the play icon at 42 and the pause icon at 43.
      const ELEMENT_HEADER* e = listed[1 + i];
      EXPECT_EQ(e->element_type, GAUGE_ELEMENT_STRING) << "entry " << 1 + i;
      EXPECT_EQ(e->position.x, order[i].x()) << "entry " << 1 + i;
      EXPECT_EQ(e->position.y, order[i].y()) << "entry " << 1 + i;
    }
    EXPECT_EQ(listed[42]->resource_id, 0x2000u) << "play icon";
    EXPECT_EQ(listed[43]->resource_id, 0x2100u) << "pause icon";
    if (beside_tag) {
      EXPECT_EQ(listed[44]->element_type, GAUGE_ELEMENT_STRING);
      EXPECT_EQ(listed[44]->position.x, 436);
      EXPECT_EQ(listed[44]->position.y, 69);
    }
  }
}

// Which record each panel lists at each grid position: the US record (U), the metric record
// shared by gr and ru (M), the EGT record shared by gr, gb and ru (E), a record of the panel's
// own (O), or nothing (-). Columns: us, gr, gb, ru, kt. Every record's gauge header field names
// the US panel for US records and the EGT record, the metric panel for metric records, and the
// panel itself for its own.
TEST(CorvaneTrees, RecordsAreSharedNotCopied) {
  // Lists just the positions where some panel departs from the US record; a position left out
  // counts as "UUUUU". At {5, 1}, "UOOOU" says us and kt share one record while gr, gb and ru have
  // one apiece.
  std::map<std::pair<int, int>, std::string> differing = {
      {{1, 2}, "UMUMU"}, {{1, 3}, "UMUMU"}, {{1, 4}, "UMUMU"}, {{2, 1}, "UMUMU"}, {{2, 2}, "UMUMO"},
      {{2, 3}, "UMUMO"}, {{3, 5}, "UMUMU"}, {{4, 2}, "UMUMU"}, {{4, 3}, "UMUMU"}, {{4, 5}, "UMUMU"},
      {{5, 1}, "UOOOU"}, {{5, 5}, "UMUMU"}, {{5, 6}, "UMUMU"}, {{6, 1}, "UMUMU"}, {{6, 2}, "UMUMU"},
      {{6, 3}, "UMUMU"}, {{7, 3}, "UMUMU"}, {{7, 4}, "UMUMU"}, {{7, 5}, "UEEEU"}, {{7, 6}, "U---U"},
  };
  Linked linked;
  int shared_by_all = 0;
  for (int column = 1; column <= 7; ++column) {
    for (int row = 1; row <= 6; ++row) {
      const Cell cell{column, row};
      const auto found = differing.find({column, row});
      const std::string kinds = found == differing.end() ? "UUUUU" : found->second;
      // Counts table entries, not records, as a check on the table itself: 42 grid positions less
      // the 20 listed as differing leaves the 22 expected at the end.
      if (kinds == "UUUUU") ++shared_by_all;
      // The us and gr records are the reference for the letters U, M and E. The us one must exist
      // at every position, but gr has none at {7, 6}, so gr is not asserted here.
      ELEMENT_HEADER* us = linked.at("us", cell);
      ELEMENT_HEADER* gr = linked.at("gr", cell);
      ASSERT_NE(us, nullptr);
      for (std::size_t p = 0; p < kPanels.size(); ++p) {
        const std::string& panel = kPanels[p];
        ELEMENT_HEADER* e = linked.at(panel, cell);
        SCOPED_TRACE(panel + " column " + std::to_string(column) + " row " + std::to_string(row) +
                     " (" + kinds[p] + ")");
        switch (kinds[p]) {
          case 'U':
            EXPECT_EQ(e, us);
            EXPECT_EQ(e->gauge_header, linked.header("us"));
            break;
          case 'M':
            // For gr this compares the record with itself; the sharing is proved when the loop
            // reaches ru. The next check then keeps a metric record from being the US one.
            EXPECT_EQ(e, gr);
            EXPECT_NE(e, us);
            EXPECT_EQ(e->gauge_header, linked.header("gr"));
            break;
          case 'E':
            ASSERT_NE(e, nullptr);
            // Both gb and gr are compared, so whichever of the three panels is being visited is
            // matched against at least one other.
            EXPECT_EQ(e, linked.at("gb", cell));
            EXPECT_EQ(e, gr);
            EXPECT_NE(e, us);
            EXPECT_EQ(e->gauge_header, linked.header("us"));
            break;
          case 'O':
            ASSERT_NE(e, nullptr);
            // Compares with all four other panels, not just us, since neighbours may have their
            // own records too: at {5, 1} the gr record must differ from those of gb and ru as
            // well.
            for (const std::string& other : kPanels) {
              if (other != panel) {
                EXPECT_NE(e, linked.at(other, cell)) << other;
              }
            }
            EXPECT_EQ(e->gauge_header, linked.header(panel));
            break;
          case '-':
            EXPECT_EQ(e, nullptr);
            break;
        }
      }
    }
  }
  EXPECT_EQ(shared_by_all, 22);
  // The icons, too, are one record each on every panel, defined for the US panel.
  for (std::size_t i : {0u, 42u, 43u}) {
    // The indexes 0, 42 and 43 are the stall, play and pause icons in the element order that
    // TreesInElementOrder checks.
    ELEMENT_HEADER* icon = linked.listed("us")[i];
    for (const std::string& panel : kPanels) EXPECT_EQ(linked.listed(panel)[i], icon) << panel;
    EXPECT_EQ(icon->gauge_header, linked.header("us"));
  }
}

// Every readout of the module, panel or single, has the same look; only position, source
// variables and callback differ. Checked as installed, before any update changed a colour.
TEST(CorvaneTrees, EveryReadoutHasTheCommonSettings) {
  Linked linked;
  std::set<const ELEMENT_HEADER*> seen;
  std::set<GAUGE_STRING_CALLBACK> callbacks;
  for (const auto& [name, gauge] : linked.gauges) {
    for (const gaugehost::ElementView& view : linked.corvane.driver().elements(*gauge)) {
      const ELEMENT_HEADER* h = view.element;
      // The order of the two tests matters. Roots and icons are rejected before the insert, so
      // seen counts readouts alone. A record met again through another panel is skipped; otherwise
      // its callback would fail the uniqueness check below on the second visit.
      if (h->element_type != GAUGE_ELEMENT_STRING || !seen.insert(h).second) continue;
      const auto* e = reinterpret_cast<const ELEMENT_STRING*>(h);
      SCOPED_TRACE(name + " readout at " + std::to_string(h->position.x) + "," +
                   std::to_string(h->position.y));
      EXPECT_EQ(h->resource_id, 0xFFFFFFFFu);
      EXPECT_EQ(h->image_flags, 6u);
      EXPECT_EQ(h->failure_systems, nullptr);
      EXPECT_EQ(h->next_element, nullptr);
      EXPECT_EQ(e->look.img_size.x, 44);
      EXPECT_EQ(e->look.img_size.y, 11);
      EXPECT_EQ(e->look.fg_color, kGreen);
      EXPECT_EQ(e->look.bg_color, 0x000000u);
      EXPECT_EQ(e->look.hilite_color, 0x5C5C5Cu);
      EXPECT_STREQ(e->look.font_name, "Courier New");
      EXPECT_EQ(e->look.font_weight, 400);
      EXPECT_EQ(e->look.char_set, 1u);
      EXPECT_EQ(e->look.draw_text_flags, 37u);
      EXPECT_EQ(e->look.max_string_length, 5u);
      ASSERT_NE(e->update_cb, nullptr);
      EXPECT_TRUE(callbacks.insert(e->update_cb).second) << "each record has its own callback";
    }
  }
  // 42 US records, 17 metric, the EGT record, 3 own panel records, 2 US Navy ones, 9 singles.
  EXPECT_EQ(seen.size(), 42u + 17u + 1u + 3u + 2u + 9u);
}

// Source variables the catalogue tests cannot see: what the IAS records name but never read,
// the estimators' and the row counter's angles and ticks, and the icons'.
TEST(CorvaneTrees, SourceVariablesOfRecordsWithoutATokenTheyShow) {
  Linked linked;
  // A metric record may name the same ids as its US counterpart, as at {2, 1}, or different ones:
  // at {4, 3} gr names 402 and 390 where us names 404. That is why some cells appear once for each
  // panel.
  const struct {
    const char* panel;
    Cell cell;
    Ids tokens;
  } readouts[] = {
      {"us", {2, 3}, {61, 0, 0}},  {"gr", {2, 3}, {61, 0, 0}},  {"kt", {2, 3}, {61, 0, 0}},
      {"us", {1, 1}, {1, 0, 0}},   {"us", {3, 3}, {80, 0, 0}},  {"us", {3, 4}, {84, 0, 0}},
      {"us", {2, 1}, {73, 2, 0}},  {"gr", {2, 1}, {73, 2, 0}},  {"gr", {4, 3}, {402, 390, 0}},
      {"us", {4, 3}, {404, 0, 0}}, {"gr", {7, 5}, {630, 0, 0}}, {"us", {7, 5}, {567, 0, 0}},
  };
  for (const auto& r : readouts) {
    const auto* e = reinterpret_cast<const ELEMENT_STRING*>(linked.at(r.panel, r.cell));
    ASSERT_NE(e, nullptr) << r.panel << " " << r.cell.column << "," << r.cell.row;
    EXPECT_EQ(e->source_var[0].id, r.tokens.first)
        << r.panel << " " << r.cell.column << "," << r.cell.row;
    EXPECT_EQ(e->source_var[1].id, r.tokens.second) << r.panel;
    EXPECT_EQ(e->source_var[2].id, r.tokens.third) << r.panel;
  }
  // entry is the index in the root's next list. Looking at us is enough, because
  // RecordsAreSharedNotCopied shows that the other panels list the same icon records.
  const struct {
    std::size_t entry;
    uint32_t bitmap;
    int x, y;
    uint32_t token, images;
  } icons[] = {{0, 0x2200, 201, 70, 67, 1}, {42, 0x2000, 51, 4, 1, 2}, {43, 0x2100, 63, 4, 1, 2}};
  for (const auto& i : icons) {
    const auto* icon = reinterpret_cast<const ELEMENT_ICON*>(linked.listed("us")[i.entry]);
    SCOPED_TRACE(i.bitmap);
    EXPECT_EQ(icon->header.element_type, GAUGE_ELEMENT_ICON);
    EXPECT_EQ(icon->header.resource_id, i.bitmap);
    EXPECT_EQ(icon->header.position.x, i.x);
    EXPECT_EQ(icon->header.position.y, i.y);
    EXPECT_EQ(icon->header.image_flags, 3u);
    EXPECT_EQ(icon->header.next_element, nullptr);
    EXPECT_EQ(icon->header.failure_systems, nullptr);
    EXPECT_EQ(icon->source_var.id, i.token);
    EXPECT_EQ(icon->switch_type, 3u);
    // The stall icon has one image and is either shown or hidden. Play and pause have two,
    // numbered on from the resource id: the play icon shows 0x2000 while recording and 0x2001 when
    // stopped.
    EXPECT_EQ(icon->switch_count, i.images);
    EXPECT_NE(icon->update_cb, nullptr);
  }
}

// The expected values follow the whole part of the variable, cut toward zero: 0.9 and -0.9 count
// as 0 and hide the icon, while 1, -1 and 250 show it. A huge value shows it and NaN hides it.
TEST(CorvaneTrees, StallIconShowsWhileTheStallFlagIsSet) {
  const struct {
    double token67;
    uint32_t shows;
  } cases[] = {
      {0, 0},       {0.9, 0},      {-0.9, 0},       {1, 0x2200},
      {-1, 0x2200}, {250, 0x2200}, {1e300, 0x2200}, {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const std::string& panel : kPanels) {
    Corvane corvane;
    gaugehost::Gauge* g = corvane.install(panel);
    ASSERT_NE(g, nullptr);
    // The cases run in sequence on one gauge, so the order carries meaning: NaN comes right after
    // 1e300 and must make a visible icon disappear, not merely leave a hidden one alone.
    for (const auto& c : cases) {
      corvane.set(67, c.token67);
      corvane.update();
      EXPECT_EQ(corvane.icon_shows(g, 201, 70), c.shows) << panel << " token 67 = " << c.token67;
    }
  }
}

// The panel mouse list, record by record.
TEST(CorvaneTrees, MouseListOfTwelveTooltipsAndTheRecordArea) {
  Corvane corvane;
  ASSERT_TRUE(corvane.loaded());
  const MOUSERECT* list = corvane.module()->gauges[0]->mouse_rect;
  ASSERT_NE(list, nullptr);
  // The boxes start at grid positions: {76, 56} is column 2, row 5. They are 12 high with rows 13
  // apart, so one free pixel row lies between vertical neighbours. Help id 0xAB0D stands twice,
  // for rows 5 and 6 of column 2.
  const struct {
    GAUGE_BOX box;
    uint32_t help;
  } tooltips[] = {
      {{4, 17, 44, 12}, 0xAB26},  {{292, 4, 44, 12}, 0xAB46},  {{292, 17, 44, 12}, 0xAB2C},
      {{76, 56, 44, 12}, 0xAB0D}, {{76, 4, 44, 12}, 0xAB07},   {{76, 17, 44, 12}, 0xAB02},
      {{76, 30, 44, 12}, 0xAB34}, {{148, 4, 44, 12}, 0xA51C},  {{148, 56, 44, 12}, 0xA306},
      {{76, 69, 44, 12}, 0xAB0D}, {{220, 43, 44, 12}, 0xA878}, {{364, 69, 44, 12}, 0xA431},
  };
  // index is the record's place counted from 1 and serves the failure messages alone; the caller
  // picks the record.
  auto expect_box = [](const MOUSERECT& r, GAUGE_BOX box, int index) {
    EXPECT_EQ(r.relative_box.x, box.x) << "record " << index;
    EXPECT_EQ(r.relative_box.y, box.y) << "record " << index;
    EXPECT_EQ(r.relative_box.w, box.w) << "record " << index;
    EXPECT_EQ(r.relative_box.h, box.h) << "record " << index;
  };
  auto expect_parent = [&](const MOUSERECT& r, GAUGE_BOX box, uint32_t help, int index) {
    EXPECT_EQ(r.rect_type, GAUGE_MOUSE_PARENT) << "record " << index;
    expect_box(r, box, index);
    EXPECT_EQ(r.cursor, -1) << "record " << index;
    EXPECT_EQ(r.help_id, help) << "record " << index;
    EXPECT_EQ(r.event_flags, 0u) << "record " << index;
    EXPECT_EQ(r.event_id, 0u) << "record " << index;
    EXPECT_EQ(r.mouse_function, nullptr) << "record " << index;
    EXPECT_EQ(r.api_data, nullptr) << "record " << index;
  };
  auto expect_end = [&](const MOUSERECT& r, uint32_t type, int index) {
    EXPECT_EQ(r.rect_type, type) << "record " << index;
    expect_box(r, {0, 0, 0, 0}, index);
    EXPECT_EQ(r.cursor, -1) << "record " << index;
    EXPECT_EQ(r.help_id | r.event_flags | r.event_id, 0u) << "record " << index;
    EXPECT_EQ(r.mouse_function, nullptr) << "record " << index;
  };
  // The first record is an outer parent with an empty box and no help id. It stays open until
  // list[26], so the twelve tooltips and the record area are all nested in it.
  expect_parent(list[0], {0, 0, 0, 0}, 0, 1);
  for (int i = 0; i < 12; ++i) {
    // Each tooltip takes two records, a parent and its end. For i = 11 they are list[23] and
    // list[24], which leaves list[25] for the record area. The last two arguments are the same
    // places counted from 1.
    expect_parent(list[1 + 2 * i], tooltips[i].box, tooltips[i].help, 2 + 2 * i);
    expect_end(list[2 + 2 * i], GAUGE_MOUSE_END_OF_PARENT, 3 + 2 * i);
  }
  const MOUSERECT& area = list[25];
  EXPECT_EQ(area.rect_type, GAUGE_MOUSE_CHILD);
  // Ten wide and twelve high from (51, 4), so the area covers x 51 to 60 and y 4 to 15.
  // OnlyThePlayIconIsClickable probes these edges and has to move with the box.
  expect_box(area, {51, 4, 10, 12}, 26);
  EXPECT_EQ(area.cursor, 5);
  EXPECT_EQ(area.help_id, 0u);
  EXPECT_EQ(area.event_flags, 0x20000000u);
  EXPECT_EQ(area.event_id, 0u);
  EXPECT_NE(area.mouse_function, nullptr);
  EXPECT_EQ(area.api_data, nullptr);
  expect_end(list[26], GAUGE_MOUSE_END_OF_PARENT, 27);
  expect_end(list[27], GAUGE_MOUSE_END_OF_LIST, 28);
}

// The tooltips belong to grid positions, the same on every panel whatever it shows there.
TEST(CorvaneTrees, TooltipsByPositionOnEveryPanel) {
  // A help of 0 means no tooltip is expected. The first box covers x 76 to 119, hence the pair 119
  // and 120. The point (436, 69) must give 0 on all panels, though only us and kt have a readout
  // there.
  const struct {
    int x, y;
    uint32_t help;
  } points[] = {
      {78, 19, 0xAB02},   // MPH box: km/h on gr and ru, Ktas on kt
      {119, 28, 0xAB02},  // its last pixel
      {120, 28, 0},       // just right of it
      {76, 30, 0xAB34},  {80, 60, 0xAB0D}, {80, 72, 0xAB0D}, {300, 8, 0xAB46},  {300, 20, 0xAB2C},
      {10, 20, 0xAB26},  {80, 8, 0xAB07},  {150, 8, 0xA51C}, {150, 60, 0xA306}, {230, 50, 0xA878},
      {370, 75, 0xA431}, {10, 8, 0},       {436, 69, 0},     {201, 70, 0},
  };
  Linked linked;
  for (const std::string& panel : kPanels) {
    for (const auto& p : points) {
      EXPECT_EQ(linked.corvane.driver().tooltip(*linked.gauges.at(panel), p.x, p.y), p.help)
          << panel << " at " << p.x << "," << p.y;
    }
  }
}

// The record area lies exactly over the play icon on every panel; the pause icon has none.
TEST(CorvaneTrees, OnlyThePlayIconIsClickable) {
  // Declared outside the loop so that it outlives every Corvane below: the clicks start
  // recordings, and what those write to the current folder lands here and is removed at the end.
  ScratchFolder folder;
  for (const std::string& panel : kPanels) {
    Corvane corvane;
    gaugehost::Gauge* g = corvane.install(panel);
    ASSERT_NE(g, nullptr);
    // The first four points lie one pixel outside the left, right, top and bottom edges of the
    // area. The others are on the pause icon, beside the area, and on a readout.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{
             {50, 9}, {61, 9}, {55, 3}, {55, 16}, {kPauseX, kPauseY}, {66, 5}, {10, 8}}) {
      EXPECT_FALSE(corvane.click(g, x, y)) << panel << " at " << x << "," << y;
    }
    corvane.update();
    // Also shows that none of the missed clicks above started a recording, since the icon still
    // has its stopped image.
    EXPECT_EQ(corvane.play_icon(g), 0x2001u) << panel;
    // The two clicks use opposite corner pixels of the area, (51, 4) and (60, 15). The first
    // starts recording and the second stops it, with an update after each so that the icon can
    // change before it is read.
    EXPECT_TRUE(corvane.click(g, 51, 4)) << panel;
    corvane.update();
    EXPECT_EQ(corvane.play_icon(g), 0x2000u) << panel << ": recording";
    EXPECT_TRUE(corvane.click(g, 60, 15)) << panel;
    corvane.update();
    EXPECT_EQ(corvane.play_icon(g), 0x2001u) << panel << ": stopped";
  }
}

TEST(CorvaneTrees, SingleGaugesHaveTheirOwnTwoRecords) {
  // Runs parallel to kSingles, so both must keep the same order. The second entry, for radar_alt,
  // names the same 73 and 2 as the panel readout at {2, 1}, yet the record itself must be a
  // different one.
  const Ids tokens[] = {{61, 0, 0}, {73, 2, 0},  {357, 0, 0}, {358, 0, 0}, {351, 0, 0},
                        {64, 0, 0}, {795, 0, 0}, {402, 0, 0}, {782, 0, 0}};
  Linked linked;
  // Filled from all five panels before any single gauge is looked at, so the check below covers
  // the panels' own and metric records as well as the US ones.
  std::set<const ELEMENT_HEADER*> panel_records;
  for (const std::string& panel : kPanels) {
    for (ELEMENT_HEADER* e : linked.listed(panel)) panel_records.insert(e);
  }
  std::set<const ELEMENT_HEADER*> single_records;
  for (std::size_t i = 0; i < kSingles.size(); ++i) {
    const std::string& name = kSingles[i];
    SCOPED_TRACE(name);
    GAUGEHDR* header = linked.header(name);
    const ELEMENT_HEADER* root = header->elements_list[0];
    EXPECT_EQ(root->element_type, GAUGE_ELEMENT_STATIC_IMAGE);
    EXPECT_EQ(root->resource_id, 0x2300u);
    EXPECT_EQ(root->image_flags, 1u);
    EXPECT_EQ(root->failure_systems, nullptr);
    // All nine roots use the same image, but the header each names is its own gauge's, so one root
    // record could not serve two gauges.
    EXPECT_EQ(root->gauge_header, header);
    const std::vector<ELEMENT_HEADER*> listed = linked.listed(name);
    ASSERT_EQ(listed.size(), 1u);
    const auto* readout = reinterpret_cast<const ELEMENT_STRING*>(listed[0]);
    EXPECT_EQ(readout->header.element_type, GAUGE_ELEMENT_STRING);
    // Position (0, 0) is off the panel grid, which starts at (4, 4). Linked::at therefore cannot
    // find this readout, and the test takes it from the list.
    EXPECT_EQ(readout->header.position.x, 0);
    EXPECT_EQ(readout->header.position.y, 0);
    EXPECT_EQ(readout->header.gauge_header, header);
    EXPECT_EQ(readout->source_var[0].id, tokens[i].first);
    EXPECT_EQ(readout->source_var[1].id, tokens[i].second);
    EXPECT_EQ(readout->source_var[2].id, tokens[i].third);
    EXPECT_EQ(panel_records.count(listed[0]), 0u) << "not a panel record";
    EXPECT_TRUE(single_records.insert(listed[0]).second) << "not another gauge's";
  }
}

}  // namespace
