// The value types of the app-wide and workspace state cells: one-field wrappers, so each cell
// is found in the component tree by its own type.
#pragma once

#include <cstdint>
#include <string>

namespace tallisk {

// App-wide, provided by the root view.
struct SigAutoLogin {
  bool value = false;
};
struct SigApiKey {
  bool value = false;
};
struct SigApiKeyValue {
  std::string value;
};
struct SigFromMainUI {
  bool value = false;
};
struct SigFileOpen {
  std::string value;
};
struct SigCredits {
  float value = 0;
};

// Workspace, provided by the project page.
struct SigRefSaved {
  bool value = false;
};
struct SigClassPicked {
  bool value = false;
};
struct SigTimer {
  bool value = false;
};
struct SigElapsed {
  std::uint64_t value = 0;
};

}  // namespace tallisk
