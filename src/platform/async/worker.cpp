/*
 * Runs one io_context on a dedicated thread, created on first use by worker_context. A work guard
 * keeps run() going while nothing is pending, and the destructor stops and joins the thread at
 * static destruction.
 */
#include "platform/async/worker.hpp"

#include <pthread.h>

#include <asio/executor_work_guard.hpp>

#include <thread>

namespace tallisk::async {
namespace {

class Worker {
 public:
  // Member order matters: context_ exists before the guard is made and before the thread starts
  // running it.
  Worker() : idle_guard_(asio::make_work_guard(context_)), thread_([this] { context_.run(); }) {
    pthread_setname_np(thread_.native_handle(), "tallisk-worker");
  }

  ~Worker() {
    idle_guard_.reset();
    // stop() makes run() return even with handlers still queued, and the join happens before
    // context_ is destroyed.
    context_.stop();
    thread_.join();
  }

  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  asio::io_context& context() { return context_; }

 private:
  asio::io_context context_;
  // Keeps run() going while no operation is pending.
  asio::executor_work_guard<asio::io_context::executor_type> idle_guard_;
  std::thread thread_;
};

}  // namespace

asio::io_context& worker_context() {
  static Worker worker;
  return worker.context();
}

}  // namespace tallisk::async
