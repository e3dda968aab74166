// The host's variables and data block, from the host's own tables.

#include "host_values.h"

#include <algorithm>

#include "frame/host_variables.h"
#include "host/core/core.h"

namespace gaugehost::serve {

std::vector<VariableInfo> host_variables() {
  std::vector<VariableInfo> out;
  for (const GaugeHostVariable& v : kGaugeHostVariables) {
    out.push_back({v.token, v.name, v.meaning, v.unit});
  }
  return out;
}

std::optional<std::uint32_t> variable_token(const std::string& name_or_token) {
  if (const GaugeHostVariable* v = gauge_host_variable(std::string_view(name_or_token))) {
    return v->token;
  }
  if (name_or_token.empty() || name_or_token.size() > 10 ||
      !std::all_of(name_or_token.begin(), name_or_token.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const unsigned long long token = std::stoull(name_or_token);
  if (token == 0 || token > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(token);
}

std::size_t data_block_words() { return kDataBlockWords; }

}  // namespace gaugehost::serve
