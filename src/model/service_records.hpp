// The replies the marking service sends and the request bodies the program sends it.
#pragma once

#include "platform/json/record.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace tallisk {

// ---- replies

// The common reply: a code of 0 means success.
struct BaseResp {
  // Read as a 32-bit signed integer: a value out of that range, or one with a fraction, fails the
  // whole reply.
  std::int32_t code = 0;
  // An absent or null member both read as nullopt; the debug text shows it as None or Some(...).
  std::optional<std::string> message;

  static constexpr std::string_view type_name = "BaseResp";
  // This order is also the order of the positional array form, so [0] is one element short of the
  // two this table asks for.
  static constexpr auto fields() {
    return std::tuple{json::field("code", &BaseResp::code),
                      json::field("message", &BaseResp::message)};
  }
  friend bool operator==(const BaseResp&, const BaseResp&) = default;
};

struct CreditResp {
  std::int32_t code = 0;
  // Required in spite of its default: a reply without it fails with a missing-field error rather
  // than reading 0.
  std::int32_t result = 0;  // the user's marking credits

  static constexpr std::string_view type_name = "CreditResp";
  static constexpr auto fields() {
    return std::tuple{json::field("code", &CreditResp::code),
                      json::field("result", &CreditResp::result)};
  }
  friend bool operator==(const CreditResp&, const CreditResp&) = default;
};

// One assessment of a class.
struct AssItem {
  std::string id;
  std::string title;

  static constexpr std::string_view type_name = "AssItem";
  static constexpr auto fields() {
    return std::tuple{json::field("id", &AssItem::id), json::field("title", &AssItem::title)};
  }
  friend bool operator==(const AssItem&, const AssItem&) = default;
};

struct AssResp {
  std::int32_t code = 0;
  // Required. An empty array reads as an empty list, but null does not.
  std::vector<AssItem> result;

  static constexpr std::string_view type_name = "AssResp";
  static constexpr auto fields() {
    return std::tuple{json::field("code", &AssResp::code), json::field("result", &AssResp::result)};
  }
  friend bool operator==(const AssResp&, const AssResp&) = default;
};

// One class of the user.
struct ClassItem {
  std::string id;
  std::string title;

  static constexpr std::string_view type_name = "ClassItem";
  static constexpr auto fields() {
    return std::tuple{json::field("id", &ClassItem::id), json::field("title", &ClassItem::title)};
  }
  friend bool operator==(const ClassItem&, const ClassItem&) = default;
};

struct ClassResp {
  std::int32_t code = 0;
  // A single element whose id is not text fails the whole reply, not just that element.
  std::vector<ClassItem> result;

  static constexpr std::string_view type_name = "ClassResp";
  static constexpr auto fields() {
    return std::tuple{json::field("code", &ClassResp::code),
                      json::field("result", &ClassResp::result)};
  }
  friend bool operator==(const ClassResp&, const ClassResp&) = default;
};

// One news item; `uri` names its page under the product web site.
struct NewsItem {
  std::string uri;
  std::string title;

  static constexpr std::string_view type_name = "NewsItem";
  static constexpr auto fields() {
    return std::tuple{json::field("uri", &NewsItem::uri), json::field("title", &NewsItem::title)};
  }
  friend bool operator==(const NewsItem&, const NewsItem&) = default;
};

struct NewsResp {
  std::int32_t code = 0;
  // Required like the other list results: a reply with only a code fails.
  std::vector<NewsItem> result;

  static constexpr std::string_view type_name = "NewsResp";
  static constexpr auto fields() {
    return std::tuple{json::field("code", &NewsResp::code),
                      json::field("result", &NewsResp::result)};
  }
  friend bool operator==(const NewsResp&, const NewsResp&) = default;
};

// The answer of the name identification: `result` is the student's name.
struct IdentResp {
  std::int32_t code = 0;
  // Optional, so a reply without a message still reads.
  std::optional<std::string> message;
  // Optional, so a reply without a name still reads; is_found is the field that must be present.
  std::optional<std::string> result;
  // Required in spite of its default: a reply lacking is_found fails to read.
  bool is_found = false;

  static constexpr std::string_view type_name = "IdentResp";
  static constexpr auto fields() {
    using R = IdentResp;
    return std::tuple{json::field("code", &R::code), json::field("message", &R::message),
                      json::field("result", &R::result), json::field("is_found", &R::is_found)};
  }
  friend bool operator==(const IdentResp&, const IdentResp&) = default;
};

// The region check: a `country` of "us" in any case selects the US service.
struct IdentifyCountryResp {
  std::int32_t code = 0;
  // A null country reads as nullopt, the same as an absent one.
  std::optional<std::string> country;

  static constexpr std::string_view type_name = "IdentifyCountryResp";
  static constexpr auto fields() {
    using R = IdentifyCountryResp;
    return std::tuple{json::field("code", &R::code), json::field("country", &R::country)};
  }
  friend bool operator==(const IdentifyCountryResp&, const IdentifyCountryResp&) = default;
};

// ---- requests (written compact)

struct SubmissionReq {
  std::string sub_id;

  static constexpr std::string_view type_name = "SubmissionReq";
  static constexpr auto fields() {
    // Written in table order with no spaces, for example {"sub_id":"SUB_1"}.
    return std::tuple{json::field("sub_id", &SubmissionReq::sub_id)};
  }
};

struct PollReq {
  std::string qid;  // the queue id from the answer to the mark request

  static constexpr std::string_view type_name = "PollReq";
  static constexpr auto fields() { return std::tuple{json::field("qid", &PollReq::qid)}; }
};

struct SaveNameReq {
  std::string sub_id;
  std::string name;

  static constexpr std::string_view type_name = "SaveNameReq";
  static constexpr auto fields() {
    // Quotes inside the name are escaped in the body, and non-ASCII letters are written as they
    // are.
    return std::tuple{json::field("sub_id", &SaveNameReq::sub_id),
                      json::field("name", &SaveNameReq::name)};
  }
};

struct ValidateKeyReq {
  std::string email;
  std::string api_key;

  static constexpr std::string_view type_name = "ValidateKeyReq";
  static constexpr auto fields() {
    // secret_field masks api_key only in debug text; the compact body still carries the key's
    // text.
    return std::tuple{json::field("email", &ValidateKeyReq::email),
                      json::secret_field("api_key", &ValidateKeyReq::api_key)};
  }
};

}  // namespace tallisk
