// Shortest round-trip texts of 64-bit floating-point numbers, in the two forms the program writes.
#pragma once

#include <string>

namespace tallisk::json {

// The form of written JSON: always a fraction or an exponent ("2.5", "100.0", "1e16", "1e-7");
// decimal from 1e-5 up to below 1e16. Non-finite values give "NaN", "inf" and "-inf".
std::string float_json_text(double value);

// The form of debug texts: decimal with at least one fractional digit ("50.0", "0.0001") from
// 1e-4 up to below 1e16, otherwise the exponent form ("1e16", "1e-5", "1.5e-7").
std::string float_debug_text(double value);

}  // namespace tallisk::json
