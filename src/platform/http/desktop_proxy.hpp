// The proxy for a URL when the environment names none: libcurl reads the environment itself,
// the desktop's proxy settings come through GIO.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tallisk::http {

// Any thread. True when one of the variables libcurl takes its proxy from is set (http_proxy,
// https_proxy, HTTPS_PROXY, all_proxy, ALL_PROXY); libcurl ignores HTTP_PROXY, and so do we.
bool environment_names_proxy();

// Any thread, and it may block (a PAC script, a D-Bus call): run it off the UI thread. The
// desktop's proxy for the URL in libcurl's form ("http://host:port", "socks5h://host:port"),
// or nothing for a direct connection or when the lookup fails.
std::optional<std::string> desktop_proxy_for(const std::string& url);

// Any thread. The proxy GIO's resolver answers mean, in libcurl's form: the answers come in
// order of preference, one libcurl cannot use gives way to the next, and "direct://" or no
// usable answer means nothing.
std::optional<std::string> curl_proxy_from(std::span<const std::string_view> answers);

}  // namespace tallisk::http
