/*
 * Builds the workspace toolbar: Back and Help always, and the save, export, add-documents and
 * three batch-loop buttons once the reference is saved. NewToolbar gathers the page's rows, each
 * loop's running and stop flags, and a progress map into ToolbarCells, which every loop button's
 * handler captures. A loop button either starts its task with those cells or asks the running task
 * to stop. The tasks fill the progress map, which the progress panel below shows while any loop
 * runs.
 */
#include "view/workspace/toolbar.hpp"

#include "model/signals.hpp"
#include "platform/ui/ui.hpp"
#include "view/kit/toolbar.hpp"
#include "view/workspace/add_documents.hpp"
#include "view/workspace/batch_loops.hpp"
#include "view/workspace/lasting_notice.hpp"
#include "view/workspace/progress_panel.hpp"
#include "view/workspace/project_actions.hpp"
#include "view/workspace/workspace_cells.hpp"

#include <string_view>
#include <utility>

namespace tallisk::workspace {
namespace {

using namespace ui;
using namespace workspace;

// The page's rows and the toolbar's own cells, made in this order.
struct ToolbarCells {
  EntriesCell entries;
  LoopFlags<SigToolUpload, SigToolCancelUpload> upload;
  LoopFlags<SigToolIdentify, SigToolCancelIdentify> identify;
  LoopFlags<SigToolMark, SigToolCancelMark> mark;
  ProgressCell progress;
};

// The two notices a loop button sends: a warning when there are no rows, and a success when its
// loop starts.
struct ToggleTexts {
  std::string_view empty;
  std::string_view start;
};

// Pressed while the loop runs: asks it to stop; otherwise starts it as a task of the toolbar.
// Returns whether it asked for a stop.
template <class Running, class Stop, class Loop>
bool toggle(const ToolbarCells& cells, LoopFlags<Running, Stop> flags, ToggleTexts texts,
            Loop loop) {
  // An empty row list is checked first, so a press then neither starts nor stops the loop, even
  // one still running.
  if (cells.entries.peek().empty()) {
    bridge::notify("warning", texts.empty);
    return false;
  }
  if (flags.running.peek().value) {
    flags.ask_stop();
    return true;
  }
  // The flags are set before the task is spawned, so a second press that comes before the task
  // first runs already sees the loop running and asks it to stop rather than starting another.
  flags.start();
  bridge::notify("success", texts.start);
  spawn(loop(cells.entries, cells.progress, flags));
  return false;
}

void on_upload_toggle(const ToolbarCells& cells) {
  toggle(cells, cells.upload,
         {.empty = "Don't have any data to upload yet.",
          .start = "Will upload recent files added. Tap again to stop uploading."},
         upload_task);
}

void on_identify_toggle(const ToolbarCells& cells) {
  toggle(cells, cells.identify,
         {.empty = "Don't have any data to identify yet.",
          .start = "Will identify recent uploaded files. Tap again to stop."},
         identify_task);
}

void on_mark_toggle(const ToolbarCells& cells) {
  // toggle reports true only for a stop request, so an empty list or a fresh start opens no
  // lasting notice.
  const bool stop_asked = toggle(cells, cells.mark,
                                 {.empty = "Don't have any data to process yet.",
                                  .start = "Will mark recent identified files. Tap again to stop."},
                                 mark_task);
  // The mark loop closes it once the pass in work has ended.
  if (stop_asked)
    show_lasting_notice("warning",
                        "Marking process cancelled. Please wait until current process completed.");
}

constexpr const char* running_class = "btn btn-danger";
constexpr const char* idle_class = "btn btn-outline-dark text-warning";

Element loop_toggle(bool runs, std::string title, const char* icon, bool disabled) {
  return kit::toolbar_button({.title = std::move(title),
                              .icon = icon,
                              .classes = runs ? running_class : idle_class,
                              .disabled = disabled});
}

Element document_tools(const ToolbarCells& cells) {
  const bool uploading = cells.upload.running.read().value;
  const bool identifying = cells.identify.running.read().value;
  const bool marking = cells.mark.running.read().value;
  // Once a mark stop is asked, the mark button reads Process queued entries and stays disabled
  // while that stop flag is set, so it cannot restart mid-pass; identify and mark are also
  // disabled while uploading, and upload never is.
  const bool mark_stop_asked = cells.mark.stop.read().value;
  return Element(Children{
      kit::toolbar_button({.title = "Save project",
                           .aria_label = "Save",
                           .icon = "fa-solid fa-floppy-disk",
                           .label = "Save"})
          .on_click(on_save_project),
      kit::toolbar_button({.title = "Export to JSON", .icon = "fa-brands fa-js", .label = ""})
          .on_click(on_export_json),
      kit::toolbar_button({.title = "Export to CSV", .icon = "fa-solid fa-file-csv", .label = ""})
          .on_click(on_export_csv),
      div().cls("vr"),
      kit::toolbar_button({.title = "Add documents", .icon = "fa-solid fa-file-circle-plus"})
          .on_click(on_add_documents),
      loop_toggle(uploading, uploading ? "Stop Batch upload" : "Batch upload files",
                  "fa-solid fa-upload", false)
          .on_click([cells] { on_upload_toggle(cells); }),
      loop_toggle(identifying, identifying ? "Stop Identify" : "Identify students",
                  "fa-solid fa-users", uploading)
          .on_click([cells] { on_identify_toggle(cells); }),
      loop_toggle(marking, marking && !mark_stop_asked ? "Stop Marking" : "Process queued entries",
                  "fa-solid fa-play", uploading || mark_stop_asked)
          .on_click([cells] { on_mark_toggle(cells); }),
  });
}

}  // namespace

// The progress map is made here, one per toolbar, and handed both to each spawned loop and to the
// progress panel.
Element NewToolbar() {
  const ToolbarCells cells{
      .entries = use_context<EntriesCell>(),
      .upload = use_loop_flags<SigToolUpload, SigToolCancelUpload>(),
      .identify = use_loop_flags<SigToolIdentify, SigToolCancelIdentify>(),
      .mark = use_loop_flags<SigToolMark, SigToolCancelMark>(),
      .progress = use_signal(ProgressMap{}),
  };
  // Without a saved reference, only Back and Help show.
  const bool saved = use_context<Signal<SigRefSaved>>().read().value;
  // The panel below shows while any of the three loops reports running, and goes once all three
  // have stopped.
  const bool any_loop = cells.upload.running.read().value || cells.identify.running.read().value ||
                        cells.mark.running.read().value;

  Element toolbar = kit::page_toolbar(
      {.classes = "toolbar btn-toolbar d-flex justify-content-between",
       .style = kit::fixed_toolbar_style},
      {kit::basic_actions(
           {kit::back_button().on_click(on_back), when(saved, document_tools(cells))}),
       div(kit::toolbar_button({.title = "Help", .icon = "fa-solid fa-question"}).on_click(on_help))
           .cls("me-2")});
  return Element(
      Children{std::move(toolbar),
               when(any_loop, component(ProgressPanel, ProgressPanelProps{cells.progress}))});
}

}  // namespace tallisk::workspace
