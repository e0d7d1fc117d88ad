/*
 * Counts polls per queue id under a lock and answers pending until the scenario's final poll
 * comes. For example, with final_at_poll 2, poll 1 is pending and poll 2 gets the final answer.
 */
#include "tests/standin/marking_queue.hpp"

#include <utility>

namespace tallisk::standin {

void MarkingQueue::set_scenario(MarkingScenario scenario) {
  std::lock_guard lock(mutex_);
  scenario_ = std::move(scenario);
  polls_.clear();
}

BaseResp MarkingQueue::poll(const std::string& queue_id) {
  std::lock_guard lock(mutex_);
  const int poll_number = ++polls_[queue_id];
  if (poll_number < scenario_.final_at_poll)
    return {.code = 0, .message = scenario_.pending_message};
  return {.code = scenario_.final_code, .message = scenario_.final_message};
}

}  // namespace tallisk::standin
