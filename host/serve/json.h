// nlohmann-json, and how serve writes the values JSON has no words for.

#pragma once

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace gaugehost::serve {

using Json = nlohmann::json;

// Host values may be NaN or infinite: JSON has no such numbers, so they travel as text.
inline Json json_number(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  return v;
}

// A number sent by the page: a JSON number, or "nan", "inf", "-inf".
inline std::optional<double> number_from_json(const Json& j) {
  if (j.is_number()) return j.get<double>();
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    if (s == "nan") return std::nan("");
    if (s == "inf") return HUGE_VAL;
    if (s == "-inf") return -HUGE_VAL;
  }
  return std::nullopt;
}

// Text of any origin, as valid UTF-8 JSON.
inline std::string json_text(const Json& j) {
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace gaugehost::serve
