/*
 * Tests region_label and up_to_date against a StandinService whose region and version endpoints
 * answer as each case scripts, and tests region_label_for directly on results built by hand. Each
 * service test builds Addresses from the service's origin with use_service, runs the coroutine to
 * its end with async::block_on, and captures the log to check what was printed. The region cases
 * show that any reply without code 0 and a country falls back on the base address. The version
 * cases pin down which message texts count as a version of 4 or more.
 */
#include "service/login_resources.hpp"

#include "platform/async/block_on.hpp"
#include "platform/log/log.hpp"
#include "service/addresses.hpp"
#include "tests/standin/standin.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace tallisk::service {
namespace {

using standin::StandinService;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace endpoint = standin::endpoint;

// Both addresses share the origin, so the base address holds "us." only when a test puts it there.
Addresses use_service(const std::string& origin) { return Addresses(origin, origin + "/api"); }

// Each call gets a service of its own, so one case's scripted answer cannot reach another case.
std::string label_after(const standin::ScriptedAnswer& answer) {
  StandinService service;
  const Addresses addresses = use_service(service.origin());
  // The answer is set before the call, since block_on runs region_label to its end before
  // returning.
  service.set_answer(endpoint::region, answer);
  return async::block_on(region_label(addresses));
}

struct RegionCase {
  std::string name;
  // PrintTo makes gtest show a case by its name in failure messages rather than dumping the whole
  // struct.
  friend void PrintTo(const RegionCase& item, std::ostream* out) { *out << item.name; }
  standin::ScriptedAnswer answer;
  std::string label;
};

class RegionLabel : public ::testing::TestWithParam<RegionCase> {};

// The stand-in's origin has no "us." in it, so every failure reads as the default region.
TEST_P(RegionLabel, LabelFromTheCountryReply) {
  // The capture is opened before the call so that anything region_label printed would be caught;
  // both streams stay empty even when the label falls back.
  log::LogCapture capture;
  EXPECT_EQ(label_after(GetParam().answer), GetParam().label);
  EXPECT_EQ(capture.out(), "");
  EXPECT_EQ(capture.err(), "");
}

// The last argument names each instance after its case, so every name must be a valid gtest name:
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Replies, RegionLabel,
    ::testing::Values(
        RegionCase{"Country", {.body = R"({"code":0,"country":"gb"})"}, "GB"},
        RegionCase{"LongCountryWhole", {.body = R"({"code":0,"country":"gbr-x"})"}, "GBR-X"},
        RegionCase{"EmptyCountry", {.body = R"({"code":0,"country":""})"}, ""},
        // The status is not looked at: a readable reply counts whatever it came with.
        RegionCase{"ErrorStatusWithAGoodBody",
                   {.status = 500, .body = R"({"code":0,"country":"de"})"},
                   "DE"},
        RegionCase{"NonZeroCode", {.body = R"({"code":1,"country":"gb"})"}, "GLOBAL"},
        RegionCase{"NoCountry", {.body = R"({"code":0})"}, "GLOBAL"},
        RegionCase{"NullCountry", {.body = R"({"code":0,"country":null})"}, "GLOBAL"},
        RegionCase{"NotAReply", {.body = "<html>busy</html>"}, "GLOBAL"},
        RegionCase{
            "CutOff", {.body = R"({"code":0,"country":"gb"})", .drop_mid_body = true}, "GLOBAL"}),
    [](const auto& info) { return info.param.name; });

// The service is destroyed at the end of the inner block, so its origin then names a port where
// nothing answers, and the call fails.
TEST(RegionLabel, UnreachableServiceGivesTheLabelOfTheBaseAddress) {
  std::string origin;
  {
    StandinService gone;
    origin = gone.origin();
  }
  // "us." anywhere in the address counts, so a path can carry it on a loopback origin.
  for (const auto& [base, label] :
       {std::pair{origin, "GLOBAL"}, std::pair{origin + "/us.", "US"}}) {
    const Addresses addresses = use_service(base);
    // The reply has failed here, so only the base address decides: the plain origin gives GLOBAL,
    // and the one ending in "/us." gives US.
    EXPECT_EQ(async::block_on(region_label(addresses)), label) << base;
  }
}

