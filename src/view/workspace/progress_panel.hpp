// The panel at the window's bottom while a batch loop runs: the names of the rows in work and
// one bar each. A component of its own, so that a loop's progress renders only the panel.
#pragma once

#include "platform/ui/ui.hpp"
#include "view/workspace/workspace_cells.hpp"

namespace tallisk::workspace {

// The names one after the other, without a separator, in the map's order.
ui::Children progress_message_lines(const ProgressMap& progress);
// One div.progress-bar each, as wide as its progress, in the map's order.
ui::Children progress_bars(const ProgressMap& progress);

struct ProgressPanelProps {
  ProgressCell progress;
  bool operator==(const ProgressPanelProps&) const = default;
};

// Rendered again only when the map is written.
ui::Element ProgressPanel(const ProgressPanelProps& props);

}  // namespace tallisk::workspace
