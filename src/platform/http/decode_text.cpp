#include "platform/http/decode_text.hpp"

#include "platform/glib/handles.hpp"
#include "platform/text/utf8.hpp"

#include <glib.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tallisk::http {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Invalid sequences are replaced one maximal subpart at a time, as browsers do.
std::string from_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      low = lead == 0xE0 ? 0xA0 : 0x80;
      high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      low = lead == 0xF0 ? 0x90 : 0x80;
      high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
      out += replacement;
      ++i;
      continue;
    }
    std::size_t taken = 1;
    while (taken < length && i + taken < bytes.size()) {
      unsigned char next = byte(i + taken);
      if (next < (taken == 1 ? low : 0x80) || next > (taken == 1 ? high : 0xBF)) {
        break;
      }
      ++taken;
    }
    if (taken == length) {
      out.append(bytes.substr(i, length));
    } else {
      out += replacement;
    }
    i += taken;
  }
  return out;
}

std::string from_windows_1252(std::string_view bytes) {
  // 0x80 to 0x9F; the five bytes the encoding leaves undefined map to the C1 controls.
  static constexpr std::array<std::uint16_t, 32> high{
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    text::append_utf8(out, byte >= 0x80 && byte <= 0x9F ? high[byte - 0x80] : byte);
  }
  return out;
}

std::string from_utf16(std::string_view bytes, bool big_endian) {
  std::string out;
  std::size_t i = 0;
  auto unit = [&](std::size_t at) -> std::uint32_t {
    auto first = static_cast<unsigned char>(bytes[at]);
    auto second = static_cast<unsigned char>(bytes[at + 1]);
    return big_endian ? (first << 8) | second : (second << 8) | first;
  };
  for (; i + 1 < bytes.size(); i += 2) {
    std::uint32_t code = unit(i);
    if (code >= 0xD800 && code <= 0xDBFF && i + 3 < bytes.size()) {
      std::uint32_t trail = unit(i + 2);
      if (trail >= 0xDC00 && trail <= 0xDFFF) {
        text::append_utf8(out, 0x10000 + ((code - 0xD800) << 10) + (trail - 0xDC00));
        i += 2;
        continue;
      }
    }
    if (code >= 0xD800 && code <= 0xDFFF) {
      out += replacement;
    } else {
      text::append_utf8(out, code);
    }
  }
  if (i < bytes.size()) {
    out += replacement;
  }
  return out;
}

// Any other encoding iconv knows; bytes it cannot decode become U+FFFD. Nothing for an
// encoding it does not know.
std::optional<std::string> from_iconv(std::string_view bytes, const std::string& label) {
  GIConv opened = g_iconv_open("UTF-8", label.c_str());
  if (opened == reinterpret_cast<GIConv>(-1)) {
    return std::nullopt;
  }
  const glib::GIConvPtr converter(opened);
  std::string out;
  std::string input(bytes);
  gchar* in = input.data();
  gsize in_left = input.size();
  char buffer[4096];
  while (in_left > 0) {
    gchar* written = buffer;
    gsize room = sizeof buffer;
    gsize result = g_iconv(converter.get(), &in, &in_left, &written, &room);
    out.append(buffer, static_cast<std::size_t>(written - buffer));
    if (result == static_cast<gsize>(-1) && errno != E2BIG) {
      // An invalid or cut-off sequence: replace a byte and go on.
      out += replacement;
      ++in;
      --in_left;
    }
  }
  return out;
}

// The charset parameter of a Content-Type value, lower-cased and unquoted; empty when absent.
std::string charset_of(std::string_view content_type) {
  std::string lowered(content_type);
  for (char& c : lowered) {
    c = g_ascii_tolower(c);
  }
  std::size_t at = 0;
  while ((at = lowered.find(';', at)) != std::string::npos) {
    ++at;
    std::string_view parameter = std::string_view(lowered).substr(at);
    parameter = parameter.substr(0, parameter.find(';'));
    while (!parameter.empty() && (parameter.front() == ' ' || parameter.front() == '\t')) {
      parameter.remove_prefix(1);
    }
    if (!parameter.starts_with("charset=")) {
      continue;
    }
    std::string_view value = parameter.substr(8);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
      value.remove_suffix(1);
    }
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
  }
  return {};
}

enum class Encoding { utf8, windows_1252, utf16le, utf16be, other };

Encoding encoding_of(std::string_view label) {
  for (std::string_view name : {"utf-8", "utf8", "unicode-1-1-utf-8"}) {
    if (label == name) {
      return Encoding::utf8;
    }
  }
  // The Encoding Standard reads all of these as windows-1252.
  for (std::string_view name :
       {"windows-1252", "cp1252", "x-cp1252", "iso-8859-1", "iso8859-1", "iso_8859-1", "latin1",
        "l1", "us-ascii", "ascii", "cp819", "ibm819", "iso-ir-100", "csisolatin1"}) {
    if (label == name) {
      return Encoding::windows_1252;
    }
  }
  if (label == "utf-16le" || label == "utf-16") {
    return Encoding::utf16le;
  }
  if (label == "utf-16be") {
    return Encoding::utf16be;
  }
  return label.empty() ? Encoding::utf8 : Encoding::other;
}

}  // namespace

std::string decode_text(const Response& response) {
  std::string_view body = response.body;
  if (body.starts_with("\xEF\xBB\xBF")) {
    return from_utf8(body.substr(3));
  }
  if (body.starts_with("\xFF\xFE")) {
    return from_utf16(body.substr(2), false);
  }
  if (body.starts_with("\xFE\xFF")) {
    return from_utf16(body.substr(2), true);
  }
  std::string label = charset_of(response.header("Content-Type"));
  switch (encoding_of(label)) {
    case Encoding::utf8: return from_utf8(body);
    case Encoding::windows_1252: return from_windows_1252(body);
    case Encoding::utf16le: return from_utf16(body, false);
    case Encoding::utf16be: return from_utf16(body, true);
    case Encoding::other: break;
  }
  return from_iconv(body, label).value_or(from_utf8(body));
}

}  // namespace tallisk::http
