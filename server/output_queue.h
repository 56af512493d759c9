// The text waiting to go out on one client's stream. Its memory never exceeds the cap (a reader
// that falls further behind is refused more), and is given back once the queue has drained, so an
// idle session holds none of it.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace skyweave::server {

class OutputQueue {
 public:
  // A drained queue keeps storage up to this size for the next few records.
  static constexpr std::size_t kKeptBytes = 4096;

  explicit OutputQueue(std::size_t capBytes) : capBytes_(capBytes) {}

  // Appends text; false (and nothing appended) when the waiting text would pass the cap.
  bool append(std::string_view text);
  // The text waiting, oldest first.
  std::string_view waiting() const { return {storage_.get() + begin_, end_ - begin_}; }
  bool empty() const { return begin_ == end_; }
  // Forgets the first bytes of waiting() (they went out).
  void consume(std::size_t bytes);
  // Forgets everything and gives the memory back.
  void clear();

  std::size_t capBytes() const { return capBytes_; }
  std::size_t capacity() const { return capacity_; }

 private:
  std::size_t capBytes_;
  std::unique_ptr<char[]> storage_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace skyweave::server
