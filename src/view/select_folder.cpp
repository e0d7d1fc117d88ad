/*
 * A page that lets the user pick a folder and then shows its regular files, both as comma-joined
 * text and as a list. TabSelectFolder owns two signals and hands copies of them to
 * select_folder_task, which the button spawns. The task awaits a folder picker that starts in the
 * working folder, then sets the displayed path and the names from plain_file_names.
 */
#include "view/select_folder.hpp"

#include "platform/fs/files.hpp"
#include "platform/fs/pickers.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/ui.hpp"
#include "view/kit/page_frame.hpp"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

namespace tallisk {
namespace {

using namespace ui;

// Puts ", " between names, so {"a", "b"} gives "a, b" and an empty vector gives "".
std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

}  // namespace

std::vector<std::string> plain_file_names(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // The error-code constructor makes a folder that cannot be opened give an empty list instead of
  // throwing.
  std::filesystem::directory_iterator it(folder, error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::error_code entry_error;
    // Not followed: a link to a file is a link, not a file.
    const std::filesystem::file_status status = it->symlink_status(entry_error);
    // An entry whose status cannot be read is skipped on its own, without ending the listing.
    if (entry_error || status.type() != std::filesystem::file_type::regular) continue;
    std::string name = fs::file_name(it->path().string());
    // Empty names are dropped.
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

asio::awaitable<void> select_folder_task(Signal<std::string> selected_folder_text,
                                         Signal<std::vector<std::string>> folder_files) {
  std::error_code error;
  const std::filesystem::path working = std::filesystem::current_path(error);
  // A failure is reported through log::fatal before the picker is started.
  if (error) log::fatal(fmt::format("Cannot read the current working folder: {}", error.message()));
  asio::awaitable<std::optional<std::string>> picking = fs::pick_folder({}, working.string());
  const std::optional<std::string> chosen = co_await std::move(picking);
  // A cancel clears any earlier list as well as replacing the text.
  if (!chosen) {
    selected_folder_text.set("No folder selected");
    folder_files.set({});
    co_return;
  }
  selected_folder_text.set(*chosen);
  // The names are read once, at pick time; later changes to the folder are not shown.
  folder_files.set(plain_file_names(*chosen));
}

Element TabSelectFolder() {
  const auto selected_folder_text = use_signal(std::string());
  const auto folder_files = use_signal(std::vector<std::string>());
  // The same list feeds both the item list and the joined text.
  const std::vector<std::string>& files = folder_files.read();

  Element list = ul();
  for (const std::string& name : files) list.add(li(name));
  // The signal handles are captured by value, so the spawned task can still set them after the
  // handler returns.
  const auto on_select_folder = [selected_folder_text, folder_files] {
    spawn(select_folder_task(selected_folder_text, folder_files));
  };

  return kit::page_frame(
      "TabSelectFolder",
      div(div(h1("Choose Folder"),
              div(button("Select Folder").cls("btn btn-primary").on_click(on_select_folder)),
              div(input()
                      .cls("form-control mt-3")
                      .type("text")
                      .attr_if("readonly", true)
                      .value(selected_folder_text.read())),
              div(el("pre", joined(files))), div(b("Files in selected folder:"), std::move(list)))
              .cls("container mt-4 mb-4")));
}

}  // namespace tallisk
