#include "platform/fs/desktop.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace tallisk::fs {
namespace {

TEST(DesktopUri, AddressesPassAndPathsBecomeFileAddresses) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://example.com/a?b=c", "https://example.com/a?b=c"},
      {"mailto:a@example.com", "mailto:a@example.com"},
      {"file:///tmp/x.pdf", "file:///tmp/x.pdf"},
      {"/tmp/a b/x#1.pdf", "file:///tmp/a%20b/x%231.pdf"},
      // A colon after a single letter or after a slash is no scheme.
      {"/tmp/c:/x.txt", "file:///tmp/c:/x.txt"},
  };
  for (const auto& [given, uri] : cases) EXPECT_EQ(desktop_uri(given), uri) << given;
  const std::string relative = desktop_uri("docs/essay.docx");
  EXPECT_EQ(relative, "file://" + (std::filesystem::current_path() / "docs/essay.docx").string());
}

}  // namespace
}  // namespace tallisk::fs
