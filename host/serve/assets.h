// The files of the workbench page, embedded in gaugehost at build time (host/serve/assets.cmake):
// the page's own files from web/. Nothing else is served as a file.

#pragma once

#include <cstddef>
#include <string_view>

namespace gaugehost::serve {

struct Asset {
  const char* path;  // as requested: "/", "/assets/workbench.js"
  const char* content_type;
  const unsigned char* data;
  std::size_t size;
};

extern const Asset kAssets[];
extern const std::size_t kAssetCount;

// The asset at exactly this path, or null.
inline const Asset* find_asset(std::string_view path) {
  for (std::size_t i = 0; i < kAssetCount; ++i) {
    if (path == kAssets[i].path) return &kAssets[i];
  }
  return nullptr;
}

}  // namespace gaugehost::serve
