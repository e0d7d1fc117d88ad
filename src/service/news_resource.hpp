// The main menu's news, fetched once each time the menu is built.
#pragma once

#include "model/service_records.hpp"
#include "service/addresses.hpp"

#include <asio/awaitable.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tallisk::service {

// Code 0: "News fetched" and the reply's items, in the service's order. Any other code ("Failed
// to fetch news: code={}") or a failed call ("fetch_news error: {:?}" on standard error): none,
// and the menu keeps the list it has.
asio::awaitable<std::optional<std::vector<NewsItem>>> news_resource(Addresses addresses,
                                                                    std::string api_key);

}  // namespace tallisk::service
