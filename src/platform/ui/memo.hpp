// A value made once, on the component's first render, and kept for its life: what a page
// decides when it is shown, not at each render.
#pragma once

#include "platform/ui/detail/instance.hpp"

#include <type_traits>
#include <utility>

namespace tallisk::ui {

template <class Make>
const std::invoke_result_t<Make>& use_memo(Make&& make) {
  return detail::use_hook<std::invoke_result_t<Make>>("use_memo", std::forward<Make>(make));
}

}  // namespace tallisk::ui
