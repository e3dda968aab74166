// The host's variables as the page offers them: token, name, meaning and unit. No module is
// touched: any thread may call this.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gaugehost::serve {

struct VariableInfo {
  std::uint32_t token = 0;
  std::string name;
  std::string meaning;
  std::string unit;
};

// Every host variable the host knows, in its table's order.
std::vector<VariableInfo> host_variables();

}  // namespace gaugehost::serve
