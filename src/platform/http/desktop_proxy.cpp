#include "platform/http/desktop_proxy.hpp"

#include "platform/glib/handles.hpp"

#include <gio/gio.h>

#include <array>
#include <string_view>
#include <vector>

namespace tallisk::http {
namespace {

// GIO's proxy URI in libcurl's form; nothing for a scheme libcurl cannot use.
std::optional<std::string> curl_proxy(std::string_view uri) {
  struct Scheme {
    std::string_view gio;
    std::string_view curl;
  };
  // GIO's socks proxies send the host name to the proxy, which is what libcurl's socks5h does;
  // plain "socks" leaves the version open, and version 5 is the one still in use.
  static constexpr std::array<Scheme, 6> schemes{{{"http://", "http://"},
                                                  {"https://", "https://"},
                                                  {"socks://", "socks5h://"},
                                                  {"socks5://", "socks5h://"},
                                                  {"socks4a://", "socks4a://"},
                                                  {"socks4://", "socks4://"}}};
  for (const Scheme& scheme : schemes) {
    if (uri.starts_with(scheme.gio)) {
      return std::string(scheme.curl) + std::string(uri.substr(scheme.gio.size()));
    }
  }
  return std::nullopt;
}

}  // namespace

bool environment_names_proxy() {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* value = g_getenv(name);
    if (value != nullptr && *value != '\0') {
      return true;
    }
  }
  return false;
}

std::optional<std::string> desktop_proxy_for(const std::string& url) {
  GError* raw_error = nullptr;
  const glib::GStrvPtr proxies(
      g_proxy_resolver_lookup(g_proxy_resolver_get_default(), url.c_str(), nullptr, &raw_error));
  const glib::GErrorPtr error(raw_error);
  if (!proxies) {
    return std::nullopt;
  }
  std::vector<std::string_view> answers;
  for (gchar** entry = proxies.get(); *entry != nullptr; ++entry) {
    answers.emplace_back(*entry);
  }
  return curl_proxy_from(answers);
}

std::optional<std::string> curl_proxy_from(std::span<const std::string_view> answers) {
  for (std::string_view uri : answers) {
    if (uri == "direct://") {
      return std::nullopt;
    }
    if (std::optional<std::string> proxy = curl_proxy(uri)) {
      return proxy;
    }
  }
  return std::nullopt;
}

}  // namespace tallisk::http
