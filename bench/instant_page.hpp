// A page for the render benchmarks: it confirms every batch at once and remembers the size of
// the last, so a frame's cost and its batch's bytes can be read without a web view.
#pragma once

#include "platform/ui/page_connection.hpp"
#include "platform/ui/runtime.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tallisk::bench {

class InstantPage final : public ui::PageConnection {
 public:
  void send_batch(std::string batch_json) override {
    last_size = batch_json.size();
    pending = nlohmann::json::parse(batch_json).at("n").get<std::uint64_t>();
  }
  // The page's answer that the last batch is applied.
  void confirm(ui::Runtime& runtime) const {
    runtime.on_page_message("{\"t\":\"done\",\"n\":" + std::to_string(pending) + "}");
  }

  std::size_t last_size = 0;
  std::uint64_t pending = 0;
};

}  // namespace tallisk::bench
