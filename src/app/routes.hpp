// The route table: the page each route shows.
#pragma once

#include "model/route.hpp"
#include "platform/ui/node.hpp"

namespace tallisk {

ui::Element page_for(Route route);

}  // namespace tallisk
