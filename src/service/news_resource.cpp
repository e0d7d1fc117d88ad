/*
 * Fetches the news with fetch_news and passes the reply to listed together with the three log
 * texts for a good reply, a refused code and a failed call.
 */
#include "service/news_resource.hpp"

#include "service/calls.hpp"
#include "service/list_reply.hpp"

#include <utility>

namespace tallisk::service {

asio::awaitable<std::optional<std::vector<NewsItem>>> news_resource(Addresses addresses,
                                                                    std::string api_key) {
  co_return listed(co_await fetch_news(std::move(addresses), std::move(api_key)),
                   {.fetched = "News fetched",
                    .refused = "Failed to fetch news: code=",
                    .failed = "fetch_news error: "});
}

}  // namespace tallisk::service
