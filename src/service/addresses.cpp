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

struct Bases {
  explicit Bases(BasePair pair) {
    url.text = std::move(pair.url);
    api.text = std::move(pair.api);
  }
  LockedText url;
  LockedText api;
};

Bases& bases() {
  static Bases instance(make_pair(false));
  return instance;
}

bool is_us(const IdentifyCountryResp& reply) {
  if (reply.code != 0 || !reply.country || reply.country->size() != 2) return false;
  const std::string& c = *reply.country;
  return (c[0] == 'u' || c[0] == 'U') && (c[1] == 's' || c[1] == 'S');
}

}  // namespace

std::string get_base_url() { return bases().url.get(); }

std::string get_base_api() { return bases().api.get(); }

void set_base_urls(std::string base_url, std::string base_api) {
  bases().url.set(std::move(base_url));
  bases().api.set(std::move(base_api));
}

void print_region(std::string_view stage) {
  log::out("[region] {} BASE_URL={} BASE_API={}", stage, get_base_url(), get_base_api());
}

asio::awaitable<Result<IdentifyCountryResp, http::Error>> fetch_country() {
  const std::string url = get_base_api() + "/identify";
  http::Client client;
  http::Request request{.method = "GET", .url = url};
  Result<http::Response, http::Error> sent = co_await client.send(std::move(request));
  if (!sent) co_return fail(sent.error());
  co_return decode_reply<IdentifyCountryResp>(*sent, url);
}

asio::awaitable<void> detect_region() {
  print_region("before-detect");
  std::optional<Result<IdentifyCountryResp, http::Error>> answer =
      co_await async::with_timeout(fetch_country(), region_check_limit);
  // A body that is no country reply still counts as an answer: only a failed exchange (or the
  // time limit) keeps the current pair.
  if (!answer || (!*answer && answer->error().kind != http::ErrorKind::decode)) {
    print_region("after-detect-error");
    co_return;
  }
  const bool us = *answer && is_us(answer->value());
  BasePair pair = make_pair(us);
  set_base_urls(std::move(pair.url), std::move(pair.api));
  print_region(us ? "after-detect-us" : "after-detect-default");
}

std::string fill_base_url(std::string_view script) {
  const std::string address = text::escape_script_string(get_base_api(), text::Quote::single_quote);
  return text::replace_all(script, "__BASE_URL__", address);
}

}  // namespace tallisk::service
