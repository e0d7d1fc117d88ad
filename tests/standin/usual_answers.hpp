// What the stand-in service answers when no test has scripted otherwise: a happy path in which
// every call succeeds, the teacher has a few classes and assessments, names are found and
// marking ends in a feedback document.
#pragma once

#include "tests/standin/marking_queue.hpp"
#include "tests/standin/recorded_request.hpp"

#include <httplib.h>

#include <string>
#include <string_view>

namespace tallisk::standin {

// The key that the login hands out.
inline constexpr std::string_view usual_api_key = "STANDIN-KEY-0001";

struct Answer {
  int status = 200;
  std::string content_type{};
  std::string body{};
  httplib::Headers headers{};
};

Answer usual_answer(const RecordedRequest& request, MarkingQueue& marking);

}  // namespace tallisk::standin
