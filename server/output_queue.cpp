#include "output_queue.h"

#include <algorithm>
#include <cstring>

namespace skyweave::server {

bool OutputQueue::append(std::string_view text) {
  const std::size_t waitingBytes = end_ - begin_;
  if (waitingBytes + text.size() > capBytes_) return false;
  if (end_ + text.size() > capacity_) {
    const std::size_t needed = waitingBytes + text.size();
    if (needed <= capacity_) {
      std::memmove(storage_.get(), storage_.get() + begin_, waitingBytes);
    } else {
      // Doubling keeps appends cheap; the cap bounds it.
      const std::size_t grown = std::min(capBytes_, std::max({needed, 2 * capacity_, kKeptBytes}));
      auto larger = std::make_unique_for_overwrite<char[]>(grown);
      if (waitingBytes > 0) std::memcpy(larger.get(), storage_.get() + begin_, waitingBytes);
      storage_ = std::move(larger);
      capacity_ = grown;
    }
    begin_ = 0;
    end_ = waitingBytes;
  }
  if (!text.empty()) std::memcpy(storage_.get() + end_, text.data(), text.size());
  end_ += text.size();
  return true;
}

void OutputQueue::consume(std::size_t bytes) {
  begin_ += std::min(bytes, end_ - begin_);
  if (begin_ != end_) return;
  begin_ = end_ = 0;
  if (capacity_ > kKeptBytes) clear();
}

void OutputQueue::clear() {
  storage_.reset();
  capacity_ = begin_ = end_ = 0;
}

}  // namespace skyweave::server
