// One message from page script, read once by the dispatcher's reader: that reading decides both
// what the dispatcher runs and what the log lines may show of it.
#pragma once

#include "model/bridge_records.hpp"
#include "platform/json/read_error.hpp"
#include "platform/result.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace tallisk::bridge {

// The method whose payload is the user's key.
inline constexpr std::string_view key_method = "save_api_key";

struct PageMessage {
  std::string text;  // as the page sent it
  Result<Incoming, json::JsonReadError> incoming;
};

// Reads the text as an Incoming by the record rules, with the depth budget also over the
// members it skips: a page message deeper than 127 levels anywhere is not read.
PageMessage read_page_message(std::string text);

// The text as the log shows it, every other byte as it came:
// - a message that holds the key: every string, member names included, as "***", but for the
//   names the records read ("method_name", "payload", "api_key") and the method name itself;
// - another message: the string value of every "api_key" member, at any depth, as "***";
// - a text the reader refuses: every string as "***", and a string that never ends hides all
//   after it.
std::string shown_text(const PageMessage& message);

// The payload as the log lines show it: for a message that holds the key, masked by the same
// rule as shown_text.
nlohmann::json shown_payload(const Incoming& message);

}  // namespace tallisk::bridge
