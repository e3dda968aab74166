// The fields of a request checked against its route's specs before the handler runs, and a
// query's whole number read by its spec. These read the request, so they live apart from the
// readers of a command's fields, which the transport's fuzz target links without the server.

#include <string>

#include "field_specs.h"
#include "routes.h"

namespace gaugehost::serve {

long long integer_param(const Call& call, const FieldSpec& spec) {
  return integer_param(call, spec.name, spec.min, spec.max,
                       spec.has_default ? std::optional<long long>(spec.fallback) : std::nullopt);
}

namespace {

void check_body_field(const Json& body, const FieldSpec& spec) {
  const bool present = body.contains(spec.name);
  if (!present && !spec.required) return;
  switch (spec.kind) {
    case FieldKind::kWhole:
      integer_field(body, spec);
      break;
    case FieldKind::kFlag:
      optional_flag(body, spec);
      break;
    case FieldKind::kText:
      text_field(body, spec);
      break;
    case FieldKind::kNumber:
      if (!present || !number_from_json(body.at(spec.name))) {
        throw Refusal(Status::kBadRequest, std::string("expected \"") + spec.name +
                                               "\": a number, or \"nan\", \"inf\", \"-inf\"");
      }
      break;
    case FieldKind::kSpeed:
      optional_speed(body);
      break;
  }
}

void check_query_field(const Call& call, const FieldSpec& spec) {
  if (spec.path_group > 0) {
    if (!whole_number(path_group(call, spec.path_group), spec.min, spec.max)) {
      throw Refusal(Status::kBadRequest,
                    std::string("expected ") + spec.name + ": " + field_rule(spec));
    }
    return;
  }
  // A text asked for in the query is the handler's to find (a gauge not open is not found).
  if (spec.kind == FieldKind::kWhole && (spec.required || has_param(call, spec.name))) {
    integer_param(call, spec);
  }
}

}  // namespace

void check_fields(const Call& call, const Route& route) {
  if (route.specs.empty()) return;
  if (route.body == BodyKind::kCommand) {
    const Json body = command_object(call);
    for (const FieldSpec& spec : route.specs) check_body_field(body, spec);
    return;
  }
  for (const FieldSpec& spec : route.specs) check_query_field(call, spec);
}

}  // namespace gaugehost::serve
