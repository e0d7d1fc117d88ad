#include "platform/http/redirect.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace tallisk::http {
namespace {

using ::testing::HasSubstr;

struct RedirectCase {
  std::string name;
  friend void PrintTo(const RedirectCase& item, std::ostream* out) { *out << item.name; }
  std::string method;
  std::string url;
  long status;
  std::string location;
  // Where it leads and whether it becomes a GET; nothing when not followed.
  std::optional<Redirect> next;
  // Set when it is refused: part of the reason.
  std::string refused{};
};

class RedirectOf : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(RedirectOf, LeadsWhereTheLocationSaysWithTheMethodItsStatusAsks) {
  const RedirectCase& item = GetParam();
  Response response{.status = item.status};
  if (!item.location.empty()) response.headers.emplace_back("location", item.location);

  Result<std::optional<Redirect>, std::string> redirect =
      redirect_of(item.method, item.url, response);

  if (!item.refused.empty()) {
    ASSERT_FALSE(redirect);
    EXPECT_THAT(redirect.error(), HasSubstr(item.refused));
    return;
  }
  ASSERT_TRUE(redirect) << redirect.error();
  ASSERT_EQ(redirect->has_value(), item.next.has_value());
  if (item.next) {
    EXPECT_EQ((*redirect)->url, item.next->url);
    EXPECT_EQ((*redirect)->becomes_get, item.next->becomes_get);
  }
}

const std::string from = "http://127.0.0.1:8088/api/exist";

Redirect to(std::string url, bool becomes_get) {
  return {.url = std::move(url), .becomes_get = becomes_get};
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, RedirectOf,
    ::testing::Values(
        RedirectCase{"MovedPostBecomesGet", "POST", from, 301, "/api/moved",
                     to("http://127.0.0.1:8088/api/moved", true)},
        RedirectCase{"FoundPostBecomesGet", "POST", from, 302, "/x",
                     to("http://127.0.0.1:8088/x", true)},
        RedirectCase{"FoundKeepsAnotherMethod", "PUT", from, 302, "/x",
                     to("http://127.0.0.1:8088/x", false)},
        RedirectCase{"SeeOtherMakesAnyMethodGet", "DELETE", from, 303, "/x",
                     to("http://127.0.0.1:8088/x", true)},
        RedirectCase{"SeeOtherKeepsHead", "HEAD", from, 303, "/x",
                     to("http://127.0.0.1:8088/x", false)},
        RedirectCase{"TemporaryKeepsThePost", "POST", from, 307, "http://127.0.0.2:9/y",
                     to("http://127.0.0.2:9/y", false)},
        RedirectCase{"PermanentKeepsThePost", "POST", from, 308, "https://127.0.0.2/y",
                     to("https://127.0.0.2/y", false)},
        RedirectCase{"RelativeToThePath", "GET", from, 302, "../feedback/A?x=1",
                     to("http://127.0.0.1:8088/feedback/A?x=1", false)},
        RedirectCase{"BlanksEncoded", "GET", from, 302, "/a b",
                     to("http://127.0.0.1:8088/a%20b", false)},
        RedirectCase{"HttpsToHttpsElsewhere", "GET", "https://a.example/x", 302,
                     "https://b.example/y", to("https://b.example/y", false)},
        RedirectCase{"NoLocationIsTheAnswer", "GET", from, 302, "", std::nullopt},
        RedirectCase{"NotModifiedIsTheAnswer", "GET", from, 304, "/x", std::nullopt},
        RedirectCase{"MultipleChoicesIsTheAnswer", "GET", from, 300, "/x", std::nullopt},
        RedirectCase{"OkWithLocationIsTheAnswer", "POST", from, 201, "/x", std::nullopt},
        RedirectCase{"HttpsDownToHttpRefused", "GET", "https://a.example/x", 301,
                     "http://a.example/x", std::nullopt,
                     "redirect from https to http refused: http://a.example/x"},
        RedirectCase{"RelativeKeepsHttps", "POST", "https://a.example/x", 307, "//b.example/y",
                     to("https://b.example/y", false)},
        RedirectCase{"OtherSchemeRefused", "GET", from, 302, "ftp://127.0.0.1/file", std::nullopt,
                     "URL scheme is not http or https"}),
    [](const ::testing::TestParamInfo<RedirectCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tallisk::http
