/*
 * Checks same_origin over a table of URL pairs, printing the pair when a case fails. The pairs
 * cover differing paths and queries, hosts, ports and schemes, host letter case, a written default
 * port, another scheme's default port, userinfo, and a text that does not parse.
 */
#include "platform/http/url.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tallisk::http {
namespace {

TEST(SameOrigin, NeedsTheSameSchemeHostAndPort) {
  struct Case {
    std::string a;
    std::string b;
    bool same;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8088/api/x", "http://127.0.0.1:8088/feedback/y?q=1", true},
      {"http://127.0.0.1:8088/", "http://127.0.0.2:8088/", false},
      {"http://127.0.0.1:8088/", "http://127.0.0.1:8089/", false},
      {"http://a.example/", "https://a.example/", false},
      {"https://A.Example/x", "https://a.example:443/y", true},
      {"http://a.example/", "http://a.example:80/", true},
      {"http://a.example/", "http://a.example:443/", false},
      {"http://a.example/", "http://user@a.example/", true},
      {"http://a.example/", "not a url", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_origin(c.a, c.b), c.same) << c.a << " and " << c.b;
  }
}

}  // namespace
}  // namespace tallisk::http
