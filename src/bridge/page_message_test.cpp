/*
 * Checks shown_text over read_page_message, the pair the listener uses for its Received line, with
 * one named case per input. The cases cover the three readings: another method, where only string
 * values of members named api_key hide, however deep and however the name is escaped; the key's
 * message, where every string but the read names and the method name hides, with every number; and
 * a text the reader refuses, where every string and bare word but true, false and null hides.
 */
#include "bridge/page_message.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tallisk::bridge {
namespace {

// text goes in as the page sent it; shown is the exact expected log text, white space included.
struct ShownCase {
  const char* name;
  std::string text;
  std::string shown;
};

class Shown : public ::testing::TestWithParam<ShownCase> {};

TEST_P(Shown, TheLogShowsWhatTheReadingAllows) {
  // One reading per case, as in the listener, so each case also fixes which of the three readings
  // the reader gives its text.
  EXPECT_EQ(shown_text(read_page_message(GetParam().text)), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    PageMessage, Shown,
    ::testing::Values(
        ShownCase{"plain", R"({"method_name":"do_logout","payload":{}})",
                  R"({"method_name":"do_logout","payload":{}})"},
        // Another method: api_key string values at any depth, white space kept.
        ShownCase{
            "api_key_members",
            R"({"method_name":"save_email","payload":{"x":{"b":[{"api_key" : "k1"}]},"api_key":"k2"}})",
            R"({"method_name":"save_email","payload":{"x":{"b":[{"api_key" : "***"}]},"api_key":"***"}})"},
        ShownCase{"api_key_escaped",
                  R"({"method_name":"do_manual","payload":{"api\u005fkey":"k\"1\\","x":"y"}})",
                  R"({"method_name":"do_manual","payload":{"api\u005fkey":"***","x":"y"}})"},
        ShownCase{
            "only_api_key_string_values",
            R"({"method_name":"do_manual","payload":{"sid":"api_key","api_key":12,"Api_key":"k","l":["api_key","k"],"t":"a \"api_key\":\"b\""}})",
            R"({"method_name":"do_manual","payload":{"sid":"api_key","api_key":12,"Api_key":"k","l":["api_key","k"],"t":"a \"api_key\":\"b\""}})"},
        ShownCase{
            "api_key_in_a_skipped_member",
            R"({"method_name":"do_manual","payload":{"sid":"S"},"x":{"api_key":"k","y":"\ud800"}})",
            R"({"method_name":"do_manual","payload":{"sid":"S"},"x":{"api_key":"***","y":"\ud800"}})"},
        // The key's message: every text but the names read and the method name.
        ShownCase{
            "key_message",
            R"({ "payload" : {"api_key":"k1","n":["k2",{"k3":null}]}, "x":"k4", "method_name" : "save_api_key" })",
            R"({ "payload" : {"api_key":"***","***":["***",{"***":null}]}, "***":"***", "method_name" : "save_api_key" })"},
        ShownCase{"key_message_as_an_array", R"(["save_api_key","k1"])",
                  R"(["save_api_key","***"])"},
        // Its numbers too, at any depth; the literals hide nothing.
        ShownCase{
            "key_message_numbers",
            R"({"method_name":"save_api_key","payload":{"api_key":98765432123,"n":[-1.5e3,true,null,0]}})",
            R"({"method_name":"save_api_key","payload":{"api_key":***,"***":[***,true,null,***]}})"},
        ShownCase{"key_message_as_an_array_of_a_number", R"(["save_api_key",[98765432123]])",
                  R"(["save_api_key",[***]])"},
        // Not read: every string, number and other word; a string that never ends hides the rest.
        ShownCase{"not_a_message", R"({"api_key":"k1","x":2,"y":[true,false,null]})",
                  R"({"***":"***","***":***,"***":[true,false,null]})"},
        ShownCase{"not_json", R"({"method_name":"do_logout", "k1" oops)",
                  R"({"***":"***", "***" ***)"},
        ShownCase{"key_unquoted",
                  R"({"method_name":"save_api_key","payload":{"api_key":KEY-SECRET-9}})",
                  R"({"***":"***","***":{"***":***}})"},
        ShownCase{"message_as_a_text",
                  R"("{\"method_name\":\"save_api_key\",\"payload\":{\"api_key\":\"k1\"}}")",
                  R"("***")"},
        ShownCase{"never_ends", R"({"method_name":"save_api_key","payload":"k1 and the rest)",
                  R"({"***":"***","***":"***")"},
        ShownCase{"no_strings", "not json SECRET-KEY", "*** *** ***"},
        ShownCase{"white_space_kept", "not\r\njson\t", "***\r\n***\t"}, ShownCase{"empty", "", ""}),
    [](const ::testing::TestParamInfo<ShownCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallisk::bridge
