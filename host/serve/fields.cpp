// The fields of a request: each read by its rule, or refused with a message that names the field
// and the rule. They read JSON only, so that the request checks can be built without the server.

#include <charconv>
#include <cmath>

#include "field_rules.h"
#include "routes.h"

namespace gaugehost::serve {

// The whole text has to be the number: from_chars stops at the first character it cannot use, so
// "12x" leaves r.ptr short of end and is refused, as is a leading space or plus sign. A number too
// large for long long comes back as an error code, not a wrapped value.
std::optional<long long> whole_number(const std::string& text, long long min, long long max) {
  long long v = 0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v);
  if (text.empty() || r.ec != std::errc() || r.ptr != end || v < min || v > max) {
    return std::nullopt;
  }
  return v;
}

// is_number_integer is true for unsigned numbers too, so the unsigned branch has to come first: a
// value above the long long range would otherwise be converted before its range is checked.
std::optional<long long> whole_number(const Json& j, long long min, long long max) {
  if (j.is_number_unsigned()) {
    const auto u = j.get<unsigned long long>();
    // A negative max cast to unsigned would become huge and let the value through, so it is ruled
    // out before the cast.
    if (max < 0 || u > static_cast<unsigned long long>(max)) return std::nullopt;
    const auto v = static_cast<long long>(u);
    return v < min ? std::nullopt : std::optional<long long>(v);
  }
  if (j.is_number_integer()) {
    const long long v = j.get<long long>();
    return v < min || v > max ? std::nullopt : std::optional<long long>(v);
  }
  if (j.is_number_float()) {
    // Compared as a double first: a cast of one out of range is undefined.
    const double d = j.get<double>();
    // Negated so that a NaN, for which both comparisons are false, is refused. 3.0 passes as 3;
    // 3.5 differs from its truncation and is refused.
    if (!(d >= static_cast<double>(min) && d <= static_cast<double>(max)) || std::trunc(d) != d) {
      return std::nullopt;
    }
    return static_cast<long long>(d);
  }
  return std::nullopt;
}

std::string text_field(const Json& body, const char* name) {
  const auto found = body.find(name);
  if (found == body.end() || !found->is_string() || found->get_ref<const std::string&>().empty() ||
      found->get_ref<const std::string&>().size() > 256) {
    throw Refusal(Status::kBadRequest, std::string("expected \"") + name + "\": a text");
  }
  return found->get<std::string>();
}

long long integer_field(const Json& body, const char* name, long long min, long long max) {
  const auto found = body.find(name);
  std::optional<long long> v;
  if (found != body.end()) v = whole_number(*found, min, max);
  // A missing field, one of the wrong type and one out of range all end in this same refusal.
  if (!v) {
    throw Refusal(Status::kBadRequest, std::string("expected \"") + name +
                                           "\": a whole number from " + std::to_string(min) +
                                           " to " + std::to_string(max));
  }
  return *v;
}

std::optional<long long> optional_integer_field(const Json& body, const char* name, long long min,
                                                long long max) {
  // Only an absent field gives nullopt: one present as null goes on to integer_field and is
  // refused.
  if (!body.contains(name)) return std::nullopt;
  return integer_field(body, name, min, max);
}

std::optional<bool> optional_flag(const Json& body, const char* name) {
  const auto found = body.find(name);
  if (found == body.end()) return std::nullopt;
  if (!found->is_boolean()) {
    throw Refusal(Status::kBadRequest, std::string("expected \"") + name + "\": true or false");
  }
  return found->get<bool>();
}

// ---- Fields by their rules ----

std::string field_rule(const FieldRule& asked) {
  if (*asked.words != '\0') return asked.words;
  switch (asked.kind) {
    case FieldKind::kWhole:
      return std::to_string(asked.min) + " to " + std::to_string(asked.max) +
             (asked.has_default ? " (default " + std::to_string(asked.fallback) + ")" : "");
    case FieldKind::kFlag:
      return "true or false";
    case FieldKind::kNumber:
      return "a number, `nan`, `inf`, `-inf`";
    case FieldKind::kSpeed:
      return speed_names_text();
    // A text without words of its own has no rule to print; fields_text then shows its name alone.
    case FieldKind::kText:
      break;
  }
  return "";
}

std::string fields_text(const std::vector<FieldRule>& asked_fields, const char* note) {
  std::string out;
  for (std::size_t i = 0; i < asked_fields.size();) {
    const std::string rule = field_rule(asked_fields[i]);
    out += std::string(out.empty() ? "" : "; ") + "`" + asked_fields[i].name + "`";
    // The inner loop moves i past each neighbour with the same printed rule, which is why the
    // outer loop has no step. kWidth and kHeight share their words and print as one entry; fields
    // with an empty rule stay separate.
    for (++i; i < asked_fields.size() && !rule.empty() && field_rule(asked_fields[i]) == rule;
         ++i) {
      out += std::string(", `") + asked_fields[i].name + "`";
    }
    if (!rule.empty()) out += ": " + rule;
  }
  if (*note != '\0') out += (out.empty() ? "" : "; ") + std::string(note);
  return out;
}

long long integer_field(const Json& body, const FieldRule& asked) {
  return integer_field(body, asked.name, asked.min, asked.max);
}

std::optional<long long> optional_integer_field(const Json& body, const FieldRule& asked) {
  // The default is returned without a range check, so it may lie outside the range: by kWidth an
  // absent field gives 0, while a 0 that was sent is refused, its minimum being 1.
  if (!body.contains(asked.name)) {
    return asked.has_default ? std::optional<long long>(asked.fallback) : std::nullopt;
  }
  return integer_field(body, asked);
}

std::string text_field(const Json& body, const FieldRule& asked) {
  return text_field(body, asked.name);
}

std::optional<bool> optional_flag(const Json& body, const FieldRule& asked) {
  return optional_flag(body, asked.name);
}

}  // namespace gaugehost::serve