TEST(RegionLabel, FailureFallsBackOnTheUsOrDefaultAddress) {
  // A connect error is enough for these checks, because any failed result leads to the address
  // check.
  const Result<IdentifyCountryResp, http::Error> failed =
      fail(http::Error{.kind = http::ErrorKind::connect,
                       .url = "x/api/identify",
                       .status = std::nullopt,
                       .source = std::nullopt});
  EXPECT_EQ(region_label_for(failed, "https://us.marking.example"), "US");
  EXPECT_EQ(region_label_for(failed, "https://marking.example"), "GLOBAL");
  // Anywhere means anywhere, inside a word too.
  EXPECT_EQ(region_label_for(failed, "https://campus.example"), "US");
  // A good reply wins over the address.
  const Result<IdentifyCountryResp, http::Error> gb =
      IdentifyCountryResp{.code = 0, .country = "gb"};
  EXPECT_EQ(region_label_for(gb, "https://us.marking.example"), "GB");
}

struct VersionCase {
  std::string name;
  friend void PrintTo(const VersionCase& item, std::ostream* out) { *out << item.name; }
  std::string body;
  bool version_ok;
};

class VersionCheck : public ::testing::TestWithParam<VersionCase> {};

// Only standard error is checked, because that is where a failed version call would print.
TEST_P(VersionCheck, FourOrMoreIsNotUpToDate) {
  StandinService service;
  const Addresses addresses = use_service(service.origin());
  service.set_answer(endpoint::version, {.body = GetParam().body});
  log::LogCapture capture;
  EXPECT_EQ(async::block_on(up_to_date(addresses)), GetParam().version_ok);
  EXPECT_EQ(capture.err(), "");
}

// Only a number of 4 or more gives false. 004 reads as 4, and U64Max still parses. Spaces, a
// minus, a second plus, a decimal point, an empty or missing message, or a value past
// 18446744073709551615 all read as 0, so they count as up to date.
INSTANTIATE_TEST_SUITE_P(
    Messages, VersionCheck,
    ::testing::Values(
        VersionCase{"Four", R"({"code":0,"message":"4"})", false},
        VersionCase{"PlusFour", R"({"code":0,"message":"+4"})", false},
        VersionCase{"Eighteen", R"({"code":0,"message":"18"})", false},
        VersionCase{"LeadingZeros", R"({"code":0,"message":"004"})", false},
        VersionCase{"U64Max", R"({"code":0,"message":"18446744073709551615"})", false},
        // The code is not looked at.
        VersionCase{"NonZeroCode", R"({"code":7,"message":"5"})", false},
        VersionCase{"Three", R"({"code":0,"message":"3"})", true},
        VersionCase{"Zero", R"({"code":0,"message":"0"})", true},
        VersionCase{"Decimal", R"({"code":0,"message":"4.0"})", true},
        VersionCase{"LeadingSpace", R"({"code":0,"message":" 4"})", true},
        VersionCase{"TrailingSpace", R"({"code":0,"message":"4 "})", true},
        VersionCase{"Negative", R"({"code":0,"message":"-4"})", true},
        VersionCase{"TwoPlusSigns", R"({"code":0,"message":"++4"})", true},
        VersionCase{"PlusAlone", R"({"code":0,"message":"+"})", true},
        VersionCase{"Empty", R"({"code":0,"message":""})", true},
        VersionCase{"Missing", R"({"code":0})", true},
        VersionCase{"Null", R"({"code":0,"message":null})", true},
        VersionCase{"AboveU64Max", R"({"code":0,"message":"18446744073709551616"})", true},
        VersionCase{"FarAboveU64Max", R"({"code":0,"message":"99999999999999999999999"})", true}),
    [](const auto& info) { return info.param.name; });

// A 503 whose body would read as version 12 still counts as a failed call, so the version check
// looks at the status, unlike the region reply. An HTML body fails in the same way.
TEST(VersionCheck, FailedCallIsPrintedAndCountsAsUpToDate) {
  for (const standin::ScriptedAnswer& answer :
       {standin::ScriptedAnswer{.status = 503, .body = R"({"code":0,"message":"12"})"},
        standin::ScriptedAnswer{.body = "<html></html>"}}) {
    StandinService service;
    const Addresses addresses = use_service(service.origin());
    service.set_answer(endpoint::version, answer);
    log::LogCapture capture;
    EXPECT_TRUE(async::block_on(up_to_date(addresses)));
    // The line shows the error in its debug form and must name the URL that was called.
    EXPECT_THAT(capture.err(), StartsWith("fetch_version error: Error { kind: "));
    EXPECT_THAT(capture.err(), HasSubstr("/api/version"));
  }
}

}  // namespace
}  // namespace tallisk::service
