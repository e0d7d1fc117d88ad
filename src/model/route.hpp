// The program's pages and their paths.
#pragma once

#include <string_view>

namespace tallisk {

enum class Route { LoginForm, TabEULA, TabConfig, TabEdit, TabNew, AppMenu, TabSelectFolder };

constexpr std::string_view route_path(Route route) {
  switch (route) {
    case Route::LoginForm: return "/";
    case Route::TabEULA: return "/tab_eula";
    case Route::TabConfig: return "/tab_config";
    case Route::TabEdit: return "/tab_edit";
    case Route::TabNew: return "/tab_new";
    case Route::AppMenu: return "/tab_menu";
    case Route::TabSelectFolder: return "/tab_select_folder";
  }
  return "/";
}

}  // namespace tallisk
