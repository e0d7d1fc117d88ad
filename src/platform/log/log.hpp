// The program's one-line diagnostics: standard output for progress, standard error for failures.
// Tests swap the streams for buffers with LogCapture.
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace tallisk::log {

// Writes the text and a line end to standard output.
void out(std::string_view line);
// Writes the text without a line end: the next output continues the same line.
void out_partial(std::string_view text);
// Writes the text and a line end to standard error.
void err(std::string_view line);
// A fatal stop: writes the line to standard error and ends the process at once with status 1,
// without running destructors that other threads may still be using.
[[noreturn]] void fatal(std::string_view line);

template <class... A>
void out(fmt::format_string<A...> format, A&&... args) {
  out(std::string_view(fmt::format(format, std::forward<A>(args)...)));
}
template <class... A>
void err(fmt::format_string<A...> format, A&&... args) {
  err(std::string_view(fmt::format(format, std::forward<A>(args)...)));
}

// While alive, everything written goes into these buffers instead of the real streams.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string out() const;
  std::string err() const;
  void clear();

 private:
  friend void write(bool to_err, std::string_view text);
  std::string out_;
  std::string err_;
};

}  // namespace tallisk::log
