// The host's variables and data block, from the host's own tables.

#include "host_values.h"

#include "field_rules.h"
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

// The words a request may name are the data block's.
static_assert(fields::kLastWord == static_cast<long long>(kDataBlockWords) - 1);

}  // namespace gaugehost::serve
