/*
 * Checks random_bytes by what it observably does: two draws differ, bytes outside the span stay
 * untouched, a buffer larger than one kernel call is filled to its tail, and empty spans write
 * nothing.
 */
#include "platform/crypto/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace tallisk::crypto {
namespace {

TEST(RandomBytes, TwoDrawsDiffer) {
  std::array<std::uint8_t, 32> first{};
  std::array<std::uint8_t, 32> second{};
  random_bytes(first);
  random_bytes(second);
  // Two equal 32-byte draws are so unlikely that equality means a buffer was not filled.
  EXPECT_NE(first, second);
}

TEST(RandomBytes, WritesOnlyInsideTheSpan) {
  // Eight 0xaa guard bytes on each side must survive around the 48 filled ones.
  std::vector<std::uint8_t> buffer(64, 0xaa);
  random_bytes(std::span(buffer).subspan(8, 48));
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + 8, [](auto b) { return b == 0xaa; }));
  EXPECT_TRUE(std::all_of(buffer.end() - 8, buffer.end(), [](auto b) { return b == 0xaa; }));
  EXPECT_FALSE(std::all_of(buffer.begin() + 8, buffer.end() - 8, [](auto b) { return b == 0xaa; }));
}

TEST(RandomBytes, FillsABufferLargerThanOneKernelCallGives) {
  // getrandom(2) returns at most 32 MiB - 1 per call; the tail must still be filled.
  std::vector<std::uint8_t> buffer(33 * 1024 * 1024, 0);
  random_bytes(buffer);
  EXPECT_FALSE(std::all_of(buffer.end() - 64, buffer.end(), [](auto b) { return b == 0; }));
}

TEST(RandomBytes, AnEmptySpanReturnsAndWritesNothing) {
  std::vector<std::uint8_t> buffer(16, 0xaa);
  random_bytes(std::span(buffer).subspan(8, 0));
  random_bytes({});
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(16, 0xaa));
}

}  // namespace
}  // namespace tallisk::crypto
