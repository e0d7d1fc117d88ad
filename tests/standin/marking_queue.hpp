// How the marking of queued submissions progresses: each queue id is polled on its own, and the
// poll numbered `final_at_poll` (counting from 1) and every later one get the final answer.
#pragma once

#include "model/service_records.hpp"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace tallisk::standin {

struct MarkingScenario {
  int final_at_poll = 2;
  std::int32_t final_code = 0;  // 0: marked
  std::string final_message = "DONE";
  std::string pending_message = "PENDING";

  static MarkingScenario done_at_poll(int poll) { return {.final_at_poll = poll}; }
  static MarkingScenario failing_at_poll(int poll, std::int32_t code, std::string message) {
    return {.final_at_poll = poll, .final_code = code, .final_message = std::move(message)};
  }
};

class MarkingQueue {
 public:
  // Starts every queue id afresh under the new scenario.
  void set_scenario(MarkingScenario scenario);

  // The answer to one poll of the queue id.
  BaseResp poll(const std::string& queue_id);

 private:
  std::mutex mutex_;
  MarkingScenario scenario_;
  std::map<std::string, int> polls_;
};

}  // namespace tallisk::standin
