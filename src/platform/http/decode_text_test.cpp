#include "platform/http/decode_text.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tallisk::http {
namespace {

using namespace std::string_literals;

struct DecodeCase {
  std::string name;
  friend void PrintTo(const DecodeCase& item, std::ostream* out) { *out << item.name; }
  std::string content_type;
  std::string body;
  std::string text;
};

class DecodeText : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeText, GivesUtf8) {
  const DecodeCase& item = GetParam();
  Response response{.status = 200, .headers = {}, .body = item.body};
  if (!item.content_type.empty()) {
    response.headers.emplace_back("Content-Type", item.content_type);
  }
  EXPECT_EQ(decode_text(response), item.text);
}

const std::string e_acute = "\xC3\xA9";
const std::string replacement = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Encodings, DecodeText,
    ::testing::Values(
        DecodeCase{"NoCharsetIsUtf8", "text/plain", "caf" + e_acute, "caf" + e_acute},
        DecodeCase{"NoContentTypeIsUtf8", "", "caf" + e_acute, "caf" + e_acute},
        DecodeCase{"BomUtf8", "text/plain; charset=iso-8859-1",
                   "\xEF\xBB\xBF"
                   "caf" +
                       e_acute,
                   "caf" + e_acute},
        DecodeCase{"BomUtf16Le", "text/plain",
                   "\xFF\xFE"
                   "c\0a\0f\0\xE9\0"s,
                   "caf" + e_acute},
        DecodeCase{"BomUtf16Be", "text/plain", "\xFE\xFF\0c\0a\0f\0\xE9"s, "caf" + e_acute},
        DecodeCase{"Latin1", "text/plain; charset=iso-8859-1", "caf\xE9", "caf" + e_acute},
        DecodeCase{"QuotedUpperCaseLabel", "text/html; Charset=\"ISO-8859-1\"", "caf\xE9",
                   "caf" + e_acute},
        DecodeCase{"AsciiReadsAsWindows1252", "text/plain; charset=us-ascii", "\x80",
                   "\xE2\x82\xAC"},
        DecodeCase{"InvalidUtf8Byte", "application/json; charset=utf-8",
                   "a\xFF"
                   "b",
                   "a" + replacement + "b"},
        DecodeCase{"CutOffUtf8Sequence", "text/plain; charset=utf-8", "a\xE2\x82",
                   "a" + replacement},
        DecodeCase{"Utf16LeLabel", "text/plain; charset=utf-16le", "h\0i\0"s, "hi"},
        DecodeCase{"UnpairedSurrogate", "text/plain; charset=utf-16be", "\xD8\x00\0x"s,
                   replacement + "x"},
        DecodeCase{"OtherEncodingThroughIconv", "text/plain; charset=koi8-r", "\xC1", "\xD0\xB0"},
        DecodeCase{"UnknownLabelIsUtf8", "text/plain; charset=no-such-thing", "caf" + e_acute,
                   "caf" + e_acute}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tallisk::http
