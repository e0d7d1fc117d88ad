/*
 * Gathers the handlers for the account messages every page answers into the bridge's table, each
 * under its own field.
 */
#include "view/account_methods.hpp"

#include "view/login.hpp"
#include "view/menu.hpp"
#include "view/project_list.hpp"

namespace tallisk {

bridge::AccountMethods account_methods() {
  return {
      .save_email = save_email,
      .save_api_key = save_api_key,
      .logout = logout,
      .navigate_main = navigate_main,
      .open_project = open_project,
  };
}

}  // namespace tallisk
