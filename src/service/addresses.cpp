#include "service/addresses.hpp"

#include "platform/async/with_timeout.hpp"
#include "platform/deployment/deployment.hpp"
#include "platform/http/client.hpp"
#include "platform/log/log.hpp"
#include "platform/text/escape.hpp"
#include "service/calls.hpp"

#include <chrono>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>

namespace tallisk::service {
namespace {

using namespace std::chrono_literals;

// Start-up must not hang on a service that does not answer.
constexpr auto region_check_limit = 10s;

struct BasePair {
  std::string url;
  std::string api;
};

// A host with a scheme is a whole origin (a stand-in on loopback); a bare host means HTTPS.
BasePair make_pair(bool us) {
  std::string origin = deployment::setting("TALLISK_SERVICE_HOST", TALLISK_DEFAULT_SERVICE_HOST);
  const auto scheme_end = origin.find("://");
  const std::size_t host_start = scheme_end == std::string::npos ? 0 : scheme_end + 3;
  if (us) origin.insert(host_start, "us.");
  if (scheme_end == std::string::npos) origin.insert(0, "https://");
  return {origin, origin + "/api"};
}

void print_pair(std::string_view stage, const Addresses& addresses) {
  log::out("[region] {} BASE_URL={} BASE_API={}", stage, addresses.base_url(),
           addresses.base_api());
}

bool is_us(const IdentifyCountryResp& reply) {
  if (reply.code != 0 || !reply.country || reply.country->size() != 2) return false;
  const std::string& c = *reply.country;
  return (c[0] == 'u' || c[0] == 'U') && (c[1] == 's' || c[1] == 'S');
}

// Each text has a lock of its own, held only while it is copied or replaced.
struct LockedText {
  mutable std::shared_mutex mutex;
  std::string text;

  std::string get() const {
    std::shared_lock lock(mutex);
    return text;
  }
  void set(std::string value) {
    std::unique_lock lock(mutex);
    text = std::move(value);
  }
};

}  // namespace

struct Addresses::Pair {
  LockedText url;
  LockedText api;
};

Addresses::Addresses(std::string base_url, std::string base_api) : pair_(std::make_shared<Pair>()) {
  replace(std::move(base_url), std::move(base_api));
}

std::string Addresses::base_url() const { return pair_->url.get(); }

std::string Addresses::base_api() const { return pair_->api.get(); }

void Addresses::replace(std::string base_url, std::string base_api) const {
  pair_->url.set(std::move(base_url));
  pair_->api.set(std::move(base_api));
}

Addresses deployment_addresses() {
  static const Addresses program = [] {
    BasePair pair = make_pair(false);
    return Addresses(std::move(pair.url), std::move(pair.api));
  }();
  return program;
}

asio::awaitable<Result<IdentifyCountryResp, http::Error>> fetch_country(Addresses addresses) {
  const std::string url = addresses.base_api() + "/identify";
  http::Client client;
  http::Request request{.method = "GET", .url = url};
  Result<http::Response, http::Error> sent = co_await client.send(std::move(request));
  if (!sent) co_return fail(sent.error());
  co_return decode_reply<IdentifyCountryResp>(*sent, url);
}

asio::awaitable<void> detect_region(Addresses addresses) {
  print_pair("before-detect", addresses);
  std::optional<Result<IdentifyCountryResp, http::Error>> answer =
      co_await async::with_timeout(fetch_country(addresses), region_check_limit);
  // A body that is no country reply still counts as an answer: only a failed exchange (or the
  // time limit) keeps the current pair.
  if (!answer || (!*answer && answer->error().kind != http::ErrorKind::decode)) {
    print_pair("after-detect-error", addresses);
    co_return;
  }
  const bool us = *answer && is_us(answer->value());
  BasePair pair = make_pair(us);
  addresses.replace(std::move(pair.url), std::move(pair.api));
  print_pair(us ? "after-detect-us" : "after-detect-default", addresses);
}

std::string fill_base_url(std::string_view script, const Addresses& addresses) {
  const std::string address =
      text::escape_script_string(addresses.base_api(), text::Quote::single_quote);
  return text::replace_all(script, "__BASE_URL__", address);
}

}  // namespace tallisk::service
