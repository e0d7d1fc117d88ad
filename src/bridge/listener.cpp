#include "bridge/listener.hpp"

#include "bridge/bridge_script.hpp"
#include "platform/json/debug_text.hpp"
#include "platform/log/log.hpp"
#include "platform/window/script_host.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

namespace tallisk::bridge {
namespace {

using nlohmann::json;

void no_dispatcher(std::string_view text) {
  const json message = json::parse(text, nullptr, false);
  const json* method = nullptr;
  if (message.is_object() && message.contains("method_name")) method = &message["method_name"];
  if (method != nullptr && method->is_string()) {
    log::err("No dispatcher for: {}", method->get_ref<const std::string&>());
  } else {
    log::err("No dispatcher for a message without a method name");
  }
}

// The end of the string token that opens at `open` (its closing quote), or npos.
std::size_t string_end(std::string_view text, std::size_t open) {
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i;
    }
  }
  return std::string_view::npos;
}

std::size_t skip_space(std::string_view text, std::size_t i) {
  while (i < text.size() && std::string_view(" \t\n\r").find(text[i]) != std::string_view::npos)
    ++i;
  return i;
}

bool names_api_key(std::string_view token) {
  if (token == "\"api_key\"") return true;
  // An escaped spelling ("api\u005fkey") names the same member.
  if (token.find('\\') == std::string_view::npos) return false;
  const json name = json::parse(token, nullptr, false);
  return name.is_string() && name.get_ref<const std::string&>() == "api_key";
}

std::string mask_members(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '"') {
      out += text[i++];
      continue;
    }
    const std::size_t end = string_end(text, i);
    if (end == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    const std::string_view token = text.substr(i, end + 1 - i);
    out.append(token);
    i = end + 1;
    const std::size_t colon = skip_space(text, i);
    if (colon >= text.size() || text[colon] != ':' || !names_api_key(token)) continue;
    const std::size_t value = skip_space(text, colon + 1);
    if (value >= text.size() || text[value] != '"') continue;
    out.append(text.substr(i, value - i));
    out += "\"***\"";
    const std::size_t value_end = string_end(text, value);
    if (value_end == std::string_view::npos) break;
    i = value_end + 1;
  }
  return out;
}

// The dispatcher also reads a record from an array of its field values, and a bare text is
// quoted in its error, so a key can come without its member name: ["save_api_key", ["KEY"]],
// {"method_name": ..., "payload": ["KEY"]} or {"method_name": ..., "payload": "KEY"}.
std::optional<std::string> mask_unnamed_key(std::string_view text) {
  json message = json::parse(text, nullptr, false);
  json* method = nullptr;
  json* payload = nullptr;
  if (message.is_object() && message.contains("method_name") && message.contains("payload")) {
    method = &message["method_name"];
    payload = &message["payload"];
  } else if (message.is_array() && message.size() >= 2) {
    method = &message[0];
    payload = &message[1];
  }
  if (method == nullptr || *method != "save_api_key" ||
      !(payload->is_array() || payload->is_string())) {
    return std::nullopt;
  }
  *payload = tallisk::json::texts_masked(std::move(*payload));
  return mask_members(message.dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace

std::string mask_api_keys(std::string_view text) {
  if (std::optional<std::string> masked = mask_unnamed_key(text)) return *std::move(masked);
  return mask_members(text);
}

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
    const std::string text = value->get<std::string>();
    log::out("Received: {}", mask_api_keys(text));
    if (dispatch) {
      dispatch(text, page);
    } else {
      no_dispatcher(text);
    }
    log::out("After Received");
  }
}

asio::awaitable<void> prompt_listener(std::string snippet, ui::Owner page) {
  co_await ipc_listener(std::move(snippet), std::move(page));
}

}  // namespace tallisk::bridge
