// The preview host's core: the simulator's part, over in-memory state.
//
// It implements every PANELS operation (element lists, mouse lists, lookup_var) and keeps what
// the simulator keeps: host variables by token, the tick counter, the host data block, the text
// buffers of the readouts, loaded images, installed mouse lists. It loads modules through their
// two exports, installs and drives their gauges, dispatches clicks by point, and reports what a
// gauge shows as a stable text dump.
//
// The PANELS services are plain functions without a context argument, as a module expects, so
// one Host at a time is the current one; constructing a second while one lives is refused.
//
// Driving: a version-610 gauge is driven through its seven gauge routines. A version-700 gauge's
// element list and mouse list are taken from its header and managed by the host itself, since
// the routines of such a module cannot tell its gauges apart.

#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "frame/gauge_api.h"
#include "host/modules/bitmap.h"
#include "host/modules/module_library.h"

namespace gaugehost {

constexpr std::size_t kGuardBytes = 16;
constexpr std::uint8_t kGuardByte = 0xA5;
constexpr std::size_t kDataBlockWords = 256;
// The most gauge headers the host takes from a module's Linkage.
constexpr std::size_t kMaxGaugesOfAModule = 64;

struct Module {
  std::string name;  // file name without folder and extension, e.g. "corvane"
  ModuleLibrary library;
  std::vector<GAUGEHDR*> gauges;                        // from Linkage, in list order
  std::map<uint32_t, std::unique_ptr<Bitmap>> bitmaps;  // loaded on first use; null if unusable
  std::map<uint32_t, std::string> bitmap_errors;        // why each null one is: missing or broken
};

struct Gauge {
  Module* module = nullptr;
  GAUGEHDR* header = nullptr;
  bool installed = false;
  MOUSERECT* mouse_list = nullptr;  // as installed; null if none
  bool mouse_registered = false;
  GAUGE_POINT size = {0, 0};  // of the root image

  ELEMENT_HEADER* root() const { return header->elements_list[0]; }
  uint32_t version() const { return header->gauge_header_version; }
  const char* name() const { return header->gauge_name; }
};

// Whether a mouse area's box holds (x, y); a box of all zeros stands for the whole gauge.
bool box_holds(const GAUGE_BOX& box, int x, int y, GAUGE_POINT gauge_size);
// Whether a left single click on the area reaches a callback.
bool takes_left_clicks(const MOUSERECT& area);

// What lies under a point of a gauge.
struct GaugeHit {
  uint32_t help_id = 0;  // of the innermost tooltip area, 0 for none
  int cursor = -1;       // of the area a click would reach, -1 for none
  bool clickable = false;
  int element = -1;  // the topmost element drawn there, by tree index; -1 for none
};

// One element of a gauge as the host shows it, in tree order.
struct ElementView {
  ELEMENT_HEADER* element;
  int depth;
};

// A string element's text and look, whichever record form it has.
struct StringView {
  const char* text;  // null before the element is installed
  const GAUGE_STRING_LOOK* look;
};

class Host {
 public:
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The service table this host fills into a module's ImportTable.
  PANELS* panels();

  // ---- Host variables, tick counter, data block ----
  void set_var(uint32_t token, FLOAT64 value) {
    if (token < kFlatTokens) {
      flat_vars_[token] = value;
    } else {
      other_vars_[token] = value;
    }
  }
  FLOAT64 var(uint32_t token) const;
  // TICK18 is the tick counter; it advances by one after every update cycle.
  FLOAT64 tick() const { return var(TICK18); }

  // Whether modules loaded from now on get a host data block; on by default.
  void supply_data_block(bool supplied) { supply_data_block_ = supplied; }
  void set_word(std::size_t index, int32_t value) { data_block_[index] = value; }
  int32_t word(std::size_t index) const { return data_block_[index]; }

  // ---- Modules ----
  // Loads the module at path, binds its ImportTable and calls its init routine.
  Module* load(const std::string& path, std::string& error);
  // Kills the module's installed gauges, calls its deinit routine and unloads it.
  void unload(Module* module);
  Module* module_named(const std::string& name) const;
  const std::vector<std::unique_ptr<Module>>& modules() const { return modules_; }

  // ---- Gauges ----
  // The gauge of a loaded module by name, made on first use; null if the module has none.
  Gauge* gauge(Module* module, const std::string& gauge_name);
  void install(Gauge* gauge);
  void kill(Gauge* gauge);
  std::vector<Gauge*> installed_gauges() const;
  // The same without a copy, for a reader that only looks: it changes at the next install or kill.
  const std::vector<Gauge*>& install_order() const { return install_order_; }

  // One update cycle of the simulator: every installed gauge in installation order is updated,
  // generated and drawn; then the tick counter advances by one.
  void update_cycle();

