/*
 * Builds the bottom-bar panel from the progress map its cell holds. One column lists each entry's
 * name beside an upload image, and a thin strip stacks one bar per entry. Both walk the map in its
 * own iteration order.
 */
#include "view/workspace/progress_panel.hpp"

#include "platform/text/number_text.hpp"
#include "view/kit/overlay.hpp"

#include "generated/asset_names.hpp"

namespace tallisk::workspace {

using namespace ui;

Children progress_message_lines(const ProgressMap& progress) {
  Children lines;
  lines.reserve(progress.size());
  for (const auto& [id, info] : progress) lines.emplace_back(info.name);
  return lines;
}

Children progress_bars(const ProgressMap& progress) {
  Children bars;
  bars.reserve(progress.size());
  for (const auto& [id, info] : progress) {
    // The same shortest text serves as the bar's label and as its CSS width, so a progress of 42.5
    // gives a bar reading "42.5" at "width: 42.5%". Keying each bar by its map id lets a re-render
    // match bars to entries.
    const std::string percent = text::shortest_plain(info.progress);
    bars.push_back(
        div(percent).cls("progress-bar bg-success").style("width: " + percent + "%").key(id));
  }
  return bars;
}

Element ProgressPanel(const ProgressPanelProps& props) {
  const ProgressMap& progress = props.progress.read();
  return div(div(div(img()
                         .attr("src", assets::asset_url(assets::upload_gif))
                         .style("width: 32px; height: auto;"),
                     progress_message_lines(progress))
                     .id("progress_message"))
                 .style("width: 50%"),
             div(progress_bars(progress))
                 .id("progress_total")
                 .cls("progress")
                 .style("height: 10px; border: solid 1px #666; width: 30vw")
                 .attr("role", "progressbar"))
      .style(kit::bottom_bar_style("0", "rgba(0,0,0,0.9)"));
}

}  // namespace tallisk::workspace
