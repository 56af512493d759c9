#include <gtest/gtest.h>

#include <string>

#include "output_queue.h"

namespace skyweave::server {
namespace {

// Whatever a reader does, the queue's memory stays within its cap, text comes out in order, and
// a drained queue gives its memory back.
TEST(OutputQueue, HoldsNoMoreThanItsCapAndGivesTheMemoryBack) {
  constexpr std::size_t kCap = 64 * 1024;
  OutputQueue queue(kCap);
  std::string expected;
  std::size_t written = 0;
  char next = 'a';
  // A reader that takes a little less than it is given, until the cap refuses more.
  for (std::size_t size = 1; queue.append(std::string(size, next)); size = size * 3 % 5000 + 1) {
    expected.append(size, next);
    next = next == 'z' ? 'a' : static_cast<char>(next + 1);
    const std::size_t taken = std::min(size * 2 / 3, queue.waiting().size());
    ASSERT_EQ(queue.waiting(), std::string_view(expected).substr(written));
    queue.consume(taken);
    written += taken;
    ASSERT_LE(queue.capacity(), kCap);
  }
  EXPECT_GT(queue.waiting().size() + 5000, kCap);
  EXPECT_FALSE(queue.append(std::string(kCap - queue.waiting().size() + 1, 'x')));
  EXPECT_TRUE(queue.append(std::string(kCap - queue.waiting().size(), 'x')));
  EXPECT_EQ(queue.capacity(), kCap);

  queue.consume(kCap);
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.capacity(), 0u) << "a drained queue keeps no large storage";
  ASSERT_TRUE(queue.append("small"));
  queue.consume(5);
  EXPECT_EQ(queue.capacity(), OutputQueue::kKeptBytes) << "nor does it free small storage";
}

}  // namespace
}  // namespace skyweave::server