  // The gauge's mouse areas while its list is registered, up to the end of the list; empty
  // otherwise.
  std::span<const MOUSERECT> mouse_areas(const Gauge* gauge) const;
  // The first child area that takes left single clicks and holds (x, y); null for none.
  const MOUSERECT* click_area(const Gauge* gauge, int x, int y) const;
  // A left single click at point (x, y) of the gauge: calls the mouse callback of the click
  // area there. Returns whether one was called.
  bool click(Gauge* gauge, int x, int y);
  // The image an icon shows after its next update, asked of its callback: -1 for none.
  int32_t icon_image(ELEMENT_ICON* icon) const;
  // The help identifier of the innermost tooltip area at (x, y), 0 for none.
  uint32_t tooltip(const Gauge* gauge, int x, int y) const;
  // What lies under (x, y): the innermost tooltip, the click area there, and the topmost element
  // drawn there (an icon by the image it shows).
  GaugeHit hit(const Gauge* gauge, int x, int y);

  // ---- What a gauge shows ----
  std::vector<ElementView> elements(const Gauge* gauge) const;
  // The string element at (x, y) of a gauge's tree, if there is one; and any string's view.
  ELEMENT_HEADER* string_at(const Gauge* gauge, int x, int y) const;
  StringView string_view(const ELEMENT_HEADER* element) const;
  // A module's bitmap; null if it has none under id or the one it has cannot be read, and then
  // why in *why.
  const Bitmap* bitmap(Module* module, uint32_t id, std::string* why = nullptr);
  // Every text buffer's guard bytes intact and its text ended within its count; the problems
  // found, empty if none.
  std::vector<std::string> check_texts() const;

  // ---- The PANELS services (public so that the table's functions can reach them) ----
  void element_list_install(ELEMENT_HEADER* root);
  void element_list_update(ELEMENT_HEADER* root);
  void element_list_kill(ELEMENT_HEADER* root);
  void mouse_list_install(MOUSERECT* list, GAUGEHDR* header, GAUGE_POINT* size);
  void mouse_list_register(MOUSERECT* list, GAUGEHDR* header, bool registered);
  void lookup_var(MODULE_VAR* var) const;

  static Host* current();
  // Gives this host up for good (the thread that drove it was stopped where it stood): it is
  // never used or destroyed again, and a new host may be made.
  void abandon();

 private:
  struct TextBuffer {
    std::unique_ptr<char[]> bytes;
    std::size_t count = 0;  // characters; the buffer holds count + 1 + kGuardBytes
  };
  // One element an update calls back, with all that the call needs found once, when its tree is
  // installed: the callback of its record form, and each source variable with the place its
  // value is kept, so that an update looks up neither forms, types nor tokens.
  struct UpdateStep {
    enum class Kind : std::uint8_t { kString700, kString610, kIcon };
    struct Source {
      FLOAT64* value;       // the record's variable
      const FLOAT64* from;  // the host's value of its token
    };
    Kind kind;
    std::uint8_t source_count;  // the variables that name a token
    ELEMENT_HEADER* element;
    union {
      GAUGE_STRING_CALLBACK string_700;
      GAUGE_STRING_CALLBACK_610 string_610;
      GAUGE_ICON_CALLBACK icon;
    } callback;  // null for none
    std::array<Source, 3> sources;
  };

  // What the host keeps for an installed element record.
  struct InstalledElement {
    int installs = 0;  // gauges whose trees hold the element and are installed
    // The header version whose string record form the element has: that of the gauge that
    // installed it first.
    uint32_t form = GAUGE_HEADER_VERSION_700;
    TextBuffer text;
    std::unique_ptr<GAUGE_IMAGE> image;
    // Of a root: the elements of its tree that an update calls back, in tree order.
    std::vector<UpdateStep> update_steps;
  };

  template <class Visit>
  void walk(ELEMENT_HEADER* root, Visit visit) const;
  void refresh(MODULE_VAR& var) const;
  Gauge* gauge_with_header(const GAUGEHDR* header);
  UpdateStep update_step(ELEMENT_HEADER* element);
  // The image an icon's callback chose, -1 for anything but one of its images.
  static int32_t image_chosen(const ELEMENT_ICON& icon, FLOAT64 chosen);
  // Where the value of a variable's token is kept; the entry is made if the token has none yet.
  const FLOAT64* value_of(uint32_t token);
  // The string record form of element: as installed, else that of the gauge the record names.
  uint32_t string_form(const ELEMENT_HEADER* element) const;

  PANELS panels_{};
  // Host variables: the tokens the modules use are small, so those live in a flat table.
  static constexpr uint32_t kFlatTokens = 4096;
  std::vector<FLOAT64> flat_vars_ = std::vector<FLOAT64>(kFlatTokens, 0.0);
  std::unordered_map<uint32_t, FLOAT64> other_vars_;
  std::array<int32_t, kDataBlockWords> data_block_{};
  bool supply_data_block_ = true;
  std::vector<std::unique_ptr<Module>> modules_;
  std::vector<std::unique_ptr<Gauge>> gauges_;
  std::vector<Gauge*> install_order_;
  // By element; an installed element's host_data field points at its state.
  std::unordered_map<const ELEMENT_HEADER*, InstalledElement> states_;
  Gauge* driving_ = nullptr;      // the gauge whose routine or tree is running
  Module* installing_ = nullptr;  // whose bitmaps element_list_install loads
};

}  // namespace gaugehost
