/*
 * Maps each Route to the component that renders its page. The root view's router calls it with the
 * current route.
 */
#include "app/routes.hpp"

#include "platform/ui/ui.hpp"
#include "view/config.hpp"
#include "view/eula.hpp"
#include "view/login.hpp"
#include "view/menu.hpp"
#include "view/project_list.hpp"
#include "view/select_folder.hpp"
#include "view/workspace/page.hpp"

namespace tallisk {

ui::Element page_for(Route route) {
  using ui::component;
  // Each enumerator has its own case, so adding a Route needs a case here.
  switch (route) {
    case Route::LoginForm: return component(LoginForm);
    case Route::TabEULA: return component(TabEULA);
    case Route::TabConfig: return component(TabConfig);
    case Route::TabEdit: return component(TabEdit);
    case Route::TabNew: return component(workspace::TabNew);
    case Route::AppMenu: return component(AppMenu);
    case Route::TabSelectFolder: return component(TabSelectFolder);
  }
  // Reached only with a value outside the listed enumerators; such a route shows the login form.
  return component(LoginForm);
}

}  // namespace tallisk
