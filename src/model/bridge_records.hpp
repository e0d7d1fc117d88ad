// The messages page script sends to the program, and the payloads of their methods.
#pragma once

#include "platform/json/record.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <tuple>

namespace tallisk {

// One bridge message; the payload is read as the method's own record.
struct Incoming {
  std::string method_name;
  nlohmann::json payload;

  static constexpr std::string_view type_name = "Incoming";
  static constexpr auto fields() {
    return std::tuple{json::field("method_name", &Incoming::method_name),
                      json::api_key_masked_field("payload", &Incoming::payload)};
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
