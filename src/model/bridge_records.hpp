// The messages page script sends to the program, and the payloads of their methods.
#pragma once

#include "platform/json/record.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <string>
#include <string_view>
#include <tuple>

namespace tallisk {

// The method whose payload is the user's key: any text or number in its message may be the key.
inline constexpr std::string_view key_method = "save_api_key";

// The names the records of the key's message read, and its method: they hide nothing.
inline constexpr std::array<std::string_view, 4> key_message_names{"method_name", "payload",
                                                                   "api_key", key_method};

// One bridge message; the payload is read as the method's own record.
struct Incoming {
  std::string method_name;
  nlohmann::json payload;

  bool holds_key() const { return method_name == key_method; }

  static constexpr std::string_view type_name = "Incoming";
  static constexpr auto fields() {
    return std::tuple{json::field("method_name", &Incoming::method_name),
                      json::field("payload", &Incoming::payload)};
  }
  // A payload member api_key shows as ***; in the key's message every text but the names read,
  // and every number, does too.
  static json::Hidden hidden(const Incoming& message) {
    if (!message.holds_key()) return {.member = "api_key"};
    return {.member = "api_key", .secrets = true, .shown = key_message_names};
  }
};

struct APIKeyPayload {
  std::string api_key;
  static constexpr std::string_view type_name = "APIKeyPayload";
  static constexpr auto fields() {
    return std::tuple{json::secret_field("api_key", &APIKeyPayload::api_key)};
  }
};

struct PathPayload {
  std::string path;
  static constexpr std::string_view type_name = "PathPayload";
  static constexpr auto fields() { return std::tuple{json::field("path", &PathPayload::path)}; }
};

struct DeletePayload {
  std::string sid;
  static constexpr std::string_view type_name = "DeletePayload";
  static constexpr auto fields() { return std::tuple{json::field("sid", &DeletePayload::sid)}; }
};

struct SavePayload {
  std::string sid;
  std::string name;
  static constexpr std::string_view type_name = "SavePayload";
  static constexpr auto fields() {
    return std::tuple{json::field("sid", &SavePayload::sid),
                      json::field("name", &SavePayload::name)};
  }
};

struct ManualPayload {
  std::string sid;
  static constexpr std::string_view type_name = "ManualPayload";
  static constexpr auto fields() { return std::tuple{json::field("sid", &ManualPayload::sid)}; }
};

struct EmailPayload {
  std::string email;
  static constexpr std::string_view type_name = "EmailPayload";
  static constexpr auto fields() { return std::tuple{json::field("email", &EmailPayload::email)}; }
};

}  // namespace tallisk
