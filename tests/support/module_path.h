// Where the tests find the modules of their build: beside the test program itself.

#pragma once

#include <string>

std::string module_path(const std::string& file_name);
