// The host's variables and data block as the workbench names them: the variables the page
// offers, a variable by its name or token, and the size of the data block. No module is
// touched: any thread may call these.

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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
// A variable by its name ("ALTITUDE") or its token in decimal ("5"); none for anything else.
std::optional<std::uint32_t> variable_token(const std::string& name_or_token);
std::size_t data_block_words();

}  // namespace gaugehost::serve
