// Incremental, bounded framing of a client's TCP stream into lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace skyweave::server {

class LineReader {
 public:
  explicit LineReader(std::size_t maxLineBytes) : maxLineBytes_(maxLineBytes) {}
  std::size_t maxLineBytes() const { return maxLineBytes_; }

  // Takes received bytes and calls onLine(std::string_view) for every complete line, without its
  // line feed and without one carriage return before it, until onLine returns false. Returns
  // false when a line grows past maxLineBytes (the stream cannot be framed any further and the
  // connection should end).
  template <typename OnLine>
  bool feed(std::string_view received, OnLine&& onLine) {
    while (!received.empty()) {
      const std::size_t end = received.find('\n');
      const std::string_view piece = received.substr(0, end);
      if (pending_.size() + piece.size() > maxLineBytes_ + 1) return false;  // +1: a CR
      if (end == std::string_view::npos) {
        pending_.append(piece);
        return true;
      }
      received.remove_prefix(end + 1);
      std::string_view line = piece;
      if (!pending_.empty()) {
        pending_.append(piece);
        line = pending_;
      }
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.size() > maxLineBytes_) return false;
      const bool goOn = onLine(line);
      pending_.clear();
      if (!goOn) return true;
    }
    return true;
  }

 private:
  std::size_t maxLineBytes_;
  std::string pending_;
};

}  // namespace skyweave::server
