// The single-submission tasks the dispatcher starts after a row's confirmation dialog. The
// workspace fills them in; until then the dispatcher says so on standard error and starts nothing.
#pragma once

#include "model/records.hpp"
#include "platform/ui/signal.hpp"

#include <asio/awaitable.hpp>

#include <functional>
#include <string>
#include <vector>

namespace tallisk::bridge {

// The workspace's rows, as its page provides them.
using EntriesCell = ui::Signal<std::vector<ProjectEntries>>;

struct SubmissionTasks {
  // Marks the submission again and syncs its feedback into the rows ("do_manual").
  std::function<asio::awaitable<void>(std::string sid, EntriesCell entries)> manual_mark_task;
  // Deletes it on the service when it is known there, and from the rows ("do_delete_local").
  std::function<asio::awaitable<void>(std::string sid, EntriesCell entries)> delete_task;
  // Saves the corrected student name and puts it into the rows ("do_save_name").
  std::function<asio::awaitable<void>(std::string sid, std::string name, EntriesCell entries)> save_name_task;
};

// UI thread. Replaces all three; an empty member stays unset.
void set_submission_tasks(SubmissionTasks tasks);
const SubmissionTasks& submission_tasks();

}  // namespace tallisk::bridge
