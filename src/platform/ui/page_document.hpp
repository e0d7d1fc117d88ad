// The document the window loads: the root element #main and the patcher that applies batches.
#pragma once

#include <string>

namespace tallisk::ui {

std::string page_document();

}  // namespace tallisk::ui
