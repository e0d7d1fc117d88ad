#include "view/workspace/quit_question.hpp"

#include "bridge/listener.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/tasks.hpp"

#include <asio/awaitable.hpp>

#include <optional>
#include <utility>

namespace tallisk::workspace {
namespace {

// The run stays open after an answer (as Back's does); it ends when the page reloads or is left,
// and an unanswered question ends with it.
asio::awaitable<void> ask_quit_task(std::shared_ptr<bool> asking) {
  co_await bridge::prompt_listener(" askProjectQuit(); ");
  *asking = false;
}

}  // namespace

QuitStep next_quit_step(bool ref_saved, bool page_can_ask, bool asking) {
  if (!ref_saved || !page_can_ask) return QuitStep::quit_now;
  return asking ? QuitStep::keep_asking : QuitStep::ask;
}

bool close_now(const QuitQuestion& question, bool page_can_ask) {
  switch (next_quit_step(question.ref_saved.peek().value, page_can_ask, *question.asking)) {
    case QuitStep::quit_now: return true;
    case QuitStep::keep_asking: return false;
    case QuitStep::ask: break;
  }
  *question.asking = true;
  question.page.within([&] { ui::spawn(ask_quit_task(question.asking)); });
  return false;
}

void quit_confirmed(const QuitQuestion& question) {
  *question.asking = false;
  const std::optional<EndProgram> program = question.page.find<EndProgram>();
  if (!program || !program->end) {
    log::err("do_quit_project: no way to end the program here");
    return;
  }
  program->end();
}

void quit_cancelled(const QuitQuestion& question) { *question.asking = false; }

}  // namespace tallisk::workspace
