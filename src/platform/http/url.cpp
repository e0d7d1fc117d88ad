/*
 * Parses URLs with libcurl's URL API and answers four questions about them: whether a URL may be
 * requested, where a reference leads from a base, whether two URLs share an origin, and whether a
 * URL is https. Each public function parses its input again into a CurlUrl handle through parse,
 * then reads single parts with part_of. No state is kept between calls. A parse failure becomes
 * libcurl's error text in url_problem and resolve_reference, and false in same_origin and
 * is_https.
 */
#include "platform/http/url.hpp"

#include "platform/http/curl_handles.hpp"

#include <curl/curl.h>
#include <glib.h>

#include <utility>

namespace tallisk::http {
namespace {

// libcurl's error text when `url` does not parse.
Result<CurlUrl, std::string> parse(const std::string& url) {
  CurlUrl parsed(curl_url());
  // With no flags the text is parsed as given, without any of the guessing or defaults that
  // libcurl offers through flags.
  if (CURLUcode code = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0);
      code != CURLUE_OK) {
    return fail(std::string(curl_url_strerror(code)));
  }
  return parsed;
}

// One part of a parsed URL, or nullopt when libcurl does not return it. The flags pass straight to
// curl_url_get, as CURLU_DEFAULT_PORT does in same_origin.
std::optional<std::string> part_of(const CurlUrl& url, CURLUPart part, unsigned flags = 0) {
  char* raw = nullptr;
  const bool found = curl_url_get(url.get(), part, &raw, flags) == CURLUE_OK;
  // The text is handed to CurlText before the result is checked, so the holder takes whatever
  // libcurl returned on the failure path as well.
  const CurlText text(raw);
  if (!found) return std::nullopt;
  return std::string(text.get());
}

// Two absent parts never count as equal. Present parts are compared case-insensitively in ASCII
// only, so "HTTPS" matches "https".
bool equal_ignoring_case(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a && b && g_ascii_strcasecmp(a->c_str(), b->c_str()) == 0;
}

}  // namespace

std::optional<std::string> url_problem(const std::string& url) {
  Result<CurlUrl, std::string> parsed = parse(url);
  if (!parsed) return "invalid URL: " + parsed.error();
  const std::optional<std::string> scheme = part_of(*parsed, CURLUPART_SCHEME);
  if (!scheme) return std::string("URL without a scheme");
  if (*scheme != "http" && *scheme != "https")
    return std::string("URL scheme is not http or https");
  return std::nullopt;
}

Result<std::string, std::string> resolve_reference(const std::string& base,
                                                   const std::string& reference) {
  // The base must parse on its own first. Setting CURLUPART_URL again on a handle that already
  // holds a URL makes libcurl resolve a relative reference against it, while an absolute reference
  // replaces it.
  Result<CurlUrl, std::string> parsed = parse(base);
  if (!parsed) return fail(parsed.error());
  // As libcurl reads a Location itself: blanks and other bytes that a URL cannot hold encoded.
  if (CURLUcode code = curl_url_set(parsed->get(), CURLUPART_URL, reference.c_str(),
                                    CURLU_URLENCODE | CURLU_ALLOW_SPACE);
      code != CURLUE_OK) {
    return fail(std::string(curl_url_strerror(code)));
  }
  // The whole resolved URL, as libcurl writes it back out.
  std::optional<std::string> resolved = part_of(*parsed, CURLUPART_URL);
  if (!resolved) return fail(std::string("the URL cannot be written"));
  return *std::move(resolved);
}

bool same_origin(const std::string& a, const std::string& b) {
  Result<CurlUrl, std::string> first = parse(a);
  Result<CurlUrl, std::string> second = parse(b);
  if (!first || !second) return false;
  return equal_ignoring_case(part_of(*first, CURLUPART_SCHEME),
                             part_of(*second, CURLUPART_SCHEME)) &&
         equal_ignoring_case(part_of(*first, CURLUPART_HOST), part_of(*second, CURLUPART_HOST)) &&
         part_of(*first, CURLUPART_PORT, CURLU_DEFAULT_PORT) ==
             part_of(*second, CURLUPART_PORT, CURLU_DEFAULT_PORT);
}

bool is_https(const std::string& url) {
  Result<CurlUrl, std::string> parsed = parse(url);
  return parsed && equal_ignoring_case(part_of(*parsed, CURLUPART_SCHEME), std::string("https"));
}

}  // namespace tallisk::http
