// The preview host's core: the PANELS services over in-memory state, the update cycle, clicks
// and what lies under a point, and what a gauge shows.

#include "core.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/base/files.h"

namespace gaugehost {
namespace {

// Loads gauge modules, hands them a table of services, and runs their gauges against variables
// held in memory. The services are plain functions without a context argument, so they find the
// host through g_current, which is why one host is current at a time. A module is loaded, a gauge
// looked up in it and installed, which builds state for its elements; each update cycle then
// copies variables into the elements and runs their callbacks, and kill and unload take it all
// down again. driving_ names the gauge being worked on, and the queries read what the callbacks
// left in the elements.
Host* g_current = nullptr;

// Bounds that keep a malformed module from running the host in circles.
constexpr int kMaxTreeDepth = 32;
// Limits both the elements one walk visits and the children read from a single element.
constexpr std::size_t kMaxElements = 4096;
constexpr std::size_t kMaxListEntries = 1024;
constexpr std::size_t kMaxImports = 16;

// ---- The PANELS table: each service forwards to the current host ----

void GAUGE_CALL svc_query(ELEMENT_HEADER*) {}
// The second argument is dropped: bitmaps come from the module that installing_ or driving_ names.
void GAUGE_CALL svc_install(ELEMENT_HEADER* root, uint32_t) {
  Host::current()->element_list_install(root);
}
void GAUGE_CALL svc_initialize(ELEMENT_HEADER*) {}
void GAUGE_CALL svc_update(ELEMENT_HEADER* root) { Host::current()->element_list_update(root); }
void GAUGE_CALL svc_generate(ELEMENT_HEADER*, uint32_t) {}
void GAUGE_CALL svc_plot(ELEMENT_HEADER*) {}
void GAUGE_CALL svc_kill(ELEMENT_HEADER* root) { Host::current()->element_list_kill(root); }
void GAUGE_CALL svc_mouse_install(MOUSERECT* list, GAUGEHDR* header, GAUGE_POINT* size) {
  Host::current()->mouse_list_install(list, header, size);
}
void GAUGE_CALL svc_mouse_register(MOUSERECT* list, GAUGEHDR* header) {
  Host::current()->mouse_list_register(list, header, true);
}
void GAUGE_CALL svc_mouse_unregister(MOUSERECT* list, GAUGEHDR* header) {
  Host::current()->mouse_list_register(list, header, false);
}
void GAUGE_CALL svc_lookup_var(MODULE_VAR* var) { Host::current()->lookup_var(var); }

// The cast checks nothing. The caller must know the element's type and, for a string, its form,
// since the 610 and 700 records are read through different structs.
template <class Form>
Form* as(ELEMENT_HEADER* element) {
  return reinterpret_cast<Form*>(element);
}
template <class Form>
const Form* as(const ELEMENT_HEADER* element) {
  return reinterpret_cast<const Form*>(element);
}

}  // namespace

// A box of four zeros stands for the whole gauge. Left and top edges are inside, right and bottom
// ones outside: x 10 with w 20 holds 10 to 29.
bool box_holds(const GAUGE_BOX& box, int x, int y, GAUGE_POINT gauge_size) {
  if (box.x == 0 && box.y == 0 && box.w == 0 && box.h == 0) {
    return x >= 0 && y >= 0 && x < gauge_size.x && y < gauge_size.y;
  }
  return x >= box.x && y >= box.y && x < box.x + box.w && y < box.y + box.h;
}

// click calls mouse_function without testing it again, so the null test here must stay.
bool takes_left_clicks(const MOUSERECT& area) {
  return area.rect_type == GAUGE_MOUSE_CHILD && area.mouse_function != nullptr &&
         (area.event_flags & GAUGE_MOUSE_LEFT_SINGLE) != 0;
}

Host* Host::current() { return g_current; }

// A second host would take over g_current, and the first one's modules would then reach the wrong
// state through their services; hence the abort. The table is filled here, before load can give
// its address to a module.
Host::Host() {
  if (g_current != nullptr) {
    std::fprintf(stderr, "gaugehost: only one host may drive modules at a time\n");
    std::abort();
  }
  g_current = this;
  panels_.element_list_query = svc_query;
  panels_.element_list_install = svc_install;
  panels_.element_list_initialize = svc_initialize;
  panels_.element_list_update = svc_update;
  panels_.element_list_generate = svc_generate;
  panels_.element_list_plot = svc_plot;
  panels_.element_list_kill = svc_kill;
  panels_.mouse_list_install = svc_mouse_install;
  panels_.mouse_list_register = svc_mouse_register;
  panels_.mouse_list_unregister = svc_mouse_unregister;
  panels_.lookup_var = svc_lookup_var;
}

// Gives up the current place without unloading anything, so that another Host can be constructed
// while this object still exists.
void Host::abandon() {
  if (g_current == this) g_current = nullptr;
}

// Unloads the newest module first. g_current is cleared only afterwards, because kill routines and
// module_deinit may still call services.
Host::~Host() {
  while (!modules_.empty()) unload(modules_.back().get());
  g_current = nullptr;
}

PANELS* Host::panels() { return &panels_; }

// ---- Variables ----

FLOAT64 Host::var(uint32_t token) const {
  // Low tokens sit in a flat table, the others in a map. A token never set reads as 0, and find
  // keeps the read from adding an entry.
  if (token < kFlatTokens) return flat_vars_[token];
  const auto found = other_vars_.find(token);
  return found == other_vars_.end() ? 0.0 : found->second;
}

void Host::refresh(MODULE_VAR& var) const {
  // A variable with no token keeps whatever value it holds.
  if (var.id == GAUGE_TOKEN_NONE) return;
  var.value = var.id < kFlatTokens ? flat_vars_[var.id] : this->var(var.id);
}

void Host::lookup_var(MODULE_VAR* var) const { refresh(*var); }

// ---- Modules ----

Module* Host::load(const std::string& path, std::string& error) {
  // The file name's stem identifies a module, so two files with the same stem in different folders
  // cannot be loaded together.
  const std::string name = stem_of(path);
  if (module_named(name) != nullptr) {
    error = "module " + name + " is already loaded";
    return nullptr;
  }
  auto module = std::make_unique<Module>();
  module->name = name;
  if (!open_module_library(path, module->library, error)) return nullptr;

  GAUGE_IMPORT_ENTRY* entry = module->library.import_table;
  // Stops at the end entry or after kMaxImports, whichever comes first. The pointers have to be in
  // place before module_init runs, as the module may use them there.
  for (std::size_t i = 0; i < kMaxImports && entry[i].id != GAUGE_IMPORT_END; ++i) {
    if (entry[i].id == GAUGE_IMPORT_PANELS) entry[i].ptr = &panels_;
    if (entry[i].id == GAUGE_IMPORT_DATA_BLOCK) {
      entry[i].ptr = supply_data_block_ ? data_block_.data() : nullptr;
    }
  }
  GAUGEHDR* const* list = gauge_linkage_list(module->library.linkage);
  // The linkage's list ends with a null pointer. The headers stay in the module's own memory, so
  // they are good only until its library is closed.
  for (std::size_t i = 0; i < kMaxGaugesOfAModule && list[i] != nullptr; ++i) {
    module->gauges.push_back(list[i]);
  }
  if (module->library.linkage->module_init) module->library.linkage->module_init();
  modules_.push_back(std::move(module));
  // The module is held through a unique_ptr, so this address stays valid when modules_ grows.
  return modules_.back().get();
}

void Host::unload(Module* module) {
  // installed_gauges returns a copy, which the loop needs because kill removes entries from
  // install_order_.
  for (Gauge* g : installed_gauges()) {
    if (g->module == module) kill(g);
  }
  // The gauge records point at headers inside the library, so they go before it is closed. Any
  // Gauge pointer a caller still holds for this module ends here.
  gauges_.erase(
      std::remove_if(gauges_.begin(), gauges_.end(),
                     [module](const std::unique_ptr<Gauge>& g) { return g->module == module; }),
      gauges_.end());
  // Called after the gauges are killed and while the library's code is still there to run.
  if (module->library.linkage->module_deinit) module->library.linkage->module_deinit();
  close_module_library(module->library);
  modules_.erase(
      std::remove_if(modules_.begin(), modules_.end(),
                     [module](const std::unique_ptr<Module>& m) { return m.get() == module; }),
      modules_.end());
}

Module* Host::module_named(const std::string& name) const {
  for (const auto& m : modules_) {
    if (m->name == name) return m.get();
  }
  return nullptr;
}

// Reads a bitmap on first request and caches the outcome. A failure is cached too, as a null entry
// with its reason in bitmap_errors, so a missing bitmap is not read again on each call. why is
// written only on failure.
const Bitmap* Host::bitmap(Module* module, uint32_t id, std::string* why) {
  auto found = module->bitmaps.find(id);
  if (found == module->bitmaps.end()) {
    auto loaded = std::make_unique<Bitmap>();
    std::string error;
    if (!read_module_bitmap(module->library, id, *loaded, error)) {
      loaded.reset();
      module->bitmap_errors[id] = error;
    }
    found = module->bitmaps.emplace(id, std::move(loaded)).first;
  }
  if (found->second == nullptr && why != nullptr) *why = module->bitmap_errors[id];
  return found->second.get();
}

// ---- Gauges ----

Gauge* Host::gauge(Module* module, const std::string& gauge_name) {
  // An existing record is returned first, so repeated requests give the same Gauge with its
  // installed state.
  for (const auto& g : gauges_) {
    if (g->module == module && gauge_name == g->name()) return g.get();
  }
  for (GAUGEHDR* header : module->gauges) {
    // A header without a name or without a first element list is passed over, as install and
    // elements start from the gauge's root.
    if (header->gauge_name != nullptr && gauge_name == header->gauge_name &&
        header->elements_list != nullptr && header->elements_list[0] != nullptr) {
      auto g = std::make_unique<Gauge>();
      g->module = module;
      g->header = header;
      gauges_.push_back(std::move(g));
      return gauges_.back().get();
    }
  }
  return nullptr;
}

// Finds only gauges already asked for through gauge(); for any other header the mouse services do
// nothing.
Gauge* Host::gauge_with_header(const GAUGEHDR* header) {
  for (const auto& g : gauges_) {
    if (g->header == header) return g.get();
  }
  return nullptr;
}

std::vector<Gauge*> Host::installed_gauges() const { return install_order_; }

void Host::install(Gauge* gauge) {
  if (gauge->installed) return;
  // Set before any module code runs: element_list_install takes the strings' form from driving_
  // and the bitmaps' module from installing_.
  driving_ = gauge;
  installing_ = gauge->module;
  GAUGEHDR* h = gauge->header;
  // A 610 gauge brings its own routines, which call the services themselves; for other versions
  // the host does the same work directly.
  if (gauge->version() == GAUGE_HEADER_VERSION_610) {
    if (h->query_routine) h->query_routine();
    if (h->install_routine) h->install_routine(0);
    if (h->initialize_routine) h->initialize_routine();
  } else {
    element_list_install(gauge->root());
    if (h->mouse_rect != nullptr) {
      // The root's image is filled in by the element_list_install call above, so its size can be
      // read only after it. A root without an image gives a size of 0 by 0.
      GAUGE_IMAGE* image = as<ELEMENT_STATIC_IMAGE>(gauge->root())->image;
      GAUGE_POINT size = image ? image->dim : GAUGE_POINT{0, 0};
      mouse_list_install(h->mouse_rect, h, &size);
      mouse_list_register(h->mouse_rect, h, true);
    }
  }
  gauge->installed = true;
  // update_cycle runs the gauges in this order.
  install_order_.push_back(gauge);
  driving_ = nullptr;
  installing_ = nullptr;
}

void Host::kill(Gauge* gauge) {
  if (!gauge->installed) return;
  driving_ = gauge;
  GAUGEHDR* h = gauge->header;
  if (gauge->version() == GAUGE_HEADER_VERSION_610) {
    if (h->kill_routine) h->kill_routine();
  } else {
    // Unregistering compares the given list with gauge->mouse_list, so it has to come before that
    // pointer is cleared below.
    if (gauge->mouse_list != nullptr) mouse_list_register(gauge->mouse_list, h, false);
    element_list_kill(gauge->root());
  }
  gauge->installed = false;
  // Cleared here for both kinds, so a 610 gauge whose kill routine leaves its list registered
  // still has no mouse areas.
  gauge->mouse_list = nullptr;
  gauge->mouse_registered = false;
  install_order_.erase(std::remove(install_order_.begin(), install_order_.end(), gauge),
                       install_order_.end());
  driving_ = nullptr;
}

void Host::update_cycle() {
  // Callbacks cannot install or kill gauges, so the list stays as it is during the cycle.
  for (Gauge* g : install_order_) {
    driving_ = g;
    GAUGEHDR* h = g->header;
    if (g->version() == GAUGE_HEADER_VERSION_610) {
      // The order is update, generate, draw; a routine the header leaves null is skipped.
      if (h->update_routine) h->update_routine();
      if (h->generate_routine) h->generate_routine(0);
      if (h->draw_routine) h->draw_routine();
    } else {
      element_list_update(g->root());
    }
  }
  driving_ = nullptr;
  // The tick moves on after the last gauge, so all gauges of one cycle see the same TICK18.
  set_var(TICK18, tick() + 1);
}

// ---- Element lists ----

template <class Visit>
void Host::walk(ELEMENT_HEADER* root, Visit visit) const {
  // Visits a parent before its children and the children in list order. The root has depth 0 and
  // depth 32 is still visited. The count covers the whole walk, so a tree that loops back on
  // itself ends after 4096 visits.
  std::size_t seen = 0;
  // A lambda cannot name itself, so it is passed to itself as self.
  auto step = [&](auto&& self, ELEMENT_HEADER* element, int depth) -> void {
    if (element == nullptr || depth > kMaxTreeDepth || ++seen > kMaxElements) return;
    visit(element, depth);
    if (element->next_element == nullptr) return;
    // next_element is an array of children ended by a null pointer.
    for (std::size_t i = 0; i < kMaxElements && element->next_element[i] != nullptr; ++i) {
      self(self, element->next_element[i], depth + 1);
    }
  };
  step(step, root, 0);
}

// The form remembered at install comes first, then the version in the element's own gauge header,
// and 700 when it has none.
uint32_t Host::string_form(const ELEMENT_HEADER* element) const {
  if (const auto* state = static_cast<const InstalledElement*>(element->host_data))
    return state->form;
  return element->gauge_header ? element->gauge_header->gauge_header_version
                               : GAUGE_HEADER_VERSION_700;
}

void Host::element_list_install(ELEMENT_HEADER* root) {
  Module* module = installing_;
  if (module == nullptr && driving_ != nullptr) module = driving_->module;
  walk(root, [&](ELEMENT_HEADER* e, int) {
    // host_data and the services keep the address of this entry, so states_ must be a container
    // that leaves its entries in place as it grows.
    InstalledElement& state = states_[e];
    // With a record in two gauges the count reaches 2; the first kill brings it to 1 and keeps the
    // buffers, the second to 0 and frees them.
    if (state.installs++ > 0) return;  // a record shared with a gauge already installed
    // Has to be settled before host_data is set, since string_form would otherwise read the form
    // back from this still blank state.
    state.form = driving_ != nullptr ? driving_->version() : string_form(e);
    e->host_data = &state;
    switch (e->element_type) {
      case GAUGE_ELEMENT_STATIC_IMAGE: {
        state.image = std::make_unique<GAUGE_IMAGE>();
        const Bitmap* b = module ? bitmap(module, e->resource_id) : nullptr;
        // A bitmap that cannot be read still leaves the element an image, of size 0 by 0, rather
        // than a null pointer.
        state.image->dim = b ? GAUGE_POINT{b->width, b->height} : GAUGE_POINT{0, 0};
        as<ELEMENT_STATIC_IMAGE>(e)->image = state.image.get();
        break;
      }
      case GAUGE_ELEMENT_STRING: {
        const bool v610 = state.form == GAUGE_HEADER_VERSION_610;
        const std::size_t count = v610 ? as<GAUGE_ELEMENT_STRING_610>(e)->look.max_string_length
                                       : as<ELEMENT_STRING>(e)->look.max_string_length;
        state.text.count = std::min<std::size_t>(count, 4096);
        // Room for the text, its NUL, and guard bytes. With a count of 10, bytes 0 to 10 start as
        // zeros and the guard begins at byte 11, where check_texts looks for overruns.
        const std::size_t size = state.text.count + 1 + kGuardBytes;
        state.text.bytes = std::make_unique<char[]>(size);
        std::memset(state.text.bytes.get(), 0, state.text.count + 1);
        std::memset(state.text.bytes.get() + state.text.count + 1, kGuardByte, kGuardBytes);
        if (v610) {
          as<GAUGE_ELEMENT_STRING_610>(e)->string = state.text.bytes.get();
        } else {
          as<ELEMENT_STRING>(e)->string = state.text.bytes.get();
        }
        break;
      }
      case GAUGE_ELEMENT_ICON:
        // -1 means no image is shown until a callback chooses one.
        as<ELEMENT_ICON>(e)->image_index = -1;
        break;
    }
  });
  // A second walk flattens the tree into a list, so that an update need not recurse. It takes in
  // shared records too, which the first walk leaves early. The list is kept in the root's state.
  std::vector<UpdateStep> steps;
  walk(root, [&](ELEMENT_HEADER* e, int) {
    if (e->element_type == GAUGE_ELEMENT_STRING || e->element_type == GAUGE_ELEMENT_ICON) {
      steps.push_back(update_step(e));
    }
  });
  states_[root].update_steps = std::move(steps);
}

// Gives an address that update steps keep for as long as they live. A token not seen before gets a
// map entry of 0 here, so a value set later shows up at the same address.
const FLOAT64* Host::value_of(uint32_t token) {
  // The flat table never grows, and a map keeps its entries where they are.
  return token < kFlatTokens ? &flat_vars_[token] : &other_vars_[token];
}

// Callbacks and variable tokens are read once, at install; a module that changes them in its
// record later has no effect on the step.
Host::UpdateStep Host::update_step(ELEMENT_HEADER* e) {
  UpdateStep step{};
  step.element = e;
  std::span<MODULE_VAR> vars;
  if (e->element_type == GAUGE_ELEMENT_ICON) {
    auto* icon = as<ELEMENT_ICON>(e);
    step.kind = UpdateStep::Kind::kIcon;
    step.callback.icon = icon->update_cb;
    vars = {&icon->source_var, 1};
  } else if (string_form(e) == GAUGE_HEADER_VERSION_610) {
    auto* s = as<GAUGE_ELEMENT_STRING_610>(e);
    step.kind = UpdateStep::Kind::kString610;
    step.callback.string_610 = s->update_cb;
    vars = s->source_var;
  } else {
    auto* s = as<ELEMENT_STRING>(e);
    step.kind = UpdateStep::Kind::kString700;
    step.callback.string_700 = s->update_cb;
    vars = s->source_var;
  }
  for (MODULE_VAR& v : vars) {
    // Unused variable slots are left out, so sources is packed and source_count counts the used
    // ones. sources needs room for the longest source_var array.
    if (v.id != GAUGE_TOKEN_NONE) step.sources[step.source_count++] = {&v.value, value_of(v.id)};
  }
  return step;
}

// Anything but the index of one of the icon's images shows nothing.
int32_t Host::image_chosen(const ELEMENT_ICON& icon, FLOAT64 chosen) {
  // The range is tested as a double, before the cast, and NaN fails it. With 4 images 3.9 gives 3,
  // while 4.0 and -0.5 give -1.
  const bool valid = chosen >= 0 && chosen < static_cast<FLOAT64>(icon.switch_count);
  return valid ? static_cast<int32_t>(chosen) : -1;
}

// Works out the image on request and returns it without storing it in image_index, though it does
// refresh the icon's variable. Without a callback the stored index is the answer.
int32_t Host::icon_image(ELEMENT_ICON* icon) const {
  refresh(icon->source_var);
  if (icon->update_cb == nullptr) return icon->image_index;
  return image_chosen(*icon, icon->update_cb(icon));
}

void Host::element_list_update(ELEMENT_HEADER* root) {
  const auto* root_state = static_cast<const InstalledElement*>(root->host_data);
  if (root_state == nullptr) return;  // not installed
  // Every element of an installed tree is installed: a shared record stays while any tree
  // that holds it does, and its text buffer is the host's from its install on.
  for (const UpdateStep& step : root_state->update_steps) {
    // Values are copied right before the step's own callback, which reads them from its record.
    for (std::uint8_t i = 0; i < step.source_count; ++i) {
      *step.sources[i].value = *step.sources[i].from;
    }
    switch (step.kind) {
      case UpdateStep::Kind::kString700:
        if (step.callback.string_700) step.callback.string_700(as<ELEMENT_STRING>(step.element));
        break;
      case UpdateStep::Kind::kString610:
        if (step.callback.string_610) {
          // A 610 callback gets just the first variable's value, where a 700 one gets the whole
          // element.
          step.callback.string_610(as<GAUGE_ELEMENT_STRING_610>(step.element)->source_var[0].value);
        }
        break;
      case UpdateStep::Kind::kIcon: {
        // An icon without a callback keeps the image_index it has.
        if (step.callback.icon == nullptr) break;
        auto* icon = as<ELEMENT_ICON>(step.element);
        icon->image_index = image_chosen(*icon, step.callback.icon(icon));
        break;
      }
    }
  }
}

void Host::element_list_kill(ELEMENT_HEADER* root) {
  walk(root, [&](ELEMENT_HEADER* e, int) {
    auto found = states_.find(e);
    // An element that was never installed is skipped, and one another tree still holds only loses
    // a count.
    if (found == states_.end() || --found->second.installs > 0) return;
    switch (e->element_type) {
      case GAUGE_ELEMENT_STATIC_IMAGE:
        // The image and the text buffer belong to the state erased below, so the module's pointers
        // to them are cleared first.
        as<ELEMENT_STATIC_IMAGE>(e)->image = nullptr;
        break;
      case GAUGE_ELEMENT_STRING:
        // string_form reads the state through host_data, so this must run before host_data is
        // cleared.
        if (string_form(e) == GAUGE_HEADER_VERSION_610) {
          as<GAUGE_ELEMENT_STRING_610>(e)->string = nullptr;
        } else {
          as<ELEMENT_STRING>(e)->string = nullptr;
        }
        break;
      case GAUGE_ELEMENT_ICON:
        as<ELEMENT_ICON>(e)->image_index = -1;
        break;
    }
    e->host_data = nullptr;
    states_.erase(found);
  });
}

// ---- Mouse lists ----

void Host::mouse_list_install(MOUSERECT* list, GAUGEHDR* header, GAUGE_POINT* size) {
  Gauge* g = gauge_with_header(header);
  if (g == nullptr) return;
  g->mouse_list = list;
  // Without a size the gauge counts as 0 by 0, and then an all-zero box holds no point.
  g->size = size ? *size : GAUGE_POINT{0, 0};
}

void Host::mouse_list_register(MOUSERECT* list, GAUGEHDR* header, bool registered) {
  Gauge* g = gauge_with_header(header);
  // A list other than the installed one changes nothing, so a list has to be installed before it
  // is registered.
  if (g != nullptr && g->mouse_list == list) g->mouse_registered = registered;
}

std::span<const MOUSERECT> Host::mouse_areas(const Gauge* gauge) const {
  // A gauge answers the mouse only while it is installed and its list is registered.
  if (!gauge->installed || !gauge->mouse_registered || gauge->mouse_list == nullptr) return {};
  std::size_t count = 0;
  // The end marker is not part of the span; a list without one is cut at 1024 entries.
  while (count < kMaxListEntries && gauge->mouse_list[count].rect_type != GAUGE_MOUSE_END_OF_LIST) {
    ++count;
  }
  return {gauge->mouse_list, count};
}

const MOUSERECT* Host::click_area(const Gauge* gauge, int x, int y) const {
  for (const MOUSERECT& area : mouse_areas(gauge)) {
    // The first matching area in list order wins, whereas in tooltip the last one does.
    if (takes_left_clicks(area) && box_holds(area.relative_box, x, y, gauge->size)) return &area;
  }
  return nullptr;
}

bool Host::click(Gauge* gauge, int x, int y) {
  const MOUSERECT* area = click_area(gauge, x, y);
  if (area == nullptr) return false;
  // The point lives only for the length of the call, and driving_ is set around it as for any
  // other callback into the module.
  GAUGE_POINT point = {x, y};
  driving_ = gauge;
  area->mouse_function(&point, GAUGE_MOUSE_LEFT_SINGLE);
  driving_ = nullptr;
  return true;
}

uint32_t Host::tooltip(const Gauge* gauge, int x, int y) const {
  uint32_t help = 0;
  for (const MOUSERECT& area : mouse_areas(gauge)) {
    // Later parents lie inside earlier ones, so the last that holds the point is innermost.
    if (area.rect_type == GAUGE_MOUSE_PARENT && area.help_id != 0 &&
        box_holds(area.relative_box, x, y, gauge->size)) {
      help = area.help_id;
    }
  }
  return help;
}

namespace {

// The size an element is drawn at: a string's text box, an image's bitmap, the bitmap an icon
// shows (its first while it shows none).
GAUGE_POINT drawn_size(Host& host, const Gauge& gauge, const ELEMENT_HEADER* e) {
  if (e->element_type == GAUGE_ELEMENT_STRING) return host.string_view(e).look->img_size;
  if (e->element_type != GAUGE_ELEMENT_STATIC_IMAGE && e->element_type != GAUGE_ELEMENT_ICON) {
    return {0, 0};
  }
  // An icon's images have consecutive resource ids: with resource_id 100, image_index 2 shows
  // bitmap 102, and both 0 and -1 give 100.
  uint32_t id_shown = e->resource_id;
  if (e->element_type == GAUGE_ELEMENT_ICON) {
    const int32_t shown = reinterpret_cast<const ELEMENT_ICON*>(e)->image_index;
    if (shown > 0) id_shown += static_cast<uint32_t>(shown);
  }
  const Bitmap* b = host.bitmap(gauge.module, id_shown);
  return b ? GAUGE_POINT{b->width, b->height} : GAUGE_POINT{0, 0};
}

}  // namespace

// Not const, because measuring an element may load its bitmap into the module's cache.
GaugeHit Host::hit(const Gauge* gauge, int x, int y) {
  GaugeHit out;
  out.help_id = tooltip(gauge, x, y);
  if (const MOUSERECT* area = click_area(gauge, x, y)) {
    out.cursor = area->cursor;
    out.clickable = true;
  }
  // Elements are drawn in tree order, so the last that covers the point is on top.
  int index = 0;
  for (const ElementView& view : elements(gauge)) {
    const ELEMENT_HEADER* e = view.element;
    const GAUGE_POINT size = drawn_size(*this, *gauge, e);
    if (x >= e->position.x && y >= e->position.y && x < e->position.x + size.x &&
        y < e->position.y + size.y) {
      // Overwritten by each later match. The index counts in the order elements() returns, so it
      // can be used to look the element up there.
      out.element = index;
    }
    ++index;
  }
  return out;
}

// ---- What a gauge shows ----

std::vector<ElementView> Host::elements(const Gauge* gauge) const {
  std::vector<ElementView> out;
  walk(gauge->root(), [&](ELEMENT_HEADER* e, int depth) { out.push_back({e, depth}); });
  return out;
}

ELEMENT_HEADER* Host::string_at(const Gauge* gauge, int x, int y) const {
  for (const ElementView& view : elements(gauge)) {
    const ELEMENT_HEADER* e = view.element;
    // Matches the exact position, not the area covered; of several strings at one position the
    // first in tree order is returned.
    if (e->element_type == GAUGE_ELEMENT_STRING && e->position.x == x && e->position.y == y) {
      return view.element;
    }
  }
  return nullptr;
}

// The result points into the module's record and the host's text buffer rather than copying them,
// so it is good only while the element stays installed.
StringView Host::string_view(const ELEMENT_HEADER* e) const {
  if (string_form(e) == GAUGE_HEADER_VERSION_610) {
    const auto* s = as<GAUGE_ELEMENT_STRING_610>(e);
    return {s->string, &s->look};
  }
  const auto* s = as<ELEMENT_STRING>(e);
  return {s->string, &s->look};
}

std::vector<std::string> Host::check_texts() const {
  std::vector<std::string> problems;
  const auto where = [](const ELEMENT_HEADER* e) {
    return "string at " + std::to_string(e->position.x) + "," + std::to_string(e->position.y);
  };
  for (const auto& [element, state] : states_) {
    // Only strings have a text buffer.
    if (!state.text.bytes) continue;
    const char* bytes = state.text.bytes.get();
    // The search includes the byte after the last character, so a text of exactly count characters
    // with its NUL there is accepted.
    if (std::memchr(bytes, '\0', state.text.count + 1) == nullptr) {
      problems.push_back(where(element) + ": text longer than its count");
    }
    for (std::size_t i = 0; i < kGuardBytes; ++i) {
      // The cast is needed because char may be signed, and a guard value above 127 would then
      // never compare equal.
      if (static_cast<std::uint8_t>(bytes[state.text.count + 1 + i]) != kGuardByte) {
        problems.push_back(where(element) + ": guard bytes overwritten");
        // One report for a buffer is enough, however many of its guard bytes changed.
        break;
      }
    }
  }
  return problems;
}

}  // namespace gaugehost
