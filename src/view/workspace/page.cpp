#include "view/workspace/page.hpp"

#include "model/signals.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/ui.hpp"
#include "service/classes_resource.hpp"
#include "store/app_state.hpp"
#include "store/ids.hpp"
#include "view/kit/overlay.hpp"
#include "view/kit/page_frame.hpp"
#include "view/kit/service_addresses.hpp"
#include "view/workspace/entry_table.hpp"
#include "view/workspace/quit_question.hpp"
#include "view/workspace/reference.hpp"
#include "view/workspace/timer_display.hpp"
#include "view/workspace/toolbar.hpp"
#include "view/workspace/workspace_cells.hpp"
#include "view/workspace/workspace_methods.hpp"

#include "generated/asset_names.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tallisk::workspace {
namespace {

using namespace ui;
using namespace workspace;

struct Settings {
  std::string project_folder;
  std::string api_key;
};

Settings current_settings() {
  Settings settings;
  store::APP_CONFIG.read([&settings](const AppConfig& config) {
    settings = {config.project_folder, config.api_key};
  });
  return settings;
}

bool project_ref_saved() {
  bool saved = false;
  store::APP_PROJECT.read([&saved](const ProjectFile& project) { saved = project.is_ref_saved; });
  return saved;
}

void sync_ref_saved_effect(Signal<SigRefSaved> ref_saved, bool project_saved) {
  ref_saved.set({project_saved});
}

// The class list's resource hides it again.
void classes_loading_effect(const ReferenceCells& cells) { show_overlay(cells, classes_loading); }

// A page opened from a file takes the project's reference and rows the first time the
// reference counts as saved: at once for a project saved with its reference, else when the
// reference is saved. Only once: later saves (the toolbar's Save writes SigRefSaved again) must
// not put back rows that a loop or a row task has changed since. A page reached without a file
// never copies.
void load_project_effect(bool opened_from_file, ReferenceCells cells, EntriesCell entries,
                         std::shared_ptr<bool> loaded) {
  if (!cells.ref_saved.read().value || !opened_from_file || *loaded) return;
  log::out("Loading Project and setting up signals");
  std::optional<ProjectFile> project = store::APP_PROJECT.copy();
  if (!project) return;
  *loaded = true;
  cells.selected_class_title.set(std::move(project->class_name));
  cells.selected_class_id.set(std::move(project->class_id));
  cells.selected_ass_title.set(std::move(project->name));
  cells.selected_ass_id.set(std::move(project->id));
  replace_all_rows(entries, std::move(project->submissions));
}

void start_timer_tick_effect(Signal<SigTimer> timer, Signal<SigElapsed> elapsed) {
  spawn(timer_tick_task(std::move(timer), std::move(elapsed)));
}

// Reads the timer's cells itself, so each second renders the timer alone.
Element MarkingTimer() {
  const auto timer = use_context<Signal<SigTimer>>();
  const auto elapsed = use_context<Signal<SigElapsed>>();
  return when(timer.read().value, component(TimerDisplay, elapsed.read().value));
}

Element folder_and_rows(const std::string& folder, const EntriesCell& entries) {
  const Entries& rows = entries.read();
  return Children{
      div(i().cls("fa-solid fa-folder me-2"), folder).cls("badge bg-primary mt-0 mb-2"),
      rows.empty() ? div("No Student submissions yet. Try adding some documents.")
                         .cls("card card-body text-dark")
                   : entry_table(entries),
  };
}

}  // namespace

Element TabNew() {
  // The opened file's path is taken once, so that the next visit (CREATE after Back, whether or
  // not this one saved its reference) is reached without it. Reached without an opened file, the
  // page works on a new project: nothing of the project open before, its rows and creation time
  // included, goes into the new one's file.
  const std::string& opened_file = use_memo([file_open = use_context<Signal<SigFileOpen>>()] {
    std::string path = file_open.peek().value;
    if (!path.empty()) {
      file_open.set({""});
    } else {
      store::APP_PROJECT.replace(store::sample_project());
    }
    return path;
  });
  const bool opened_from_file = !opened_file.empty();
  const AssItem& unchosen = use_memo([] {
    AssItem assessment;
    store::APP_PROJECT.read([&assessment](const ProjectFile& project) {
      assessment = {.id = project.id, .title = project.name};
    });
    return assessment;
  });
  const auto ref_saved = provide_context(use_signal(SigRefSaved{}));
  const auto class_picked = provide_context(use_signal(SigClassPicked{}));
  const auto entries = provide_context(EntriesCell(use_signal(Entries{})));
  const auto timer = provide_context(use_signal(SigTimer{}));
  const auto elapsed = provide_context(use_signal(SigElapsed{}));
  const auto project_file = provide_context(use_signal(ProjectFilePath{opened_file}));
  provide_context(WorkspacePage{Owner::current()});
  const auto& quit =
      provide_context(QuitQuestion{.page = Owner::current(), .ref_saved = ref_saved});
  provide_context(workspace_methods({.ref_saved = ref_saved,
                                     .class_picked = class_picked,
                                     .entries = entries,
                                     .quit = quit,
                                     .project_file = project_file}));
  const ReferenceCells cells{
      .ref_saved = ref_saved,
      .class_picked = class_picked,
      .show_overlay = use_signal(false),
      .overlay_text = use_signal(std::string()),
      .selected_class_id = use_signal(std::string("-1")),
      .selected_ass_id = use_signal(std::string("-1")),
      .selected_class_title = use_signal(std::string()),
      .selected_ass_title = use_signal(std::string()),
      .class_list = use_signal(std::vector<ClassItem>{}),
      .ass_list = use_signal(std::vector<AssItem>{}),
      .listed_class = use_signal(std::string()),
      .unchosen = unchosen,
  };
  const float credits = use_context<Signal<SigCredits>>().read().value;
  const Settings settings = current_settings();

  use_resource([api_key = settings.api_key, cells]() -> asio::awaitable<void> {
    if (auto classes = co_await service::classes_resource(kit::service_addresses(), api_key)) {
      cells.class_list.set(std::move(*classes));
    }
    hide_overlay(cells);
  });
  use_effect([ref_saved, saved = project_ref_saved()] { sync_ref_saved_effect(ref_saved, saved); });
  use_effect([cells] { classes_loading_effect(cells); });
  use_effect([opened_from_file, cells, entries, loaded = std::make_shared<bool>(false)] {
    load_project_effect(opened_from_file, cells, entries, loaded);
  });
  use_effect([timer, elapsed] { start_timer_tick_effect(timer, elapsed); });

  const bool saved = ref_saved.read().value;
  return kit::page_frame(
      "TabNew", component(NewToolbar),
      div(saved ? Element(Children{reference_badges(cells, credits),
                                   folder_and_rows(settings.project_folder, entries)})
                : Element(Children{reference_header(cells, settings.api_key),
                                   selection_block(cells, settings.api_key)}))
          .cls("container mt-4 mb-4")
          .style("min-height: 100vh; overflow: hidden; margin-top: 70px !important;"),
      component(MarkingTimer),
      when(cells.show_overlay.read(), kit::loading_overlay(cells.overlay_text.read())));
}

}  // namespace tallisk::workspace
