/*
 * Turns an icon file into 8-bit RGBA pixels. An ICO file is first cut down to its largest image: a
 * PNG image is passed on by itself, and a bitmap one is wrapped in a new one-entry ICO. The bytes
 * then go through a GdkPixbuf loader and get an alpha channel. They must be 8-bit with four
 * channels, and are copied row by row into a packed buffer.
 */
#include "platform/window/icon.hpp"

#include "generated/window_icon.hpp"
#include "platform/window/detail/g_handles.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

namespace tallisk::window {
namespace {

// Reads width bytes starting at at, least significant first: bytes 01 02 give 0x0201. Callers must
// keep at + width within bytes.
std::uint32_t little_endian(std::string_view bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

constexpr std::size_t ICO_HEADER = 6;
constexpr std::size_t ICO_ENTRY = 16;

// GdkPixbuf's icon loader prefers bitmaps and skips PNG images, so the largest image is picked
// here: a PNG one is decoded as PNG, a bitmap as an icon file holding only that image. Files
// that are not icon files come back unchanged.
Result<std::string, std::string> largest_image(std::string_view file) {
  // A reserved field of 0 and a type of 1 mark an icon file; anything else goes to the loader
  // unchanged.
  if (file.size() < ICO_HEADER || little_endian(file, 0, 2) != 0 ||
      little_endian(file, 2, 2) != 1) {
    return std::string(file);
  }
  const std::uint32_t count = little_endian(file, 4, 2);
  // count entries of 16 bytes must fit after the 6-byte header: 3 entries need 54 bytes.
  if (count == 0 || file.size() < ICO_HEADER + ICO_ENTRY * count) {
    return fail(std::string("the icon file's directory is cut short"));
  }
  std::size_t best = 0;
  std::uint64_t best_score = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = ICO_HEADER + ICO_ENTRY * i;
    // A stored 0 means 256 pixels.
    const std::uint64_t width = file[entry] == 0 ? 256 : static_cast<std::uint8_t>(file[entry]);
    const std::uint64_t height =
        file[entry + 1] == 0 ? 256 : static_cast<std::uint8_t>(file[entry + 1]);
    // Area ranks first, with the bit count at entry offset 6 added below it: 32 by 32 at 32 bits
    // scores 1024 << 8 | 32 = 262176. Every entry scores at least 256, so the first always
    // replaces the zero start, and a later entry needs a strictly higher score.
    const std::uint64_t score = (width * height) << 8 | little_endian(file, entry + 6, 2);
    if (score > best_score) {
      best_score = score;
      best = entry;
    }
  }
  const std::uint32_t size = little_endian(file, best + 8, 4);
  const std::uint32_t offset = little_endian(file, best + 12, 4);
  // offset is checked not to exceed the size before size is compared with file.size() - offset,
  // which avoids an overflowing offset + size.
  if (size == 0 || offset > file.size() || size > file.size() - offset) {
    return fail(std::string("the icon file's largest image lies outside the file"));
  }
  const std::string_view image = file.substr(offset, size);
  if (image.starts_with("\x89PNG\r\n\x1a\n")) return std::string(image);
  std::string single(file.substr(0, ICO_HEADER));
  single[4] = 1;
  single[5] = 0;
  std::string entry(file.substr(best, ICO_ENTRY));
  // The image now starts right after the header and the single entry, at 6 + 16 = 22.
  const std::uint32_t new_offset = ICO_HEADER + ICO_ENTRY;
  for (int i = 0; i < 4; ++i)
    entry[12 + static_cast<std::size_t>(i)] = static_cast<char>(new_offset >> (8 * i));
  return single + entry + std::string(image);
}

}  // namespace

Result<Icon, std::string> decode_icon(std::string_view icon_file) {
  if (icon_file.empty()) return fail(std::string("the icon file is empty"));
  auto picked = largest_image(icon_file);
  if (!picked) return fail(picked.error());
  const std::string_view file_bytes = *picked;
  detail::GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  GError* raw_write_error = nullptr;
  const bool written =
      gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(file_bytes.data()),
                              file_bytes.size(), &raw_write_error) != FALSE;
  const detail::GErrorPtr write_error(raw_write_error);
  // Close even after a failed write: the loader complains when it is dropped unclosed.
  GError* raw_close_error = nullptr;
  const bool closed =
      gdk_pixbuf_loader_close(loader.get(), written ? &raw_close_error : nullptr) != FALSE;
  const detail::GErrorPtr close_error(raw_close_error);
  const GError* error = write_error ? write_error.get() : close_error.get();
  if (!written || !closed) {
    return fail(std::string(error != nullptr ? error->message : "the icon file cannot be decoded"));
  }
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (decoded == nullptr) return fail(std::string("the icon file holds no image"));
  // Owned by us: adds an alpha channel when the image has none, else a plain copy.
  detail::GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
  if (!pixbuf || gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8 ||
      gdk_pixbuf_get_n_channels(pixbuf.get()) != 4) {
    return fail(std::string("the icon's image is not 8-bit RGBA"));
  }
  Icon icon;
  icon.width = gdk_pixbuf_get_width(pixbuf.get());
  icon.height = gdk_pixbuf_get_height(pixbuf.get());
  // Rows may be padded to stride bytes, so each row is copied on its own into the packed buffer of
  // width * 4 bytes per row.
  const auto row_bytes = static_cast<std::size_t>(icon.width) * 4;
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf.get()));
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
  icon.rgba.resize(row_bytes * static_cast<std::size_t>(icon.height));
  for (int y = 0; y < icon.height; ++y) {
    std::memcpy(icon.rgba.data() + row_bytes * static_cast<std::size_t>(y),
                pixels + stride * static_cast<std::size_t>(y), row_bytes);
  }
  return icon;
}

std::string_view embedded_icon_file() { return embedded::icon_ico; }

}  // namespace tallisk::window
