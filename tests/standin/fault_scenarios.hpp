// Faults that the stand-in service shows on the calls the workspace makes, one kind at a time:
// for trying the program's failure paths by hand (tallisk-standin --scenario) and for the tests of
// a teacher's job under faults. A fault is armed on endpoints: the next request to each gets the
// fault, later ones the usual answer, so the job goes on when the user tries again.
#pragma once

#include "tests/standin/endpoint.hpp"
#include "tests/standin/standin.hpp"

#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

namespace tallisk::standin {

enum class Fault {
  server_error,        // status 500
  html_error_page,     // status 502 with a proxy's HTML page
  truncated_json,      // status 200, a well-formed reply whose JSON is cut off
  dropped_connection,  // the connection closes half-way: through the reply, or through an upload's
                       // body
  marking_never_done,  // polls of the marking stay pending for ever
  unreachable_at_start,  // nothing listens at first; then the usual answers
};

struct FaultScenario {
  std::string_view name;  // as tallisk-standin's --scenario takes it
  Fault fault;
  std::string_view description;
};

const std::vector<FaultScenario>& fault_scenarios();
std::optional<Fault> fault_named(std::string_view name);

// The faults one answer carries, for tables of tests: each with how the program's JSON calls
// report it, the start of the error's debug text.
struct AnswerFault {
  Fault fault;
  std::string_view name;
  std::string_view error_start;
};
const std::vector<AnswerFault>& answer_faults();

// How long tallisk-standin keeps its port closed in the scenario unreachable_at_start.
inline constexpr std::chrono::seconds unreachable_for{15};

// The endpoints the workspace calls, the parsed feedback standing for every submission's.
const std::vector<Endpoint>& workspace_endpoints();

// The answer that shows a fault of the first four kinds on the endpoint.
ScriptedAnswer fault_answer(Fault fault, const Endpoint& to);

// The next request to each endpoint gets the fault (for feedback("") : the next request for each
// submission's feedback), later ones the usual answer. The last two kinds arm nothing here:
// marking that never ends is the service's marking scenario (marking_never_done() below), and an
// unreachable service is one that has not started yet.
void arm_fault(StandinService& service, Fault fault, const std::vector<Endpoint>& endpoints);

// Polls answered "PENDING" however often they come.
MarkingScenario marking_never_done();

// Lays the scenario over the service's usual answers: the fault on every workspace endpoint.
void apply_fault_scenario(StandinService& service, Fault fault);

}  // namespace tallisk::standin
