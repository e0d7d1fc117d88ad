// Owning handles for the C objects the window shell keeps: the GLib ones from platform/glib,
// and WebKit's own. Private to the window module.
#pragma once

#include "platform/glib/handles.hpp"

#include <webkit2/webkit2.h>

#include <memory>

namespace tallisk::window::detail {

using glib::GBytesPtr;
using glib::GCharPtr;
using glib::GErrorPtr;
using glib::GObjectPtr;

struct UserScriptUnref {
  void operator()(WebKitUserScript* script) const noexcept { webkit_user_script_unref(script); }
};
using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptUnref>;

}  // namespace tallisk::window::detail
