/*
 * Checks decode_icon against the compiled-in icon file. It covers the chosen image's size and
 * transparency, the file's directory read byte by byte, and a directory cut down to bitmaps.
 * Broken inputs must fail with some error text.
 */
#include "platform/window/icon.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tallisk::window {
namespace {

TEST(DecodeIcon, TheEmbeddedIconGivesItsLargestImage) {
  auto icon = decode_icon(embedded_icon_file());
  ASSERT_TRUE(icon) << icon.error();
  EXPECT_EQ(icon->width, 256);
  EXPECT_EQ(icon->height, 256);
  ASSERT_EQ(icon->rgba.size(), 256u * 256u * 4u);
  // The rounded corner is clear, the middle of the badge is opaque.
  EXPECT_EQ(icon->rgba[3], 0);
  // Pixel (row, column) starts at (row * width + column) * 4, so this is row 128, column 40; the +
  // 3 below picks its alpha byte.
  const std::size_t middle = (128u * 256u + 40u) * 4u;
  EXPECT_EQ(icon->rgba[middle + 3], 255);
}

// An icon file opens with a 6-byte header, then one 16-byte entry per image; byte 0 of an entry is
// its width and byte 6 its bits per pixel.
TEST(DecodeIcon, TheIconFileHoldsNineImages) {
  // ICONDIR: reserved 0, type 1 (icon), count.
  const std::string_view file = embedded_icon_file();
  ASSERT_GE(file.size(), 6u + 9u * 16u);
  EXPECT_EQ(static_cast<std::uint8_t>(file[2]), 1);
  EXPECT_EQ(static_cast<std::uint8_t>(file[4]), 9);
  const int sizes[] = {16, 24, 32, 48, 64, 72, 96, 128, 0};  // 0 stands for 256
  for (int i = 0; i < 9; ++i) {
    const std::size_t entry = 6 + 16 * static_cast<std::size_t>(i);
    EXPECT_EQ(static_cast<std::uint8_t>(file[entry]), sizes[i]) << i;
    EXPECT_EQ(static_cast<std::uint8_t>(file[entry + 6]), 32) << "bits per pixel of image " << i;
  }
}

TEST(DecodeIcon, ABitmapOnlyIconGivesItsLargestBitmap) {
  // The same file with its directory cut to the eight bitmaps (16 to 128).
  std::string bitmaps(embedded_icon_file());
  // Only the low byte of the image count changes; the ninth entry and its data stay in the file
  // but are no longer listed.
  bitmaps[4] = 8;
  auto icon = decode_icon(bitmaps);
  ASSERT_TRUE(icon) << icon.error();
  EXPECT_EQ(icon->width, 128);
  EXPECT_EQ(icon->height, 128);
  EXPECT_EQ(icon->rgba[3], 0);
  EXPECT_EQ(icon->rgba[(64u * 128u + 20u) * 4u + 3], 255);
}

TEST(DecodeIcon, BadFilesGiveTheDecodersText) {
  const std::string_view whole = embedded_icon_file();
  const std::string cases[] = {
      std::string(),
      std::string("not an image at all"),
      std::string(whole.substr(0, 200)),
      std::string(whole.substr(0, 40)),
      // The 256 image's offset pointing past the end.
      [&] {
        std::string moved(whole);
        // Byte 15 of the ninth entry is the top byte of its little-endian image offset, so the
        // offset lands far past the end of the file.
        moved[6 + 8 * 16 + 15] = 0x7f;
        return moved;
      }(),
  };
  for (const std::string& bytes : cases) {
    auto icon = decode_icon(bytes);
    ASSERT_FALSE(icon) << bytes.size();
    EXPECT_FALSE(icon.error().empty());
  }
}

}  // namespace
}  // namespace tallisk::window
