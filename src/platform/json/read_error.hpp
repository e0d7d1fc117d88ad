// The error of every JSON reader: a message and where the reader stood (0, 0 when the input was
// an already-parsed value).
#pragma once

#include <cstddef>
#include <string>

namespace tallisk::json {

struct JsonReadError {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;

  // The message alone without a position, else "{message} at line {line} column {column}".
  std::string display() const;
};

}  // namespace tallisk::json
