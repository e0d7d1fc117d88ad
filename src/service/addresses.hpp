// The service's two base addresses (web pages and programming interface), chosen once at
// start-up between the default region and the US one.
#pragma once

#include "model/service_records.hpp"
#include "platform/http/error.hpp"
#include "platform/result.hpp"

#include <asio/awaitable.hpp>

#include <string>
#include <string_view>

namespace tallisk::service {

// Any thread. Copies of the current addresses; the API one is always the web one + "/api".
std::string get_base_url();
std::string get_base_api();

// Any thread. Replaces the web address, then the API one; only detect_region calls it (and tests
// that point the client at a stand-in).
void set_base_urls(std::string base_url, std::string base_api);

// Any thread. "[region] {stage} BASE_URL=... BASE_API=..." on standard output.
void print_region(std::string_view stage);

// Asks the service for the caller's country, on a client of its own; the status is not looked at.
asio::awaitable<Result<IdentifyCountryResp, http::Error>> fetch_country();

// Start-up runs this once on async::block_on, before the window exists: picks the US pair for a
// country of "us", the default pair otherwise, and keeps the current pair when the check fails or
// takes longer than 10 s. Never fails.
asio::awaitable<void> detect_region();

// The page script with every "__BASE_URL__" replaced by the API address, escaped for a
// single-quoted script string.
std::string fill_base_url(std::string_view script);

}  // namespace tallisk::service
