#include "app/routes.hpp"

#include "platform/ui/ui.hpp"

#include <string>

namespace tallisk {
namespace {

using namespace ui;

// Stands in for a page that this version does not have yet.
Element placeholder(const char* name) {
  return div(h2(name), p("This page is not available in this version.").cls("muted"))
      .cls("container text-center pt-5")
      .attr("data-page", name);
}

Element LoginForm() { return placeholder("LoginForm"); }
Element TabEULA() { return placeholder("TabEULA"); }
Element TabConfig() { return placeholder("TabConfig"); }
Element TabEdit() { return placeholder("TabEdit"); }
Element TabNew() { return placeholder("TabNew"); }
Element AppMenu() { return placeholder("AppMenu"); }
Element TabSelectFolder() { return placeholder("TabSelectFolder"); }

}  // namespace

Element page_for(Route route) {
  switch (route) {
    case Route::LoginForm: return component(LoginForm);
    case Route::TabEULA: return component(TabEULA);
    case Route::TabConfig: return component(TabConfig);
    case Route::TabEdit: return component(TabEdit);
    case Route::TabNew: return component(TabNew);
    case Route::AppMenu: return component(AppMenu);
    case Route::TabSelectFolder: return component(TabSelectFolder);
  }
  return component(LoginForm);
}

}  // namespace tallisk
