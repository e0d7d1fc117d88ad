// The JSON readers on outside text: project and settings files, page messages, service replies.
// Besides memory faults it checks what their callers rely on: a record read is written back to
// text that reads as the same record, the text and the parsed-value readers agree, and errors
// point into the input.
#include "check.hpp"

#include "model/bridge_records.hpp"
#include "model/records.hpp"
#include "model/service_records.hpp"
#include "platform/json/read.hpp"
#include "platform/json/write.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallisk {
namespace {

using fuzz::check;

// An error read from text stands on a line of the input, no further than the end of that line.
void check_position(std::string_view text, const json::JsonReadError& error) {
  check(!error.message.empty(), "an error without a message");
  check(!error.display().empty(), "an error that displays as nothing");
  check(error.line >= 1, "an error read from text without a line");
  std::size_t line_start = 0;
  for (std::size_t line = 1; line < error.line; ++line) {
    const std::size_t newline = text.find('\n', line_start);
    check(newline != std::string_view::npos, "an error line past the last line of the input");
    line_start = newline + 1;
  }
  const std::size_t line_end = std::min(text.find('\n', line_start), text.size());
  check(error.column <= line_end - line_start, "an error column past the end of its line");
}

template <class R>
bool same(const R& a, const R& b) {
  return a == b;
}
bool same(const Incoming& a, const Incoming& b) {
  return a.method_name == b.method_name && a.payload == b.payload;
}

template <json::Record R>
void check_written(const std::string& written, const R& read) {
  auto again = json::from_json<R>(written);
  check(again.has_value(), "a written record does not read again");
  check(same(*again, read), "a written record reads as a different one");
}

// `value` is the text as a general value, when it is one.
template <json::Record R>
void check_record(std::string_view text, const std::optional<nlohmann::json>& value) {
  std::optional<R> from_value;
  if (value) {
    if (auto record = json::from_value<R>(*value)) {
      from_value = std::move(*record);
      // The value has lost repeated keys, which the text reader may refuse or fail on; written
      // out again it has none, and both readers must then agree.
      auto canonical = json::from_json<R>(*json::to_pretty_json(*value));
      check(canonical && same(*canonical, *from_value),
            "the text reader disagrees on a record the value reader takes");
    } else {
      check(record.error().line == 0 && record.error().column == 0,
            "an error read from a value has a position");
      check(!record.error().display().empty(), "an error that displays as nothing");
    }
  }

  auto read = json::from_json<R>(text);
  if (!read) {
    check_position(text, read.error());
    return;
  }
  check(!value || (from_value && same(*from_value, *read)),
        "the value reader disagrees with the text reader");
  check_written(*json::to_json(*read), *read);
  check_written(*json::to_compact_json(*read), *read);
}

// What the bridge does with a message's payload: errors from a parsed value carry no position.
void check_payload(const nlohmann::json& payload) {
  auto save = json::from_value<SavePayload>(payload);
  check(save || (save.error().line == 0 && save.error().column == 0),
        "an error read from a value has a position");
}

std::optional<nlohmann::json> check_value(std::string_view text) {
  auto value = json::parse_value(text);
  if (!value) {
    check_position(text, value.error());
    return std::nullopt;
  }
  auto again = json::parse_value(*json::to_pretty_json(*value));
  check(again.has_value(), "a written value does not read again");
  check(*again == *value, "a written value reads as a different one");
  return std::move(*value);
}

}  // namespace
}  // namespace tallisk

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tallisk;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto value = check_value(text);
  check_record<ProjectFile>(text, value);
  check_record<AppConfig>(text, value);
  check_record<ClassResp>(text, value);
  check_record<Incoming>(text, value);
  if (auto message = json::from_json<Incoming>(text)) check_payload(message->payload);
  return 0;
}
