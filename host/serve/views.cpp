// The session's values in the JSON the page reads.

#include "views.h"

#include <cstdio>

namespace gaugehost::serve {
namespace {

// The help identifiers the three modules name, with a few words on what lies under each.
struct HelpText {
  std::uint32_t id;
  const char* text;
};
constexpr HelpText kHelpTexts[] = {
    {0xA017, "Clock"},
    {0xA306, "Vertical speed"},
    {0xA40F, "HostThread instruments"},
    {0xA431, "Battery voltage"},
    {0xA51C, "Load factor (g)"},
    {0xA878, "Propeller blade angle"},
    {0xAB02, "True airspeed"},
    {0xAB07, "Altitude"},
    {0xAB0D, "Attitude: bank and pitch"},
    {0xAB26, "Fuel quantity"},
    {0xAB2C, "Elevator trim"},
    {0xAB34, "Indicated airspeed"},
    {0xAB46, "Manifold pressure"},
};

}  // namespace

// Gives a string literal, valid for the whole run, or nullptr for an identifier not in the table;
// callers must handle the null.
const char* help_text(std::uint32_t help_id) {
  for (const HelpText& h : kHelpTexts) {
    if (h.id == help_id) return h.text;
  }
  return nullptr;
}

// Keys are written in the same form as the tooltip "id" of a GaugeHit, so the two can be matched
// as text.
Json help_texts() {
  Json out = Json::object();
  for (const HelpText& h : kHelpTexts) {
    char key[16];
    // The width of 4 is a minimum, so a larger identifier is not cut; even eight digits with "0x"
    // and the final null take 11 of the 16 bytes.
    std::snprintf(key, sizeof key, "0x%04X", static_cast<unsigned>(h.id));
    out[key] = h.text;
  }
  return out;
}

Json to_json(const ModuleEntry& m) {
  Json j = {{"name", m.name}, {"loaded", m.loaded}, {"gauges", m.gauges}};
  // The key is missing for a loaded module, so a reader looks at "loaded" first.
  if (!m.loaded) j["error"] = m.error;
  return j;
}

Json to_json(const GaugeLayout& layout) {
  Json elements = Json::array();
  for (const ElementInfo& e : layout.elements) {
    Json j = {{"index", e.index},
              {"depth", e.depth},
              {"kind", e.kind},
              {"record", e.record},
              {"resource", e.resource_id},
              {"x", e.x},
              {"y", e.y},
              {"w", e.width},
              {"h", e.height},
              {"tokens", e.tokens}};
    // The text keys exist for strings alone and "count" for icons alone; a reader must go by
    // "kind" before using them.
    if (e.kind == "string") {
      j["font"] = e.font;
      j["weight"] = e.weight;
      j["charset"] = e.charset;
      j["flags"] = e.text_flags;
      j["max_length"] = e.max_length;
      j["hilite"] = e.hilite;
    }
    if (e.kind == "icon") j["count"] = e.switch_count;
    elements.push_back(std::move(j));
  }
  Json areas = Json::array();
  for (const MouseAreaInfo& a : layout.mouse_areas) {
    areas.push_back({{"kind", a.kind},
                     {"x", a.x},
                     {"y", a.y},
                     {"w", a.width},
                     {"h", a.height},
                     {"cursor", a.cursor},
                     {"help", a.help_id},
                     {"clickable", a.clickable}});
  }
  // Each inner pair begins with a string, which makes the JSON library build an object here rather
  // than an array of arrays.
  return {{"id", layout.id},       {"module", layout.module},
          {"gauge", layout.gauge}, {"version", layout.header_version},
          {"w", layout.width},     {"h", layout.height},
          {"elements", elements},  {"mouse_areas", areas}};
}

Json to_json(const GaugeHit& hit) {
  // Cursor 5 gives "hand", -1 gives "none", and 0 or 2 gives "other"; the number itself is kept in
  // "cursor_id".
  Json j = {{"cursor", hit.cursor == 5  ? "hand"
                       : hit.cursor < 0 ? "none"
                                        : "other"},
            {"cursor_id", hit.cursor},
            {"clickable", hit.clickable},
            {"element", hit.element}};
  // Identifier 0 stands for no help, and then "tooltip" is null rather than left out.
  if (hit.help_id != 0) {
    char id[16];
    std::snprintf(id, sizeof id, "0x%04X", static_cast<unsigned>(hit.help_id));
    const char* text = help_text(hit.help_id);
    // The fallback also keeps a null pointer from reaching the JSON library, which would try to
    // read it as a string.
    j["tooltip"] = {{"id", id}, {"text", text ? text : "(no stand-in text for this identifier)"}};
  } else {
    j["tooltip"] = nullptr;
  }
  return j;
}

Json to_json(const Notice& n) { return {{"number", n.number}, {"text", n.text}}; }

Json to_json(const TrackInfo& t) {
  Json phases = Json::array();
  for (const FlightPhase& p : t.phases) {
    phases.push_back({{"name", p.name}, {"what", p.what}, {"seconds", p.seconds}, {"row", p.row}});
  }
  return {{"id", t.id},
          {"name", t.name},
          {"rows", t.rows},
          {"columns", t.columns},
          {"phases", std::move(phases)}};
}

Json to_json(const VariableInfo& v) {
  return {{"token", v.token}, {"name", v.name}, {"meaning", v.meaning}, {"unit", v.unit}};
}

// The array is read by position: each case adds exactly one entry, so entry n belongs to element
// n. A new kind needs an entry of its own, or those after it would shift.
Json to_json(const GaugeState& state) {
  Json elements = Json::array();
  for (const ShownElement& e : state.elements) {
    switch (e.kind) {
      case ShownElement::Kind::kString:
        elements.push_back(
            {{"t", e.has_text ? Json(e.text) : Json(nullptr)}, {"f", e.fg}, {"b", e.bg}});
        break;
      case ShownElement::Kind::kIcon:
        elements.push_back({{"s", e.shown}});
        break;
      case ShownElement::Kind::kOther:
        // A placeholder that keeps the later entries in their places.
        elements.push_back(0);
        break;
    }
  }
  return elements;
}

}  // namespace gaugehost::serve
