/*
 * Checks that EventLog.limited throttles its output. Each key writes at most one line per
 * kRepeatInterval, and forgetQuietKeys later writes the last held-back repeat with a count. Output
 * across many keys is capped at kLimitedBurst lines, with one closing line counting the rest. The
 * test reads the log's temporary file back after each phase.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "event_log.h"

namespace skyweave::server {
namespace {

// The log's writes move the file position to the end, so the file is rewound before reading. Lines
// longer than 511 characters would be split in two.
std::vector<std::string> linesOf(std::FILE* file) {
  std::rewind(file);
  std::vector<std::string> lines;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, file)) lines.emplace_back(buffer);
  return lines;
}

// One address repeating itself gives one line per interval; thousands of addresses at once give
// no more than the log's budget, and a count of what was held back.
TEST(EventLog, FloodsShowAsFewLinesWithTheirCounts) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
  EventLog log(file.get());
  Clock::time_point now{};
  // Fifty calls with one key in one instant give one written line.
  for (int i = 0; i < 50; ++i) log.limited("one address", "refused once more", now);
  ASSERT_EQ(linesOf(file.get()).size(), 1u);
  now += EventLog::kRepeatInterval;
  log.forgetQuietKeys(now);
  std::vector<std::string> lines = linesOf(file.get());
  ASSERT_EQ(lines.size(), 2u);
  // The count is 48: the first call was written, and the fiftieth is the line shown here.
  EXPECT_NE(lines[1].find("refused once more (48 such lines held back)"), std::string::npos)
      << "the last repeat, with the count of the others: " << lines[1];

  constexpr int kAddresses = 5000;
  for (int i = 0; i < kAddresses; ++i) {
    log.limited("address " + std::to_string(i), "refused address " + std::to_string(i), now);
  }
  const auto burst = static_cast<std::size_t>(EventLog::kLimitedBurst);
  // The 48-repeat line above used one unit of the budget.
  EXPECT_EQ(linesOf(file.get()).size(), 1 + burst) << "the budget's burst, less the line above";

  now += EventLog::kRepeatInterval;
  log.forgetQuietKeys(now);
  now += std::chrono::seconds(1);
  log.forgetQuietKeys(now);
  lines = linesOf(file.get());
  ASSERT_EQ(lines.size(), 1 + 2 * burst + 1);
  // Of the 2*burst+2 lines, two came from the first address and one is the closing count, which
  // leaves 2*burst−1 address lines. With a burst of 10, for example, 19 addresses would be written
  // and "4981 further lines" reported.
  const std::size_t addressesWritten = 2 * burst - 1;
  EXPECT_NE(lines.back().find(std::to_string(kAddresses - addressesWritten) + " further lines"),
            std::string::npos)
      << lines.back();
}

}  // namespace
}  // namespace skyweave::server
