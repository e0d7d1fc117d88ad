/*
 * Lists the fault scenarios the service can show and turns each fault into scripted answers.
 * fault_scenarios and answer_faults are tables built once, on first call, and fault_named searches
 * the first by name. fault_answer builds the single answer for the four faults that live in one
 * reply. arm_fault sets that answer, followed by an empty one, on each endpoint, so only the next
 * request fails. apply_fault_scenario adds the marking scenario for marking_never_done and then
 * arms every workspace endpoint.
 */
#include "tests/standin/fault_scenarios.hpp"

#include <algorithm>
#include <limits>
#include <string>

namespace tallisk::standin {
namespace {

// The body sent for html_error_page, as text/html with status 502.
const std::string bad_gateway_page =
    "<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head>\n"
    "<body><center><h1>502 Bad Gateway</h1></center><hr><center>nginx</center></body></html>\n";

// Cut where a reader is deep inside a member; a complete reply of that length.
const std::string cut_off_json = R"({"code":0,"message":"Submission rec)";

}  // namespace

const std::vector<FaultScenario>& fault_scenarios() {
  // A function-local static, so every caller gets a reference to the same vector and the names
  // that fault_named matches against.
  static const std::vector<FaultScenario> scenarios{
      {"server-error", Fault::server_error,
       "the first call to each workspace endpoint answers status 500"},
      {"html-error-page", Fault::html_error_page,
       "the first call to each workspace endpoint answers a proxy's HTML page, status 502"},
      {"truncated-json", Fault::truncated_json,
       "the first call to each workspace endpoint answers status 200 with its JSON cut off"},
      {"dropped-connection", Fault::dropped_connection,
       "the first call to each workspace endpoint loses its connection, the upload while it sends "
       "the file"},
      {"marking-never-done", Fault::marking_never_done, "marking stays pending for ever"},
      {"unreachable-at-start", Fault::unreachable_at_start,
       "nothing listens for the first 15 seconds; then every call succeeds"},
  };
  return scenarios;
}

std::optional<Fault> fault_named(std::string_view name) {
  const auto& scenarios = fault_scenarios();
  const auto found = std::find_if(scenarios.begin(), scenarios.end(),
                                  [&](const auto& s) { return s.name == name; });
  // The match is by exact name, and an unknown name gives nullopt rather than some default fault.
  if (found == scenarios.end()) return std::nullopt;
  return found->fault;
}

const std::vector<AnswerFault>& answer_faults() {
  static const std::vector<AnswerFault> faults{
      {Fault::server_error, "status 500", "Error { kind: Status(500)"},
      {Fault::html_error_page, "HTML error page", "Error { kind: Status(502)"},
      {Fault::truncated_json, "truncated JSON", "Error { kind: Decode"},
      {Fault::dropped_connection, "dropped connection", "Error { kind: Body"},
  };
  return faults;
}

const std::vector<Endpoint>& workspace_endpoints() {
  namespace e = endpoint;
  // feedback("") has the bare prefix "/feedback-parsed/" as its path, and arm_fault arms it as a
  // prefix, so it covers every submission's feedback.
  static const std::vector<Endpoint> endpoints{
      e::classes, e::assessment, e::upload,       e::exist,     e::identify_name,
      e::mark,    e::check,      e::feedback(""), e::save_name, e::remove_submission,
      e::credits,
  };
  return endpoints;
}

ScriptedAnswer fault_answer(Fault fault, const Endpoint& to) {
  switch (fault) {
    case Fault::server_error:
      return {.status = 500,
              .body = "Internal Server Error",
              .headers = {{"Content-Type", "text/plain"}}};
    case Fault::html_error_page:
      return {.status = 502,
              .body = bad_gateway_page,
              .headers = {{"Content-Type", "text/html; charset=utf-8"}}};
    case Fault::truncated_json: return {.status = 200, .body = cut_off_json};
    case Fault::dropped_connection:
      // The upload is cut while the client still sends its file, which is the only way to break a
      // request whose reply is short.
      if (to == endpoint::upload) return {.drop_mid_request = true};
      // No body is set here, so the halved body is the endpoint's usual reply.
      return {.drop_mid_body = true};
    case Fault::marking_never_done:
    // These two have no form as one reply; the empty answer is the usual one.
    case Fault::unreachable_at_start: break;
  }
  return {};
}

void arm_fault(StandinService& service, Fault fault, const std::vector<Endpoint>& endpoints) {
  if (fault == Fault::marking_never_done || fault == Fault::unreachable_at_start) return;
  for (const Endpoint& to : endpoints) {
    // Two answers: the fault, then an empty one that stays as the last, so the second and every
    // later request gets the usual answer.
    std::vector<ScriptedAnswer> once{fault_answer(fault, to), {}};
    // The feedback of every submission, each on its own.
    if (to == endpoint::feedback("")) {
      // Each path under the prefix takes its own copy of these two answers, so each submission's
      // feedback fails once.
      service.set_answers_for_each_path_under(to, std::move(once));
    } else {
      service.set_answers(to, std::move(once));
    }
  }
}

// The poll counter would have to reach INT_MAX before the final answer comes, so polls stay
// pending.
MarkingScenario marking_never_done() { return {.final_at_poll = std::numeric_limits<int>::max()}; }

void apply_fault_scenario(StandinService& service, Fault fault) {
  // The new scenario also resets every queue's poll count; arm_fault then returns at once for this
  // fault.
  if (fault == Fault::marking_never_done) service.set_marking(marking_never_done());
  arm_fault(service, fault, workspace_endpoints());
}

}  // namespace tallisk::standin
