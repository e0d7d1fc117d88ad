#include "bridge/listener.hpp"

#include "bridge/bridge_script.hpp"
#include "platform/log/log.hpp"
#include "platform/text/escape.hpp"
#include "platform/window/script_host.hpp"

#include <optional>
#include <utility>

namespace tallisk::bridge {
namespace {

void no_dispatcher(const PageMessage& message) {
  if (message.incoming) {
    log::err("No dispatcher for: {}", text::escape_controls(message.incoming->method_name));
  } else {
    log::err("No dispatcher for a message without a method name");
  }
}

}  // namespace

asio::awaitable<void> ipc_listener(std::string snippet, ui::Owner page) {
  window::ScriptHost* host = page.find<window::ScriptHost*>().value_or(nullptr);
  // No page: the run would have ended at once.
  if (host == nullptr) co_return;
  const IpcHandler dispatch = page.find<IpcHandler>().value_or(IpcHandler());
  // The page's own addresses: a listener may run with no component current.
  window::ScriptRun run =
      host->eval(page.within([] { return build_bridge_script(); }).append(snippet));
  for (;;) {
    std::optional<nlohmann::json> value = co_await run.next();
    if (!value || !value->is_string()) co_return;
    // One reading decides what the line shows and what the dispatcher runs.
    const PageMessage message = read_page_message(value->get<std::string>());
    log::out("Received: {}", text::escape_controls(shown_text(message)));
    if (dispatch) {
      dispatch(message, page);
    } else {
      no_dispatcher(message);
    }
    log::out("After Received");
  }
}

asio::awaitable<void> prompt_listener(std::string snippet, ui::Owner page) {
  co_await ipc_listener(std::move(snippet), std::move(page));
}

}  // namespace tallisk::bridge
