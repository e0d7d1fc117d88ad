/*
 * Scripts answers per method and path under one mutex. An exact-path queue wins first, then the
 * first matching prefix rule, then the fallback answer. A path that first matches a prefix rule
 * gets its own copy of that rule's queue, so each path under the prefix works through the answers
 * on its own.
 */
#include "tests/standin/answer_script.hpp"

#include <algorithm>
#include <utility>

namespace tallisk::standin {

void AnswerScript::set(const Endpoint& endpoint, std::vector<ScriptedAnswer> answers) {
  std::pair key{endpoint.method, endpoint.path};
  std::lock_guard lock(mutex_);
  if (answers.empty()) {
    remaining_.erase(key);
  } else {
    remaining_[std::move(key)] = std::move(answers);
  }
}

void AnswerScript::set_for_each_path_under(const Endpoint& prefix,
                                           std::vector<ScriptedAnswer> answers) {
  std::lock_guard lock(mutex_);
  // Setting a prefix again replaces its old rule and moves it to the end of the search order; an
  // empty list only removes it.
  std::erase_if(under_prefix_, [&](const auto& rule) { return rule.first == prefix; });
  if (!answers.empty()) under_prefix_.emplace_back(prefix, std::move(answers));
}

void AnswerScript::set_everywhere(ScriptedAnswer answer) {
  std::lock_guard lock(mutex_);
  everywhere_ = std::move(answer);
}

ScriptedAnswer AnswerScript::next(const Endpoint& endpoint) {
  std::lock_guard lock(mutex_);
  auto found = remaining_.find({endpoint.method, endpoint.path});
  if (found == remaining_.end()) {
    const auto rule =
        std::find_if(under_prefix_.begin(), under_prefix_.end(), [&](const auto& candidate) {
          return candidate.first.method == endpoint.method &&
                 endpoint.path.starts_with(candidate.first.path);
        });
    if (rule == under_prefix_.end()) return everywhere_;
    // Copying the rule's queue into remaining_ means later changes to the rule do not affect paths
    // already answered.
    found = remaining_.emplace(std::pair{endpoint.method, endpoint.path}, rule->second).first;
  }
  auto& answers = found->second;
  // The last answer repeats: with [A, B], calls return A, B, B, and so on.
  if (answers.size() == 1) return answers.front();
  ScriptedAnswer answer = std::move(answers.front());
  answers.erase(answers.begin());
  return answer;
}

}  // namespace tallisk::standin
