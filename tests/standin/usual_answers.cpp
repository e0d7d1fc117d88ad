/*
 * Maps each recorded request to a default HTTP answer. usual_answer tries the method and path in a
 * fixed order, returns the first match, and falls back to a plain-text 404. Most replies are model
 * reply structs written as compact JSON with status 200. The feedback document is built as an
 * nlohmann object and pretty-printed. Bodies are parsed only for the one field an answer needs,
 * and a body that does not parse gives an empty id rather than an error. Only the check route
 * keeps state, through the MarkingQueue the caller passes in.
 */
#include "tests/standin/usual_answers.hpp"

#include "model/service_records.hpp"
#include "platform/json/read.hpp"
#include "platform/json/write.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <numeric>
#include <utility>

namespace tallisk::standin {
namespace {

constexpr std::string_view json_type = "application/json";

template <class Reply>
Answer json_answer(const Reply& reply) {
  // The result of to_compact_json is dereferenced without a check. The status is always 200, so
  // any error code can only appear inside the body.
  return {
      .status = 200, .content_type = std::string(json_type), .body = *json::to_compact_json(reply)};
}

Answer ok(std::string message) {
  // A code of 0 with a free-text message is the shape shared by the plain-success endpoints. The
  // mark and version routes carry their payload in that message.
  return json_answer(BaseResp{.code = 0, .message = std::move(message)});
}

// The submission named by a body of the form {"sub_id": ...}; empty when the body is not one.
std::string submission_id(const RecordedRequest& request) {
  const auto parsed = json::from_json<SubmissionReq>(request.body);
  return parsed ? parsed->sub_id : std::string();
}

std::string queue_id(const RecordedRequest& request) {
  // Works like submission_id but reads qid from a poll body. A malformed body gives an empty queue
  // id, which is still handed to the queue's poll.
  const auto parsed = json::from_json<PollReq>(request.body);
  return parsed ? parsed->qid : std::string();
}

// The same submission always gets the same student.
std::string student_name(const std::string& sub_id) {
  static constexpr std::array names{"Amelia Hart", "Noah Patel", "Olivia Chen", "Leo Okafor",
                                    "Isla Novak"};
  // Bytes are summed as unsigned char so that characters above 127 add positively. For example,
  // "ab" sums to 97+98=195, and 195 % 5 = 0 picks the first entry; an empty id sums to 0 and also
  // gets the first entry.
  const unsigned sum =
      std::accumulate(sub_id.begin(), sub_id.end(), 0u,
                      [](unsigned total, char c) { return total + static_cast<unsigned char>(c); });
  return names[sum % names.size()];
}

Answer feedback_document(std::string_view id) {
  // The points 3+5+2 and maxima 4+6+5 give the overall 10 and "10/15" below, so any change here
  // must be matched there.
  const nlohmann::json questions = nlohmann::json::array({
      {{"number", 1},
       {"question", "What is the writer's main argument?"},
       {"points", 3},
       {"max_points", 4},
       {"feedback", "Accurate; support it with a short quotation."}},
      {{"number", 2},
       {"question", "How does the writer use language to persuade?"},
       {"points", 5},
       {"max_points", 6},
       {"feedback", "Good range of techniques, each explained."}},
      {{"number", 3},
       {"question", "Compare the two sources."},
       {"points", 2},
       {"max_points", 5},
       {"feedback", "Needs a point of comparison in every paragraph."}},
  });
  // The id is echoed from the request path, so any suffix after the feedback prefix, even an empty
  // one, gets a document.
  const nlohmann::json document = {
      {"id", id},
      {"questions", questions},
      {"overall",
       {{"total_score", 10},
        {"raw_total", "10/15"},
        {"feedback", "A solid answer with room to compare more."}}},
  };
  return {.status = 200,
          .content_type = std::string(json_type),
          .body = *json::to_pretty_json(document)};
}

// The page's login requests come from another origin, so they are preceded by a preflight.
Answer cors_preflight(const RecordedRequest& request) {
  // Echoing the headers the browser asked for lets every preflight pass; when none are asked for,
  // a default pair is allowed. Max-Age 600 lets the browser cache this answer for ten minutes.
  const std::string asked_headers = request.header("Access-Control-Request-Headers");
  return {.status = 204,
          .headers = {{"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
                      {"Access-Control-Allow-Headers",
                       asked_headers.empty() ? "Accept, Content-Type" : asked_headers},
                      {"Access-Control-Max-Age", "600"}}};
}

Answer not_found() { return {.status = 404, .content_type = "text/plain", .body = "Not Found"}; }

}  // namespace

Answer usual_answer(const RecordedRequest& request, MarkingQueue& marking) {
  namespace e = endpoint;
  // OPTIONS is checked first, so a preflight to any path gets the CORS answer before any path
  // matching.
  if (request.method == "OPTIONS") return cors_preflight(request);
  // Feedback is matched by prefix, and only for GET, because the rest of the path is the document
  // id.
  if (request.method == "GET" && request.path.starts_with(e::feedback_prefix)) {
    return feedback_document(std::string_view(request.path).substr(e::feedback_prefix.size()));
  }
  if (request.is_to(e::region)) return json_answer(IdentifyCountryResp{.code = 0, .country = "gb"});
  if (request.is_to(e::identify_name)) {
    return json_answer(IdentResp{.code = 0,
                                 .message = "Name found",
                                 .result = student_name(submission_id(request)),
                                 .is_found = true});
  }
  if (request.is_to(e::credits)) return json_answer(CreditResp{.code = 0, .result = 120});
  if (request.is_to(e::exist)) return ok("Submission received");
  // The queue id is QUEUE_ followed by the submission id; sub_id "42" gives "QUEUE_42".
  if (request.is_to(e::mark)) return ok("QUEUE_" + submission_id(request));
  // The answer comes from the shared MarkingQueue, so it depends on earlier calls.
  if (request.is_to(e::check)) return json_answer(marking.poll(queue_id(request)));
  if (request.is_to(e::assessment)) {
    return json_answer(AssResp{.code = 0,
                               .result = {{"ASS_101", "Persuasive letter"},
                                          {"ASS_102", "Poetry comparison"},
                                          {"ASS_103", "End of unit test"}}});
  }
  if (request.is_to(e::classes)) {
    return json_answer(ClassResp{.code = 0,
                                 .result = {{"CLS_9E", "Year 9 English"},
                                            {"CLS_10H", "Year 10 History"},
                                            {"CLS_11B", "Year 11 Biology"}}});
  }
  if (request.is_to(e::news)) {
    return json_answer(NewsResp{.code = 0,
                                .result = {{"welcome", "Welcome to the stand-in marking service"},
                                           {"clear-feedback", "Five habits of clear feedback"}}});
  }
  // Below 4, so the program counts itself up to date.
  if (request.is_to(e::version)) return ok("3");
  if (request.is_to(e::validate_key)) return ok("Key is valid");
  if (request.is_to(e::remove_submission)) return ok("Submission deleted");
  if (request.is_to(e::save_name)) return ok("Name saved");
  if (request.is_to(e::upload)) return ok("File uploaded");
  if (request.is_to(e::get_otp))
    return ok("A one-time password was sent to " + request.field("email").value_or(""));
  // The login hands back the fixed key as its message, which lets later requests be compared with
  // usual_api_key.
  if (request.is_to(e::verify_otp)) return ok(std::string(usual_api_key));
  return not_found();
}

}  // namespace tallisk::standin
