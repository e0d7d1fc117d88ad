/*
 * Runs both address checks over one table; each case gives an address, whether it is of our
 * origin, and whether it goes to the browser.
 */
#include "platform/window/page_origin.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace tallisk::window {
namespace {

struct AddressCase {
  std::string_view uri;
  bool own;
  bool browser;
};

TEST(PageOrigin, TellsOurPagesFromOutsideAddresses) {
  const AddressCase cases[] = {
      {"tallisk://app/", true, false},
      {"tallisk://app", true, false},
      {"tallisk://app/assets/logo-0123456789abcdef.png", true, false},
      {"tallisk://app?x=1", true, false},
      {"tallisk://app#top", true, false},
      // Look-alikes of our origin are other origins.
      {"tallisk://app.example.com/", false, false},
      {"tallisk://app:8080/", false, false},
      {"tallisk://apple/", false, false},
      {"tallisk://other/", false, false},
      {"https://tallisk://app/", false, true},
      {"https://example.com/contact", false, true},
      {"HTTP://example.com/", false, true},
      {"mailto:someone@example.com", false, true},
      // Never handed to a launcher: they could open local files or other programs.
      {"file:///etc/passwd", false, false},
      {"javascript:alert(1)", false, false},
      {"about:blank", false, false},
      {"data:text/html,hi", false, false},
      {"smb://host/share", false, false},
      {"", false, false},
  };
  // Each address goes through both functions and is printed on a mismatch.
  for (const AddressCase& c : cases) {
    EXPECT_EQ(is_own_origin(c.uri), c.own) << c.uri;
    EXPECT_EQ(opens_in_browser(c.uri), c.browser) << c.uri;
  }
}

}  // namespace
}  // namespace tallisk::window
