// Owning handles for libcurl's C objects (easy, multi, URL and string-list handles, and the texts
// it hands out), so that each is released exactly once, by its type.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace tallisk::http {

struct EasyCleanup {
  void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};
struct MultiCleanup {
  void operator()(CURLM* multi) const noexcept { curl_multi_cleanup(multi); }
};
struct UrlCleanup {
  void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
struct SlistCleanup {
  void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
struct TextFree {
  void operator()(char* text) const noexcept { curl_free(text); }
};

// Any thread, one at a time per handle. An easy handle must be out of its multi handle before it
// goes, and every easy handle must be out before the multi handle goes.
using CurlEasy = std::unique_ptr<CURL, EasyCleanup>;
using CurlMulti = std::unique_ptr<CURLM, MultiCleanup>;
using CurlUrl = std::unique_ptr<CURLU, UrlCleanup>;
using CurlSlist = std::unique_ptr<curl_slist, SlistCleanup>;
using CurlText = std::unique_ptr<char, TextFree>;

}  // namespace tallisk::http
