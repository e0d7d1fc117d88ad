// The service's two base addresses (web pages and programming interface). The program's pair
// (BASE_URL, BASE_API) is chosen once at start-up between the default region and the US one;
// the root view provides it as context and pages pass it down to the calls.
#pragma once

#include "model/service_records.hpp"
#include "platform/http/error.hpp"
#include "platform/result.hpp"

#include <asio/awaitable.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace tallisk::service {

// A pair of base addresses, as context: a handle, so copies share the pair. Any thread.
class Addresses {
 public:
  Addresses(std::string base_url, std::string base_api);
  std::string base_url() const;
  std::string base_api() const;
  void replace(std::string base_url, std::string base_api) const;

 private:
  struct Pair;
  std::shared_ptr<Pair> pair_;
};

// The program's own pair: the default region's until detect_region has chosen.
Addresses deployment_addresses();

// Asks the service for the caller's country, on a client of its own; the status is not looked at.
asio::awaitable<Result<IdentifyCountryResp, http::Error>> fetch_country(Addresses addresses);

// Start-up runs this once on async::block_on, before the window exists: picks the US pair for a
// country of "us", the default pair otherwise, and keeps the pair it has when the check fails or
// takes longer than 10 s. It writes the chosen pair into `addresses`, with a line
// "[region] {stage} BASE_URL=... BASE_API=..." before and after. Never fails.
asio::awaitable<void> detect_region(Addresses addresses);

// The page script with every "__BASE_URL__" replaced by the API address, escaped for a
// single-quoted script string.
std::string fill_base_url(std::string_view script, const Addresses& addresses);

}  // namespace tallisk::service
