// The main menu's news: fetched once each time the menu is built, into the menu's own list.
#pragma once

#include "model/service_records.hpp"
#include "platform/ui/signal.hpp"

#include <asio/awaitable.hpp>

#include <string>
#include <vector>

namespace tallisk::service {

// Code 0: "News fetched" and the list becomes the reply's items, in the service's order. Any
// other code ("Failed to fetch news: code={}") or a failed call ("fetch_news error: {:?}" on
// standard error) leaves the list as it was. Writes nothing else.
asio::awaitable<void> news_resource(std::string api_key, ui::Signal<std::vector<NewsItem>> news_list);

}  // namespace tallisk::service
