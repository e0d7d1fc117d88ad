// The value types of the state cells: one-field wrappers, so each cell is found in the
// component tree by its own type, each named for its debug text.
#pragma once

#include "platform/json/record.hpp"

#include <cstdint>
#include <string>

namespace tallisk {

// App-wide, provided by the root view.
using SigAutoLogin = json::Wrapper<"SigAutoLogin", bool>;
using SigApiKey = json::Wrapper<"SigApiKey", bool>;
using SigApiKeyValue = json::Wrapper<"SigApiKeyValue", std::string>;
using SigFromMainUI = json::Wrapper<"SigFromMainUI", bool>;
using SigFileOpen = json::Wrapper<"SigFileOpen", std::string>;
using SigCredits = json::Wrapper<"SigCredits", float>;

// Workspace, provided by the project page.
using SigRefSaved = json::Wrapper<"SigRefSaved", bool>;
using SigClassPicked = json::Wrapper<"SigClassPicked", bool>;
using SigTimer = json::Wrapper<"SigTimer", bool>;
using SigElapsed = json::Wrapper<"SigElapsed", std::uint64_t>;

// Toolbar cells, one pair per batch loop: the loop runs; a stop of it was asked for.
using SigToolUpload = json::Wrapper<"SigToolUpload", bool>;
using SigToolCancelUpload = json::Wrapper<"SigToolCancelUpload", bool>;
using SigToolIdentify = json::Wrapper<"SigToolIdentify", bool>;
using SigToolCancelIdentify = json::Wrapper<"SigToolCancelIdentify", bool>;
using SigToolMark = json::Wrapper<"SigToolMark", bool>;
using SigToolCancelMark = json::Wrapper<"SigToolCancelMark", bool>;

}  // namespace tallisk
