// The bodies of the page messages, as the pages provide them through the view context: the root
// view those every page answers, the workspace page its own. The dispatcher reads each message
// and its payload and runs the body provided to the page whose listener received it, or says
// that page has none.
#pragma once

#include <functional>
#include <string>

namespace tallisk::bridge {

// The login flow's, the menu's and the project list's messages, answered on every page.
struct AccountMethods {
  std::function<void(std::string email)> save_email;
  std::function<void(std::string api_key)> save_api_key;
  std::function<void()> logout;
  std::function<void()> navigate_main;
  std::function<void(std::string path)> open_project;
};

struct WorkspaceMethods {
  // "do_save_project", after its "do_save_project called".
  std::function<void()> save_project;
  // "do_back_project", after its "do_back_project called".
  std::function<void()> back_project;
  // "do_quit_project" and "do_quit_project_cancel": the answers to the question Quit asks.
  std::function<void()> quit_project;
  std::function<void()> quit_project_cancel;
  std::function<void(std::string sid)> delete_local;
  std::function<void(std::string sid, std::string name)> save_name;
  std::function<void(std::string sid)> manual;
};

}  // namespace tallisk::bridge
