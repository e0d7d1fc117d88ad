// What the login page fetches as it appears: the service region for its badge and whether a
// newer program version exists.
#pragma once

#include "model/service_records.hpp"
#include "platform/http/error.hpp"
#include "platform/result.hpp"
#include "service/addresses.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallisk::service {

// UI thread. Asks the service for the caller's country: the badge's label. Prints nothing; a
// failure gives the label of the pair's base address.
asio::awaitable<std::string> region_label(Addresses addresses);

// UI thread. False when the service's latest version is 4 or more; a failed call prints
// "fetch_version error: {:?}" and counts as up to date.
asio::awaitable<bool> up_to_date(Addresses addresses);

// The country upper-cased from a good reply (code 0 with a country); otherwise "US" when the
// base address contains "us.", else "GLOBAL".
std::string region_label_for(const Result<IdentifyCountryResp, http::Error>& reply,
                             std::string_view base_url);

// The version number in a reply's message: an optional "+" then decimal digits only, within
// 64 bits. Anything else, a missing message too, is 0.
std::uint64_t version_number(const std::optional<std::string>& message);

}  // namespace tallisk::service
