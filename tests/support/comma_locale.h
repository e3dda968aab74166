// A process locale with a decimal comma, set for the life of the object, as a simulator might set
// one: natively de_DE.UTF-8 (which the build draws into its folder, found through LOCPATH), in
// the Windows build "German". The C locale is set again afterwards.

#pragma once

#include <clocale>
#include <cstdlib>

#include "module_path.h"

class CommaLocale {
 public:
  CommaLocale() {
#if defined(_WIN32)
    const char* name = "German";
#else
    if (std::getenv("LOCPATH") == nullptr) setenv("LOCPATH", module_path("locale").c_str(), 1);
    const char* name = "de_DE.UTF-8";
#endif
    active_ = std::setlocale(LC_ALL, name) != nullptr && *std::localeconv()->decimal_point == ',';
    if (!active_) std::setlocale(LC_ALL, "C");
  }
  ~CommaLocale() { std::setlocale(LC_ALL, "C"); }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  // Whether the machine has such a locale; tests skip visibly where it has none.
  bool active() const { return active_; }

 private:
  bool active_ = false;
};
