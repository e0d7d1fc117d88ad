/*
 * Holds, under one mutex, a queue of scripted answers for each method and path, plus a fallback
 * answer for every endpoint without a queue.
 */
#include "tests/service/answer_script.hpp"

#include <utility>

namespace tallisk::standin {

void AnswerScript::set(const Endpoint& endpoint, std::vector<ScriptedAnswer> answers) {
  std::pair key{endpoint.method, endpoint.path};
  std::lock_guard lock(mutex_);
  // An empty list removes the endpoint's script, so that endpoint falls back to everywhere_.
  if (answers.empty()) {
    remaining_.erase(key);
  } else {
    remaining_[std::move(key)] = std::move(answers);
  }
}

void AnswerScript::set_everywhere(ScriptedAnswer answer) {
  std::lock_guard lock(mutex_);
  everywhere_ = std::move(answer);
}

ScriptedAnswer AnswerScript::next(const Endpoint& endpoint) {
  std::lock_guard lock(mutex_);
  const auto found = remaining_.find({endpoint.method, endpoint.path});
  if (found == remaining_.end()) return everywhere_;
  auto& answers = found->second;
  // The last answer is kept and repeated: with [A, B], next returns A, then B, then B again on
  // every later call.
  if (answers.size() == 1) return answers.front();
  ScriptedAnswer answer = std::move(answers.front());
  answers.erase(answers.begin());
  return answer;
}

}  // namespace tallisk::standin
