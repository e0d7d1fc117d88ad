// The logging facility: records with a level and a target, kept apart from standard output and
// standard error. The program installs no sink, so a record reaches only a sink a test installs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tallisk::log {

enum class Level { info, error };

struct Record {
  Level level;
  std::string target;
  std::string text;

  friend bool operator==(const Record&, const Record&) = default;
};

// Any thread. Handed to the installed sink, else dropped.
void record(Level level, std::string_view target, std::string_view text);

// While alive, the sink: keeps every record, in order.
class RecordCapture {
 public:
  RecordCapture();
  ~RecordCapture();
  RecordCapture(const RecordCapture&) = delete;
  RecordCapture& operator=(const RecordCapture&) = delete;

  std::vector<Record> records() const;

 private:
  friend void record(Level level, std::string_view target, std::string_view text);
  std::vector<Record> records_;
};

}  // namespace tallisk::log
