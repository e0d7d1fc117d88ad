// One message from page script, read once by the dispatcher's reader: that reading decides both
// what the dispatcher runs and what the log lines may show of it.
#pragma once

#include "model/bridge_records.hpp"
#include "platform/json/read_error.hpp"
#include "platform/result.hpp"

#include <string>

namespace tallisk::bridge {

struct PageMessage {
  std::string text;  // as the page sent it
  Result<Incoming, json::JsonReadError> incoming;
};

// Reads the text as an Incoming by the record rules, with the depth budget also over the
// members it skips: a page message deeper than 127 levels anywhere is not read. The error shows
// no text or number it found: the text may be the key's message in a form the reader refuses.
PageMessage read_page_message(std::string text);

// The text as the log shows it, every other byte as it came (control characters included: the
// line escapes them):
// - the key's message: every string, member names included, as "***", but for the names its
//   records read ("method_name", "payload", "api_key") and the method name itself; every number
//   as ***;
// - another message: the string value of every "api_key" member, at any depth, as "***";
// - a text the reader refuses: every string as "***", and every run of other bytes between white
//   space and punctuation as *** but for true, false and null; a string that never ends hides
//   all after it.
std::string shown_text(const PageMessage& message);

}  // namespace tallisk::bridge
