// Native folder and file pickers, modal to the program's window and awaited from a task. Tests
// provide pickers of their own in place of the native ones. No GTK type shows here.
#pragma once

#include <asio/awaitable.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tallisk::fs {

struct FolderPickRequest {
  std::string title;         // empty: the toolkit's own
  std::string start_folder;  // empty: the toolkit's choice
};

struct FilePickRequest {
  std::string title;
  std::string start_folder;
  // One named filter; no extensions means every file is shown.
  std::string filter_name;
  std::vector<std::string> extensions;  // without the dot: "bvp"
};

// The chosen path, or nothing when the user cancelled (or no display could be opened).
using FolderPicker = std::function<asio::awaitable<std::optional<std::string>>(FolderPickRequest)>;
using FilePicker = std::function<asio::awaitable<std::optional<std::string>>(FilePickRequest)>;

// What the view provides as context (a Pickers); an empty one means the native picker.
struct Pickers {
  FolderPicker folder{};
  FilePicker file{};
};

// UI thread, from a task. Opens the picker provided to the task's component, else the native
// one, and resumes when it is closed; cancelling the task closes the picker.
asio::awaitable<std::optional<std::string>> pick_folder(std::string title = {},
                                                        std::string start_folder = {});
asio::awaitable<std::optional<std::string>> pick_file(FilePickRequest request);

// The native pickers themselves, whatever is provided.
asio::awaitable<std::optional<std::string>> native_pick_folder(FolderPickRequest request);
asio::awaitable<std::optional<std::string>> native_pick_file(FilePickRequest request);

}  // namespace tallisk::fs
