// The simulator's side: host variables, the data block, and the transport: running, pausing,
// stepping the updates and a replay, its pace, and scrubbing through a replay.

#include "host_thread.h"
#include "host_values.h"
#include "routes.h"

namespace gaugehost::serve {
namespace {

// The largest 32-bit value, so a number accepted against it fits the uint32_t cast in var_set
// unchanged.
constexpr long long kLastToken = 0xFFFFFFFFLL;

// The highest index, not the count: a block of 256 words gives 255. The cast comes before the
// subtraction, so a count of 0 would give -1 and not wrap round to a huge bound.
long long last_word() { return static_cast<long long>(data_block_words()) - 1; }

}  // namespace

// Both fields are read and checked before anything is handed to the host, so a bad request never
// touches the session. "token" takes precedence: when it is present, "name" is not looked at, even
// if the token turns out to be unusable.
void var_set(Call& call) {
  const Json body = command_object(call);
  std::optional<std::uint32_t> token;
  if (const auto t = body.find("token"); t != body.end()) {
    // A token of 0 or above 4294967295 leaves `token` empty and ends in the refusal below.
    if (const auto v = whole_number(*t, 1, kLastToken)) token = static_cast<std::uint32_t>(*v);
  } else if (const auto n = body.find("name"); n != body.end() && n->is_string()) {
    token = variable_token(n->get<std::string>());
  }
  if (!token) {
    throw Refusal(Status::kBadRequest,
                  "expected \"token\" (1 to 4294967295) or \"name\" of a host variable");
  }
  const auto value_field = body.find("value");
  // A missing "value" and one that cannot be read as a number both end as nullopt, so one refusal
  // covers them.
  const std::optional<double> value =
      value_field == body.end() ? std::nullopt : number_from_json(*value_field);
  if (!value) {
    throw Refusal(Status::kBadRequest,
                  "expected \"value\": a number, or \"nan\", \"inf\", \"-inf\"");
  }
  HostThread& engine = call.context.engine;
  // The job captures plain copies taken out of the optionals. "shown_from" is asked for in the
  // same job, after the value is set.
  answer_from_host(call, [&engine, token = *token, value = *value](Session& session) {
    session.set_var(token, value);
    return Json{
        {"token", token}, {"value", json_number(value)}, {"shown_from", engine.next_picture()}};
  });
}

void var_get(Call& call) {
  const std::optional<std::uint32_t> token = variable_token(param(call, "token"));
  if (!token) {
    throw Refusal(Status::kBadRequest,
                  "expected ?token= a token (1 to 4294967295) or a variable's name");
  }
  // The answer gives the resolved token, so a caller that asked by name learns its number.
  answer_from_host(call, [token = *token](Session& session) {
    return Json{{"token", token}, {"value", json_number(session.var(token))}};
  });
}

void word_get(Call& call) {
  const auto index = static_cast<std::size_t>(integer_param(call, "index", 0, last_word()));
  answer_from_host(call, [index](Session& session) {
    return Json{{"index", index}, {"value", session.word(index)}};
  });
}

void word_set(Call& call) {
  const Json body = command_object(call);
  const auto index = static_cast<std::size_t>(integer_field(body, "index", 0, last_word()));
  // The bounds are those of int32_t, so the narrowing cast keeps the value exactly.
  const auto value = static_cast<std::int32_t>(integer_field(body, "value", INT32_MIN, INT32_MAX));
  HostThread& engine = call.context.engine;
  answer_from_host(call, [&engine, index, value](Session& session) {
    session.set_word(index, value);
    return Json{{"index", index}, {"value", value}, {"shown_from", engine.next_picture()}};
  });
}

// Either field may be left out, and with neither the host stays as it is and the answer is still
// "done". Both are parsed before the job, so neither is applied ahead of the other's parsing.
void run_set(Call& call) {
  const Json body = command_object(call);
  const std::optional<bool> running = optional_flag(body, "running");
  const std::optional<Speed> speed = optional_speed(body);
  HostThread& engine = call.context.engine;
  answer_from_host(call, [&engine, running, speed](Session&) {
    if (running) engine.set_running(*running);
    if (speed) engine.set_speed(*speed);
    return Json{{"done", true}};
  });
}

void step_run(Call& call) {
  const Json body = command_object(call);
  // Without "count" a single step is made.
  const int count =
      static_cast<int>(optional_integer_field(body, "count", 1, kMostSteps).value_or(1));
  HostThread& engine = call.context.engine;
  answer_from_host(call, [&engine, count](Session& session) {
    std::string unused;
    // Unlike in transport_set, the outcome of the step is not looked at: the answer gives the tick
    // and picture as they stand afterwards.
    engine.step(count, unused);
    return Json{{"tick", json_number(session.tick())}, {"picture", engine.picture()}};
  });
}

// Called from inside a host job, where the track can be consulted; the refusal thrown here leaves
// that job before its later steps run.
void scrub_or_refuse(HostThread& engine, long long row) {
  if (!engine.scrub(static_cast<std::size_t>(row))) {
    throw Refusal(Status::kUnprocessable,
                  "no row " + std::to_string(row) + " in the track (or no track chosen)");
  }
}

// The one transport. In the order a request's fields are taken: the pace, a scrub (to a row or
// to a time), a step, then play or pause; so one request may go to a row and play from there.
// The whole request is checked where the replay stands before any of it is done.
void transport_set(Call& call) {
  const TransportRequest r = transport_request(command_object(call));
  HostThread& engine = call.context.engine;
  answer_from_host(call, [&engine, r](Session& session) {
    // This has to stay first: the calls below take effect one by one, and nothing here undoes an
    // earlier one if a later one refuses.
    check_transport(r, engine.replay_place());
    if (r.speed) engine.set_speed(*r.speed);
    if (r.row) scrub_or_refuse(engine, *r.row);
    if (r.seconds) engine.scrub_to_seconds(*r.seconds);
    std::string why;
    // `why` is filled by the engine and becomes the text of the refusal; without "step" the engine
    // is not called at all.
    if (r.step && !engine.step(static_cast<int>(*r.step), why)) {
      throw Refusal(Status::kUnprocessable, why);
    }
    if (r.playing) engine.set_running(*r.playing);
    return Json{{"tick", json_number(session.tick())}, {"picture", engine.picture()}};
  });
}

}  // namespace gaugehost::serve
