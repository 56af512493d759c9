// The text waiting to go out on one client's stream. Its memory never exceeds the cap (rounded up
// to whole pages), a reader that falls further behind is refused more, and storage larger than
// what a drained queue keeps is mapped for the queue alone: it goes back to the system the moment
// the queue has drained or ends, whatever else the heap holds around it.
#pragma once

#include <cstddef>
#include <string_view>

namespace skyweave::server {

class OutputQueue {
 public:
  // A drained queue keeps storage up to this size (from the heap) for the next few records;
  // text comes in bursts of a few hundred bytes and mostly goes out at once.
  static constexpr std::size_t kKeptBytes = 1024;

  explicit OutputQueue(std::size_t capBytes) : capBytes_(capBytes) {}
  ~OutputQueue() { clear(); }
  OutputQueue(const OutputQueue&) = delete;
  OutputQueue& operator=(const OutputQueue&) = delete;

  // Appends text; false (and nothing appended) when the waiting text would pass the cap.
  bool append(std::string_view text);
  // The text waiting, oldest first.
  std::string_view waiting() const { return {storage_ + begin_, end_ - begin_}; }
  bool empty() const { return begin_ == end_; }
  // Forgets the first bytes of waiting() (they went out).
  void consume(std::size_t bytes);
  // Forgets everything and gives the memory back.
  void clear();

  std::size_t capBytes() const { return capBytes_; }
  std::size_t capacity() const { return capacity_; }

 private:
  // Storage of at least bytes: from the heap up to kKeptBytes, else whole pages of its own.
  // Sets bytes to what it got.
  static char* allocate(std::size_t& bytes);
  static void release(char* storage, std::size_t bytes);

  std::size_t capBytes_;
  char* storage_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace skyweave::server
