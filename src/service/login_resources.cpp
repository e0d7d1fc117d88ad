/*
 * Answers two questions for the login page: which region label to show, and whether the running
 * build is current. The region comes from the country reply, with the base address as the fallback
 * when the call fails or names no country. The version check reads the reply message as a plain
 * number and treats a failed call as current.
 */
#include "service/login_resources.hpp"

#include "platform/log/log.hpp"
#include "service/calls.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>

namespace tallisk::service {
namespace {

// The minimum version that makes the login page ask for a download.
constexpr std::uint64_t newer_version = 4;

// Upper-cases only ASCII a to z, leaving every other byte, UTF-8 bytes included, as it is.
std::string upper_ascii(std::string text) {
  std::ranges::transform(text, text.begin(),
                         [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
  return text;
}

}  // namespace

std::string region_label_for(const Result<IdentifyCountryResp, http::Error>& reply,
                             std::string_view base_url) {
  if (reply && reply->code == 0 && reply->country) return upper_ascii(*reply->country);
  // Any base address containing "us." anywhere yields US; every other one yields GLOBAL.
  return base_url.find("us.") != std::string_view::npos ? "US" : "GLOBAL";
}

std::uint64_t version_number(const std::optional<std::string>& message) {
  if (!message) return 0;
  std::string_view digits = *message;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  // Accepts an optional leading plus followed only by digits: "+4" gives 4, while "4.1", "", "-4"
  // or no message give 0.
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // `from_chars` reports out of range for digit strings beyond the 64-bit maximum, and those give
  // 0 as well.
  if (error != std::errc() || end != digits.data() + digits.size()) return 0;
  return number;
}

asio::awaitable<std::string> region_label(Addresses addresses) {
  const Result<IdentifyCountryResp, http::Error> reply = co_await fetch_country(addresses);
  co_return region_label_for(reply, addresses.base_url());
}

asio::awaitable<bool> up_to_date(Addresses addresses) {
  const CallResult<BaseResp> reply = co_await fetch_version(std::move(addresses));
  if (!reply) {
    log::err("fetch_version error: {}", reply.error().debug_text());
    // A failed check counts as up to date, so the page asks for no download; a message of "4" or
    // more does ask.
    co_return true;
  }
  // The reply's code is not looked at: the message alone carries the version.
  co_return version_number(reply->message) < newer_version;
}

}  // namespace tallisk::service
