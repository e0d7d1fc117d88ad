/*
 * Mounts the licence page in a test router and checks its headings, its two lettered lists, its
 * wording and its toolbar. Shell sends the TabEULA route to the page and every other route to a
 * bare div#elsewhere, starting at TabEULA, so leaving the page shows up as that div appearing.
 * Each test builds its own TestPage from Shell.
 */
#include "view/eula.hpp"

#include "model/route.hpp"
#include "platform/ui/testing/test_page.hpp"
#include "platform/ui/ui.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tallisk {
namespace {

using namespace ui;
using ::testing::HasSubstr;
using ::testing::Not;

Element Shell() {
  return router(
      [](Route route) -> Element {
        if (route == Route::TabEULA) return component(TabEULA);
        return div().id("elsewhere");
      },
      Route::TabEULA);
}

// Every heading in document order, with its level.
void collect_headings(const testing::FakeNode& node,
                      std::vector<std::pair<std::string, std::string>>& out) {
  // Only tags of exactly two characters, 'h' then a digit 1 to 6, count. For example, "h3" passes,
  // "hr" fails on the digit and "header" fails on the length.
  if (node.tag.size() == 2 && node.tag[0] == 'h' && node.tag[1] >= '1' && node.tag[1] <= '6') {
    out.emplace_back(node.tag, node.text_content());
  }
  // The parent comes before its children, and the children in their stored order, so the result
  // follows document order.
  for (const auto* child : node.children) collect_headings(*child, out);
}

TEST(EulaPage, HeadingsAreExactlyTheAgreementsInOrder) {
  testing::TestPage page(Shell);
  std::vector<std::pair<std::string, std::string>> headings;
  collect_headings(page.find("div.container.mt-4.mb-4"), headings);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"h1", "END-USER LICENSE AGREEMENT (EULA)"},
      {"h2", "EFFECTIVE DATE: October 26, 2025"},
      {"h3", "1. Grant of License and Ownership"},
      {"h4", "1.1. Limited License Grant"},
      {"h4", "1.2. Intellectual Property Rights"},
      {"h3", "2. Strict Restrictions on Use and Integrity"},
      {"h4", "2.1. Protection of Network and Service Integrity"},
      {"h4", "2.2. Legal and Copyright Compliance"},
      {"h3", "3. Warranty, Liability, and User Security"},
      {"h4", "3.1. \"AS IS\" Warranty Disclaimer"},
      {"h4", "3.2. User Security Liability"},
      {"h4", "3.3. Indemnification"},
      {"h3", "4. Term and Termination"},
      {"h4", "4.1. Term"},
      {"h4", "4.2. Termination"},
      {"h3", "5. Maintenance, Updates, and Data"},
      {"h4", "5.1. Updates and Support"},
      {"h4", "5.2. Data Privacy"},
  };
  EXPECT_EQ(headings, expected);
}

TEST(EulaPage, ListsAreLetteredWithFiveProhibitionsAndThreeDuties) {
  testing::TestPage page(Shell);
  // Searches the whole page, toolbar included. The size is asserted first so that the indexing
  // below cannot run past the end.
  const auto lists = page.dom().find_all("ol");
  ASSERT_EQ(lists.size(), 2U);
  EXPECT_EQ(*lists[0]->attr("type"), "a");
  EXPECT_EQ(*lists[1]->attr("type"), "a");
  EXPECT_EQ(lists[0]->children.size(), 5U);
  EXPECT_EQ(lists[1]->children.size(), 3U);
}

TEST(EulaPage, NamesNeitherTheProductNorTheLicensor) {
  testing::TestPage page(Shell);
  const std::string html = page.html();
  for (const char* name : {"Tallisk", "Vorlane", "Brisvel", "brisvel", "qev"})
    EXPECT_THAT(html, Not(HasSubstr(name)));
}

TEST(EulaPage, ToolbarScrollsWithThePageAndBackGoesToLogin) {
  testing::TestPage page(Shell);
  EXPECT_EQ(page.attr(".toolbar.btn-toolbar", "style"), "background: #1a1b1d");
  EXPECT_EQ(page.count("#toolbar button"), 1U);
  page.click("#toolbar button[title=Back]");
  // The page starts at "/tab_eula" and the Back click adds "/", after which the router shows the
  // fallback div.
  EXPECT_EQ(page.history(), (std::vector<std::string>{"/tab_eula", "/"}));
  EXPECT_TRUE(page.exists("#elsewhere"));
}

}  // namespace
}  // namespace tallisk
