/*
 * Checks that the service serves the page head's font stylesheets and their fonts from the npm
 * packages. Each stylesheet is fetched, and the url() references in it are pulled out with a regex
 * and resolved against the stylesheet's path as a browser does. Each font is then fetched, and its
 * type and cross-origin header are checked. The other two tests check that an unknown family or
 * weight is refused and that a missing package folder stops construction.
 */
#include "tests/standin/web_fonts.hpp"

#include "tests/standin/standin.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace tallisk::standin {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The path that a url() in the stylesheet at `base` names: "./" and "../" resolved as a browser
// does.
std::string resolve(const std::string& base, const std::string& relative) {
  // Dropping the last segment turns "/css" into "", so "./files/x" resolves to "/files/x". A
  // stylesheet under ".../css/" keeps ".../css", and "../webfonts/x" then resolves to
  // ".../webfonts/x".
  std::string path = base.substr(0, base.rfind('/'));
  std::string rest = relative;
  while (true) {
    if (rest.starts_with("./")) {
      rest.erase(0, 2);
    } else if (rest.starts_with("../")) {
      rest.erase(0, 3);
      // Each "../" removes one trailing segment of the directory path.
      path.erase(path.rfind('/'));
    } else {
      return path + "/" + rest;
    }
  }
}

std::vector<std::string> font_urls(const std::string& stylesheet) {
  // Captures what lies inside url(...), without any single or double quotes around it.
  static const std::regex url(R"re(url\(["']?([^"')]+)["']?\))re");
  std::vector<std::string> urls;
  for (std::sregex_iterator it(stylesheet.begin(), stylesheet.end(), url), end; it != end; ++it)
    urls.push_back((*it)[1]);
  return urls;
}

std::string content_type_of_font(const std::string& url) {
  // The extension after the last dot names the expected type; for example, "x.woff2" gives
  // "font/woff2".
  const std::string extension = url.substr(url.rfind('.') + 1);
  return "font/" + extension;
}

// The stylesheets at the paths the page head links to, and every font they name, as a page from
// another origin loads them.
TEST(StandinWebFonts, ServesThePageHeadsStylesheetsAndEveryFontTheyName) {
  struct Case {
    std::string path;
    std::string must_name;
  };
  const std::vector<Case> cases = {
      {"/css?family=Montserrat:400,700,200", "montserrat-latin-200-normal.woff2"},
      {"/ajax/libs/font-awesome/6.4.0/css/all.min.css", "fa-solid-900.woff2"},
  };
  StandinService service({.web_libraries = repository_web_libraries()});
  httplib::Client client(service.origin());
  // Keep-alive reuses one connection for each stylesheet and all of its fonts.
  client.set_keep_alive(true);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto stylesheet = client.Get(c.path);
    ASSERT_TRUE(stylesheet) << httplib::to_string(stylesheet.error());
    ASSERT_EQ(stylesheet->status, 200);
    EXPECT_THAT(stylesheet->get_header_value("Content-Type"), StartsWith("text/css"));
    EXPECT_EQ(stylesheet->get_header_value("Access-Control-Allow-Origin"), "*");
    EXPECT_THAT(stylesheet->body, HasSubstr(c.must_name));

    const std::vector<std::string> urls = font_urls(stylesheet->body);
    ASSERT_FALSE(urls.empty());
    for (const std::string& url : urls) {
      // The query is cut off before resolving, so "/css?family=..." resolves relative to "/css".
      const std::string path = resolve(c.path.substr(0, c.path.find('?')), url);
      SCOPED_TRACE(path);
      const auto font = client.Get(path);
      ASSERT_TRUE(font) << httplib::to_string(font.error());
      ASSERT_EQ(font->status, 200);
      EXPECT_EQ(font->get_header_value("Content-Type"), content_type_of_font(url));
      EXPECT_EQ(font->get_header_value("Access-Control-Allow-Origin"), "*");
      EXPECT_FALSE(font->body.empty());
    }
  }
  // A second fetch confirms that the 700 stylesheet is joined in too, not only the 200 that the
  // case names.
  EXPECT_THAT(client.Get(cases[0].path)->body, HasSubstr("font-weight: 700"));
  EXPECT_TRUE(service.requests().empty()) << "font loads are not the service's requests";
}

TEST(StandinWebFonts, RefusesAnotherFamilyOrAWeightThePackageLacks) {
  StandinService service({.web_libraries = repository_web_libraries()});
  httplib::Client client(service.origin());
  for (const char* family :
       {"Roboto:400", "Montserrat:400,450", "Montserrat:../400", "Montserrat:"}) {
    SCOPED_TRACE(family);
    const auto answer = client.Get("/css", {{"family", family}}, httplib::Headers{});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400);
  }
  // A family without a colon falls back to weight 400.
  const auto plain = client.Get("/css", {{"family", "Montserrat"}}, httplib::Headers{});
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 200);
  EXPECT_THAT(plain->body, HasSubstr("font-weight: 400"));
}

TEST(StandinWebFonts, AMissingPackageStopsTheStart) {
  // The missing package folder makes construction throw std::runtime_error.
  EXPECT_THROW(StandinService({.web_libraries = "/nonexistent/node_modules"}), std::runtime_error);
}

}  // namespace
}  // namespace tallisk::standin
