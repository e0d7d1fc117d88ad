/*
 * Tests find_asset on a temporary tree: an assets folder holding files, a subfolder and a name
 * with a space, a file beside the folder, and symlinks leading inside and out. A table checks
 * found, missing and refused across escapes, dot segments, absolute paths, backslashes, an encoded
 * NUL and symlinks. Further tests check the canonical result, a missing folder, percent_decode and
 * mime_type.
 */
#include "platform/window/asset_lookup.hpp"
#include "platform/fs/testing/temp_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace tallisk::window {
namespace {

namespace fs = std::filesystem;

class AssetFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path();
    folder_ = root_ / "assets";
    fs::create_directories(folder_ / "fonts");
    write(folder_ / "logo-0123456789abcdef.png", "png");
    write(folder_ / "fonts" / "a.woff2", "font");
    write(folder_ / "with space.gif", "gif");
    write(root_ / "secret.txt", "secret");
    // out.txt and up lead out of the folder and must be refused once canonicalized; alias.png
    // stays inside and must be found.
    fs::create_symlink(root_ / "secret.txt", folder_ / "out.txt");
    fs::create_symlink(folder_ / "logo-0123456789abcdef.png", folder_ / "alias.png");
    fs::create_symlink(root_, folder_ / "up");
  }

  static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

  ::tallisk::fs::testing::TempFolder temp_{"tallisk-assets-"};
  fs::path root_;
  fs::path folder_;
};

struct LookupCase {
  const char* request;
  AssetLookupKind kind;
};

TEST_F(AssetFolder, ServesOnlyFilesInsideTheFolder) {
  // fonts is missing because a directory is not a regular file, while fonts/ is refused for its
  // empty last part before any filesystem call. %2E%2E%2Fsecret.txt decodes to ../secret.txt, so
  // the component check sees the dot segment.
  const LookupCase cases[] = {
      {"logo-0123456789abcdef.png", AssetLookupKind::found},
      {"fonts/a.woff2", AssetLookupKind::found},
      {"with%20space.gif", AssetLookupKind::found},
      {"alias.png", AssetLookupKind::found},
      {"nothing.png", AssetLookupKind::missing},
      {"fonts", AssetLookupKind::missing},
      {"fonts/", AssetLookupKind::refused},
      {"", AssetLookupKind::refused},
      {"../secret.txt", AssetLookupKind::refused},
      {"fonts/../../secret.txt", AssetLookupKind::refused},
      {"%2e%2e/secret.txt", AssetLookupKind::refused},
      {"%2E%2E%2Fsecret.txt", AssetLookupKind::refused},
      {"..%2fsecret.txt", AssetLookupKind::refused},
      {"./logo-0123456789abcdef.png", AssetLookupKind::refused},
      {"/etc/passwd", AssetLookupKind::refused},
      {"%2Fetc%2Fpasswd", AssetLookupKind::refused},
      {"..\\secret.txt", AssetLookupKind::refused},
      {"logo.png%00.txt", AssetLookupKind::refused},
      {"bad%zzescape", AssetLookupKind::refused},
      {"trailing%2", AssetLookupKind::refused},
      {"out.txt", AssetLookupKind::refused},
      {"up/secret.txt", AssetLookupKind::refused},
  };
  for (const LookupCase& c : cases) {
    EXPECT_EQ(find_asset(folder_, c.request).kind, c.kind) << c.request;
  }
}

TEST_F(AssetFolder, FoundFileIsTheCanonicalPathInsideTheFolder) {
  // The result is the link's target, not the link.
  const AssetLookup lookup = find_asset(folder_, "alias.png");
  ASSERT_EQ(lookup.kind, AssetLookupKind::found);
  EXPECT_EQ(lookup.file, fs::canonical(folder_ / "logo-0123456789abcdef.png"));
}

TEST(AssetLookup, MissingFolderServesNothing) {
  // canonical fails on the absent folder, which gives missing, not refused.
  EXPECT_EQ(find_asset("/nonexistent/tallisk/assets", "a.png").kind, AssetLookupKind::missing);
}

TEST(AssetLookup, PercentDecoding) {
  EXPECT_EQ(percent_decode("a%20b%2Fc"), "a b/c");
  // A trailing percent sign with no digits after it is malformed.
  EXPECT_EQ(percent_decode("100%"), std::nullopt);
  EXPECT_EQ(percent_decode("%4"), std::nullopt);
  EXPECT_EQ(percent_decode("%00"), std::nullopt);
  // Bytes above 127 decode as they are, so a UTF-8 sequence passes through.
  EXPECT_EQ(percent_decode("%e2%82%ac"), "\xe2\x82\xac");
}

TEST(AssetLookup, MimeTypesByExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"loading-0123456789abcdef.svg", "image/svg+xml"},
      {"logo.png", "image/png"},
      {"down.GIF", "image/gif"},
      {"style.css", "text/css"},
      {"page.js", "text/javascript"},
      {"fonts/fa-solid-900.woff2", "font/woff2"},
      {"a.woff", "font/woff"},
      {"icon.ico", "image/vnd.microsoft.icon"},
      {"README", "application/octet-stream"},
      {"dir.d/README", "application/octet-stream"},
      {"archive.tar.gz", "application/octet-stream"},
  };
  // Extensions are compared lowercased, so down.GIF matches gif.
  for (const auto& [name, type] : cases) EXPECT_EQ(mime_type(name), type) << name;
}

}  // namespace
}  // namespace tallisk::window
