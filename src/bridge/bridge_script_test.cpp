/*
 * Tests build_bridge_script. The API address must replace the placeholder inside its single-quoted
 * string, each call must read the provided Addresses afresh, quotes and backslashes in the address
 * must be escaped, and a call outside any component must fall back to the deployment addresses. A
 * last check is that the generated script declares the bridge functions but none of the page's
 * notice functions.
 */
#include "bridge/bridge_script.hpp"

#include "generated/web_texts.hpp"
#include "platform/ui/testing/provided.hpp"
#include "service/addresses.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tallisk::bridge {
namespace {

class BridgeScript : public ::testing::Test {
 protected:
  // Supplies the context values build_bridge_script looks up, here the Addresses.
  ui::testing::Provided fakes;
};

std::size_t count(std::string_view text, std::string_view part) {
  // Counts every occurrence, overlapping ones included, because each search restarts one character
  // past the last hit.
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

TEST_F(BridgeScript, TheAddressTakesThePlaceholdersPlaceInsideItsSingleQuotedString) {
  // build_bridge_script escapes for single quotes: the placeholder must stand in them.
  ASSERT_EQ(count(web::bridge_script, "'__BASE_API__/verify-otp'"), 1u);
  ASSERT_EQ(count(web::bridge_script, "__BASE_API__"), 1u);

  fakes.provide(service::Addresses("https://eu.example", "https://eu.example/api"));
  const std::string script = build_bridge_script();
  // No placeholder is left after the replacement.
  EXPECT_EQ(count(script, "__BASE_API__"), 0u);
  EXPECT_EQ(count(script, "'https://eu.example/api/verify-otp'"), 1u);
  // The 12-character placeholder gives way to the 22-character address, so the script grows by
  // exactly 10: nothing else was replaced.
  EXPECT_EQ(script.size(), web::bridge_script.size() - 12 + 22);
}

TEST_F(BridgeScript, EachCallReadsTheAddressAfresh) {
  fakes.provide(service::Addresses("https://eu.example", "https://eu.example/api"));
  // The same call made twice with different Addresses provided in between must give different
  // scripts.
  const std::string before = build_bridge_script();
  fakes.provide(service::Addresses("https://us.example", "https://us.example/api"));
  const std::string after = build_bridge_script();
  EXPECT_NE(before.find("'https://eu.example/api/verify-otp'"), std::string::npos);
  EXPECT_NE(after.find("'https://us.example/api/verify-otp'"), std::string::npos);
}

TEST_F(BridgeScript, AnAddressWithQuotesStaysInsideItsString) {
  fakes.provide(service::Addresses("http://h'x\\y", "http://h'x\\y/api"));
  // The single quote comes out with a backslash before it and the backslash comes out doubled, so
  // the address cannot close the string early.
  EXPECT_NE(build_bridge_script().find("'http://h\\'x\\\\y/api/verify-otp'"), std::string::npos);
}

TEST(BridgeScriptOutsideAComponent, CarriesTheProgramsOwnAddress) {
  // Nothing is provided and no component is current here, so the deployment pair is expected.
  const std::string expected = "'" + service::deployment_addresses().base_api() + "/verify-otp'";
  EXPECT_NE(build_bridge_script().find(expected), std::string::npos);
}

TEST(BridgeScriptText, DeclaresTheBridgeFunctionsAndNoNoticeFunctionOfItsOwn) {
  const std::string_view script = web::bridge_script;
  for (std::string_view name :
       {"call_native(method_name, payload)", "askOTP(email)", "askLogout()", "askProjectNew()",
        "askProjectBack()", "askOpenProject(pfile)", "askDeleteLocal(sid)", "askProjectSave()",
        "askSave(sid)", "askManual(sid)"}) {
    // Each bridge function must be declared with exactly this parameter list, followed by one
    // space and an opening brace.
    EXPECT_NE(script.find("function " + std::string(name) + " {"), std::string_view::npos) << name;
  }
  // The page's global notice functions must not be shadowed inside a run.
  for (std::string_view name :
       {"function notify", "function notify_perm", "function notify_close"}) {
    // None of the page's notice functions may be declared in the script.
    EXPECT_EQ(script.find(name), std::string_view::npos) << name;
  }
}

}  // namespace
}  // namespace tallisk::bridge
