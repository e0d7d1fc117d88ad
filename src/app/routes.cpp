#include "app/routes.hpp"

#include "platform/ui/ui.hpp"
#include "view/config.hpp"
#include "view/eula.hpp"
#include "view/login.hpp"
#include "view/menu.hpp"
#include "view/project_list.hpp"
#include "view/kit/page_frame.hpp"
#include "view/select_folder.hpp"

namespace tallisk {
namespace {

using namespace ui;

// Stands in for a page that this version does not have yet.
Element placeholder(const char* name) {
  return kit::page_frame(name, div(h2(name), p("This page is not available in this version.").cls("muted"))
                               .cls("container text-center pt-5"));
}

Element TabNew() { return placeholder("TabNew"); }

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
