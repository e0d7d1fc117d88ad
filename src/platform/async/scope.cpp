#include "platform/async/scope.hpp"

#include "platform/log/log.hpp"
#include "platform/text/escape.hpp"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/error.hpp>

#include <cstdint>
#include <exception>
#include <map>
#include <system_error>
#include <utility>
#include <vector>

namespace tallisk::async {
namespace detail {

struct ScopeTasks {
  explicit ScopeTasks(asio::any_io_executor executor) : executor(std::move(executor)) {}

  asio::any_io_executor executor;
  bool ended = false;
  std::uint64_t next_id = 0;
  // Shared with each task's completion: the coroutine's cancellation state lives inside the
  // signal, so the signal must last as long as the coroutine does.
  std::map<std::uint64_t, std::shared_ptr<asio::cancellation_signal>> running;
};

}  // namespace detail

namespace {

// Cancellation is how tasks are meant to stop; anything else escaping a task is a bug.
void report_task_end(std::exception_ptr error) {
  if (!error) {
    return;
  }
  try {
    std::rethrow_exception(error);
  } catch (const std::system_error& failure) {
    if (failure.code() != asio::error::operation_aborted) {
      log::err("async: a task failed: {}", text::escape_controls(failure.what()));
    }
  } catch (const std::exception& failure) {
    log::err("async: a task failed: {}", text::escape_controls(failure.what()));
  } catch (...) {
    log::err("async: a task failed with an exception of unknown type");
  }
}

// The completion handler of a scoped task. Its destruction, not its call, takes the task off the
// scope's list: a coroutine whose frames are destroyed without ending leaves the list too.
class TaskEnd {
 public:
  TaskEnd(std::weak_ptr<detail::ScopeTasks> scope, std::uint64_t id,
          std::shared_ptr<asio::cancellation_signal> signal)
      : scope_(std::move(scope)), id_(id), signal_(std::move(signal)) {}
  // A moved-from weak_ptr is empty, so only the last holder erases.
  TaskEnd(TaskEnd&&) noexcept = default;
  TaskEnd& operator=(TaskEnd&&) = delete;
  ~TaskEnd() {
    if (auto scope = scope_.lock()) {
      scope->running.erase(id_);
    }
  }

  void operator()(std::exception_ptr error) const { report_task_end(error); }

 private:
  std::weak_ptr<detail::ScopeTasks> scope_;
  std::uint64_t id_;
  std::shared_ptr<asio::cancellation_signal> signal_;
};

}  // namespace

Scope::Scope(asio::any_io_executor executor)
    : tasks_(std::make_shared<detail::ScopeTasks>(std::move(executor))) {}

Scope::~Scope() { cancel(); }

void Scope::spawn(asio::awaitable<void> task) {
  if (tasks_->ended) {
    return;
  }
  const std::uint64_t id = tasks_->next_id++;
  auto signal = std::make_shared<asio::cancellation_signal>();
  tasks_->running.emplace(id, signal);
  asio::cancellation_slot slot = signal->slot();
  asio::co_spawn(tasks_->executor, std::move(task),
                 asio::bind_cancellation_slot(slot, TaskEnd(tasks_, id, std::move(signal))));
}

void Scope::cancel() {
  tasks_->ended = true;
  // A snapshot: a cancel hook may end a task, and so edit the list, while we emit.
  std::vector<std::shared_ptr<asio::cancellation_signal>> signals;
  signals.reserve(tasks_->running.size());
  for (const auto& [id, signal] : tasks_->running) {
    signals.push_back(signal);
  }
  for (const auto& signal : signals) {
    signal->emit(asio::cancellation_type::terminal);
  }
}

std::size_t Scope::task_count() const { return tasks_->running.size(); }

void spawn_detached(asio::awaitable<void> task, asio::any_io_executor executor) {
  asio::co_spawn(std::move(executor), std::move(task),
                 [](std::exception_ptr error) { report_task_end(error); });
}

}  // namespace tallisk::async
