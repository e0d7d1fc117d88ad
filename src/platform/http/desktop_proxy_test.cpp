#include "platform/http/desktop_proxy.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallisk::http {
namespace {

struct Case {
  std::string name;
  std::vector<std::string_view> answers;
  std::optional<std::string> proxy;
};

TEST(CurlProxyFrom, MapsTheResolversAnswersToLibcurlsForm) {
  const Case cases[] = {
      {"http", {"http://proxy.example:3128"}, "http://proxy.example:3128"},
      {"https", {"https://proxy.example:443"}, "https://proxy.example:443"},
      {"credentials kept",
       {"http://user:secret@proxy.example:8080"},
       "http://user:secret@proxy.example:8080"},
      // GIO's version-less socks tries version 5 first, which resolves names at the proxy.
      {"socks", {"socks://proxy.example:1080"}, "socks5h://proxy.example:1080"},
      {"socks5", {"socks5://proxy.example:1080"}, "socks5h://proxy.example:1080"},
      {"socks4a", {"socks4a://proxy.example:1080"}, "socks4a://proxy.example:1080"},
      {"socks4", {"socks4://10.0.0.1:1080"}, "socks4://10.0.0.1:1080"},
      {"direct", {"direct://"}, std::nullopt},
      {"no answer", {}, std::nullopt},
      {"direct first wins", {"direct://", "http://proxy.example:3128"}, std::nullopt},
      {"first usable wins",
       {"http://first.example:1", "http://second.example:2"},
       "http://first.example:1"},
      {"unusable gives way",
       {"ftp://proxy.example:21", "socks://proxy.example:1080"},
       "socks5h://proxy.example:1080"},
      {"nothing usable", {"ftp://proxy.example:21"}, std::nullopt},
  };
  for (const Case& item : cases) {
    EXPECT_EQ(curl_proxy_from(item.answers), item.proxy) << item.name;
  }
}

}  // namespace
}  // namespace tallisk::http
