#include "service/news_resource.hpp"

#include "platform/log/log.hpp"
#include "service/calls.hpp"

#include <utility>

namespace tallisk::service {

asio::awaitable<void> news_resource(std::string api_key, ui::Signal<std::vector<NewsItem>> news_list) {
  CallResult<NewsResp> reply = co_await fetch_news(std::move(api_key));
  if (!reply) {
    log::err("fetch_news error: {}", reply.error().debug_text());
    co_return;
  }
  if (reply->code != 0) {
    log::out("Failed to fetch news: code={}", reply->code);
    co_return;
  }
  log::out("News fetched");
  news_list.set(std::move(reply->result));
}

}  // namespace tallisk::service
