#include "service/news_resource.hpp"

#include "platform/log/log.hpp"
#include "service/calls.hpp"

#include <utility>

namespace tallisk::service {

asio::awaitable<std::optional<std::vector<NewsItem>>> news_resource(std::string api_key) {
  CallResult<NewsResp> reply = co_await fetch_news(std::move(api_key));
  if (!reply) {
    log::err("fetch_news error: {}", reply.error().debug_text());
    co_return std::nullopt;
  }
  if (reply->code != 0) {
    log::out("Failed to fetch news: code={}", reply->code);
    co_return std::nullopt;
  }
  log::out("News fetched");
  co_return std::move(reply->result);
}

}  // namespace tallisk::service
