// Everything a page needs from the view framework.
//
// Rules that differ from other reactive frameworks:
// - A component without props is never rendered again by its parent: only a write of a signal
//   it read renders it again, and then with the closure of its first build.
// - A component with props, component(row_fn, RowProps{...}), is rendered again by its parent
//   only when the new props differ by operator==, and then with the new closure; equal siblings
//   (the other rows of a table) are left alone.
// - provide_context keeps the value of the first render; provide a Signal to share a changing
//   value.
// - use_effect keeps the closure of the first render; the effect runs again when a signal it
//   read in its last run is written, not when the component renders again.
#pragma once

#include "platform/ui/context.hpp"
#include "platform/ui/effect.hpp"
#include "platform/ui/memo.hpp"
#include "platform/ui/node.hpp"
#include "platform/ui/router.hpp"
#include "platform/ui/signal.hpp"
#include "platform/ui/tasks.hpp"
