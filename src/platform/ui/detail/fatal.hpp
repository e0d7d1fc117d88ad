// The view framework's fatal stops: a clear line on standard error, then the end of the program.
#pragma once

#include <string>
#include <string_view>
#include <typeinfo>

namespace tallisk::ui::detail {

[[noreturn]] void fatal(std::string_view message);

// The readable name of a type, for messages.
std::string type_name(const std::type_info& type);

}  // namespace tallisk::ui::detail
