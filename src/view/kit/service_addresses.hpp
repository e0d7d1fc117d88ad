// The service's addresses as the root view provides them, read once by a page or task and passed
// down to the service calls.
#pragma once

#include "platform/ui/context.hpp"
#include "service/addresses.hpp"

namespace tallisk::kit {

// In a component's render, handlers, effects and tasks. None provided above it (a test that
// forgot them) is a fatal stop naming service::Addresses, before any call is made.
inline service::Addresses service_addresses() { return ui::use_context<service::Addresses>(); }

}  // namespace tallisk::kit
