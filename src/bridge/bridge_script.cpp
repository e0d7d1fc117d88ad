#include "bridge/bridge_script.hpp"

#include "generated/web_texts.hpp"
#include "platform/text/escape.hpp"
#include "platform/ui/context.hpp"
#include "service/addresses.hpp"

#include <string_view>

namespace tallisk::bridge {

std::string build_bridge_script() {
  static constexpr std::string_view placeholder = "__BASE_API__";
  const std::string_view script = web::bridge_script;
  // A run with no component current (a notice from a resumed task, start-up) is the program's.
  const service::Addresses addresses =
      ui::try_use_context<service::Addresses>().value_or(service::deployment_addresses());
  // The address stands inside a single-quoted string of the script.
  const std::string address =
      text::escape_script_string(addresses.base_api(), text::Quote::single_quote);
  return text::replace_all(script, placeholder, address);
}

}  // namespace tallisk::bridge
