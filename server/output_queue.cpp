/*
 * Keeps the waiting text in one buffer between begin_ and end_: append() writes at end_ and
 * consume() advances begin_. When text no longer fits after end_, the waiting part is slid to the
 * front or copied into larger storage. allocate() reports the rounded size back because release()
 * must be handed that same size to choose delete[] or munmap.
 */
#include "output_queue.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace skyweave::server {

char* OutputQueue::allocate(std::size_t& bytes) {
  if (bytes <= kKeptBytes) return new char[bytes];
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  bytes = (bytes + page - 1) / page * page;
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) throw std::bad_alloc();
  return static_cast<char*>(pages);
}

void OutputQueue::release(char* storage, std::size_t bytes) {
  if (storage == nullptr) return;
  if (bytes <= kKeptBytes) {
    delete[] storage;
  } else {
    munmap(storage, bytes);
  }
}

bool OutputQueue::append(std::string_view text) {
  const std::size_t waitingBytes = end_ - begin_;
  if (waitingBytes + text.size() > capBytes_) return false;
  if (end_ + text.size() > capacity_) {
    const std::size_t needed = waitingBytes + text.size();
    if (needed <= capacity_) {
      std::memmove(storage_, storage_ + begin_, waitingBytes);
    } else {
      // Doubling keeps appends cheap; the cap bounds it.
      std::size_t grown = std::min(capBytes_, std::max({needed, 2 * capacity_, kKeptBytes}));
      // With 4096-byte pages, a capacity of 1024, 900 bytes waiting and 300 appended, needed is
      // 1200 and grown is max(1200, 2048, 1024) = 2048 below the cap, which allocate() rounds to
      // 4096 mapped bytes.
      char* larger = allocate(grown);
      if (waitingBytes > 0) std::memcpy(larger, storage_ + begin_, waitingBytes);
      release(storage_, capacity_);
      storage_ = larger;
      capacity_ = grown;
    }
    begin_ = 0;
    end_ = waitingBytes;
  }
  if (!text.empty()) std::memcpy(storage_ + end_, text.data(), text.size());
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
  release(storage_, capacity_);
  storage_ = nullptr;
  capacity_ = begin_ = end_ = 0;
}

}  // namespace skyweave::server
