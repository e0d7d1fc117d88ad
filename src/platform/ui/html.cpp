/*
 * Renders a tree once through a short-lived runtime with automatic frames off and returns its
 * HTML.
 */
#include "platform/ui/html.hpp"

#include "platform/ui/runtime.hpp"

namespace tallisk::ui {

std::string render_to_html(Node tree) {
  RuntimeOptions options;
  options.automatic_frames = false;
  Runtime runtime([tree = std::move(tree)] { return tree; }, options);
  return runtime.html();
}

}  // namespace tallisk::ui
