// The bodies of the page messages that only the workspace page answers. The page provides them
// through the view context; the dispatcher reads each message and its payload and runs the body
// of the page whose listener received it, or says that page has no workspace.
#pragma once

#include <functional>
#include <string>

namespace tallisk::bridge {

struct WorkspaceMethods {
  // "do_save_project", after its "do_save_project called".
  std::function<void()> save_project;
  // "do_back_project", after its "do_back_project called".
  std::function<void()> back_project;
  std::function<void(std::string sid)> delete_local;
  std::function<void(std::string sid, std::string name)> save_name;
  std::function<void(std::string sid)> manual;
};

}  // namespace tallisk::bridge
