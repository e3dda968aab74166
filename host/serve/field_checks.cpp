// The fields of a request checked against its route's field rules before the handler runs, and a
// query's whole number read by its rule. These read the request, so they live apart from the
// readers of a command's fields, which the transport's fuzz target links without the server.

#include <string>

#include "field_rules.h"
#include "routes.h"

namespace gaugehost::serve {

long long integer_param(const Call& call, const FieldRule& asked) {
  return integer_param(call, asked.name, asked.min, asked.max,
                       asked.has_default ? std::optional<long long>(asked.fallback) : std::nullopt);
}

namespace {

void check_body_field(const Json& body, const FieldRule& asked) {
  const bool present = body.contains(asked.name);
  if (!present && !asked.required) return;
  switch (asked.kind) {
    case FieldKind::kWhole:
      integer_field(body, asked);
      break;
    case FieldKind::kFlag:
      optional_flag(body, asked);
      break;
    case FieldKind::kText:
      text_field(body, asked);
      break;
    case FieldKind::kNumber:
      if (!present || !number_from_json(body.at(asked.name))) {
        throw Refusal(Status::kBadRequest, std::string("expected \"") + asked.name +
                                               "\": a number, or \"nan\", \"inf\", \"-inf\"");
      }
      break;
    case FieldKind::kSpeed:
      optional_speed(body);
      break;
  }
}

void check_query_field(const Call& call, const FieldRule& asked) {
  if (asked.path_group > 0) {
    if (!whole_number(path_group(call, asked.path_group), asked.min, asked.max)) {
      throw Refusal(Status::kBadRequest,
                    std::string("expected ") + asked.name + ": " + field_rule(asked));
    }
    return;
  }
  // A text asked for in the query is the handler's to find (a gauge not open is not found).
  if (asked.kind == FieldKind::kWhole && (asked.required || has_param(call, asked.name))) {
    integer_param(call, asked);
  }
}

}  // namespace

void check_fields(const Call& call, const Route& route) {
  if (route.asked_fields.empty()) return;
  if (route.body == BodyKind::kCommand) {
    const Json body = command_object(call);
    for (const FieldRule& asked : route.asked_fields) check_body_field(body, asked);
    return;
  }
  for (const FieldRule& asked : route.asked_fields) check_query_field(call, asked);
}

}  // namespace gaugehost::serve
