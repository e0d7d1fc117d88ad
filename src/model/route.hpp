// The program's pages and their paths: the route table the router reads.
#pragma once

#include "platform/ui/route_table.hpp"

#include <array>
#include <string_view>

namespace tallisk {

enum class Route { LoginForm, TabEULA, TabConfig, TabEdit, TabNew, AppMenu, TabSelectFolder };

// Indexed by Route, which is also the order paths are matched in.
inline constexpr std::array<ui::RouteEntry, 7> route_entries{{
    {"LoginForm", "/"},
    {"TabEULA", "/tab_eula"},
    {"TabConfig", "/tab_config"},
    {"TabEdit", "/tab_edit"},
    {"TabNew", "/tab_new"},
    {"AppMenu", "/tab_menu"},
    {"TabSelectFolder", "/tab_select_folder"},
}};

constexpr ui::RouteTable route_table(Route) { return route_entries; }

constexpr std::string_view route_path(Route route) { return ui::route_entry(route).path; }

}  // namespace tallisk
