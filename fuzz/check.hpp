// A broken invariant aborts, so that libFuzzer keeps the input as a crash like any other fault;
// the stack comes first, as the sanitizers leave an abort without one.
#pragma once

#include <sanitizer/common_interface_defs.h>

#include <cstdio>
#include <cstdlib>

namespace tallisk::fuzz {

inline void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken invariant: %s\n", what);
  __sanitizer_print_stack_trace();
  std::abort();
}

}  // namespace tallisk::fuzz
