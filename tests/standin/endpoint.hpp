// The service's endpoints as the program addresses them: a method and a path under the origin.
#pragma once

#include <string>
#include <string_view>

namespace tallisk::standin {

struct Endpoint {
  std::string method;
  std::string path;

  friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

namespace endpoint {

// The region check and the name identification share a path and differ by method.
inline const Endpoint region{"GET", "/api/identify"};
inline const Endpoint identify_name{"POST", "/api/identify"};
inline const Endpoint credits{"GET", "/api/credits"};
inline const Endpoint exist{"POST", "/api/exist"};
inline const Endpoint mark{"POST", "/api/mark"};
inline const Endpoint check{"POST", "/api/check"};
inline const Endpoint assessment{"POST", "/api/assessment"};
inline const Endpoint classes{"GET", "/api/class"};
inline const Endpoint news{"GET", "/api/notes"};
inline const Endpoint version{"GET", "/api/version"};
inline const Endpoint validate_key{"POST", "/api/validate-key"};
inline const Endpoint remove_submission{"POST", "/api/delete"};
inline const Endpoint save_name{"POST", "/api/save"};
inline const Endpoint upload{"POST", "/api/upload"};
// The login page's own requests, posted as forms by page script from another origin.
inline const Endpoint get_otp{"POST", "/api/get-otp"};
inline const Endpoint verify_otp{"POST", "/api/verify-otp"};

// The parsed feedback lives under the web origin, not under "/api".
inline constexpr std::string_view feedback_prefix = "/feedback-parsed/";
inline Endpoint feedback(std::string_view id) {
  return {"GET", std::string(feedback_prefix) + std::string(id)};
}

}  // namespace endpoint
}  // namespace tallisk::standin
