// Everything a page needs from the view framework.
#pragma once

#include "platform/ui/context.hpp"
#include "platform/ui/effect.hpp"
#include "platform/ui/node.hpp"
#include "platform/ui/router.hpp"
#include "platform/ui/signal.hpp"
#include "platform/ui/tasks.hpp"
