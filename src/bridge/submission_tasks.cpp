/*
 * Keeps one SubmissionTasks in a function-local static; set_submission_tasks replaces it whole and
 * submission_tasks reads it.
 */
#include "bridge/submission_tasks.hpp"

#include <utility>

namespace tallisk::bridge {
namespace {

SubmissionTasks& installed() {
  static SubmissionTasks tasks;
  return tasks;
}

}  // namespace

void set_submission_tasks(SubmissionTasks tasks) { installed() = std::move(tasks); }

const SubmissionTasks& submission_tasks() { return installed(); }

}  // namespace tallisk::bridge
