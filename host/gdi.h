// What the preview host's GDI code shares (Windows build): a GDI object released when it goes out
// of scope.

#pragma once

#include <windows.h>

namespace gaugehost {

template <class Handle>
struct GdiObject {
  Handle handle;
  explicit GdiObject(Handle h) : handle(h) {}
  ~GdiObject() {
    if (handle) DeleteObject(handle);
  }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
};

}  // namespace gaugehost
