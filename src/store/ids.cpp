#include "store/ids.hpp"

#include "platform/crypto/random.hpp"
#include "platform/text/hex_digit.hpp"

#include <array>
#include <cstdint>

namespace tallisk::store {

std::string new_prefixed_id(std::string_view prefix) {
  std::array<std::uint8_t, 16> bytes;
  crypto::random_bytes(bytes);
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  std::string id(prefix);
  for (std::uint8_t b : bytes) text::append_hex_byte(id, b);
  return id;
}

ProjectFile sample_project(std::chrono::system_clock::time_point now) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
  ProjectFile project;
  project.name = "Sample Assessment";
  project.class_name = "Class 1-2";
  project.id = new_prefixed_id("WORK_");
  // A clock set before 1970 must not stop the start-up; such a project counts as made at 0.
  project.created_at = std::to_string(seconds < 0 ? 0 : seconds);
  return project;
}

}  // namespace tallisk::store
