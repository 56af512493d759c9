// Lines of text over a socket between the weather library and its router process.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace skyweave::weather {

class LineChannel {
 public:
  // Uses fd without owning it.
  explicit LineChannel(int fd) : fd_(fd) {}

  // One read of what has arrived; false at the end of the stream, on an error, or when a line
  // grows past the channel's bound.
  bool fill();
  // The next whole line already read, without its line end.
  std::optional<std::string> nextLine();
  // Waits up to `bound` for a whole line; nothing at the end of the stream, on an error or when
  // the time is up.
  std::optional<std::string> waitLine(std::chrono::milliseconds bound);
  // Writes the line and its line end; false when the other side is gone.
  bool writeLine(std::string_view line);

 private:
  int fd_;
  std::string buffer_;
};

}  // namespace skyweave::weather
