// Owning handles for the GLib and GObject C values the platform modules keep, so that each is
// released exactly once, by its type.
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <type_traits>

namespace tallisk::glib {

struct GObjectUnref {
  void operator()(gpointer object) const noexcept { g_object_unref(object); }
};
struct GErrorFree {
  void operator()(GError* error) const noexcept { g_error_free(error); }
};
struct GFree {
  void operator()(gpointer memory) const noexcept { g_free(memory); }
};
struct GStrvFree {
  void operator()(gchar** strv) const noexcept { g_strfreev(strv); }
};
struct GBytesUnref {
  void operator()(GBytes* bytes) const noexcept { g_bytes_unref(bytes); }
};
// The links only: the list does not own what they point at.
struct GListFree {
  void operator()(GList* list) const noexcept { g_list_free(list); }
};
struct GSListFree {
  void operator()(GSList* list) const noexcept { g_slist_free(list); }
};
struct GSourceUnref {
  void operator()(GSource* source) const noexcept { g_source_unref(source); }
};
struct GMainContextUnref {
  void operator()(GMainContext* context) const noexcept { g_main_context_unref(context); }
};
struct GHashTableUnref {
  void operator()(GHashTable* table) const noexcept { g_hash_table_unref(table); }
};
struct GIConvClose {
  void operator()(GIConv converter) const noexcept { g_iconv_close(converter); }
};

// UI thread for widgets and WebKit objects; any thread for plain GObjects nobody else touches.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
using GCharPtr = std::unique_ptr<gchar, GFree>;
using GStrvPtr = std::unique_ptr<gchar*, GStrvFree>;
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;
using GListPtr = std::unique_ptr<GList, GListFree>;
using GSListPtr = std::unique_ptr<GSList, GSListFree>;
using GSourcePtr = std::unique_ptr<GSource, GSourceUnref>;
using GMainContextPtr = std::unique_ptr<GMainContext, GMainContextUnref>;
using GHashTablePtr = std::unique_ptr<GHashTable, GHashTableUnref>;
// Never holds g_iconv_open's failure value, (GIConv)-1: check before taking it over.
using GIConvPtr = std::unique_ptr<std::remove_pointer_t<GIConv>, GIConvClose>;

}  // namespace tallisk::glib
