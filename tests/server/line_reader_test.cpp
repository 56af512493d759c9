/*
 * Checks LineReader, which takes a byte stream in pieces of any size and hands each finished line,
 * without its line end, to a callback. A table of cases covers lines split over reads, CR LF
 * endings, empty lines and the 16-byte bound on a line, with a fresh reader for each case. A
 * second test shows that a callback returning false stops delivery of the rest of a read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "line_reader.h"

namespace skyweave::server {
namespace {

TEST(LineReader, FramesLinesAcrossReadsAndBoundsTheirLength) {
  const struct {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::string> lines;
    bool framed;
  } cases[] = {
      {"two lines in one read", {"a|b\nc\n"}, {"a|b", "c"}, true},
      {"a line over three reads", {"12|CALL", "SIGN|x", "|\n"}, {"12|CALLSIGN|x|"}, true},
      {"carriage return before the line feed", {"a\r\n", "b\r", "\n"}, {"a", "b"}, true},
      {"empty lines", {"\n\nz\n"}, {"", "", "z"}, true},
      {"an unfinished line waits", {"abc"}, {}, true},
      {"a line of exactly the limit", {std::string(16, 'x') + "\n"}, {std::string(16, 'x')}, true},
      {"one byte over the limit, finished", {std::string(17, 'x') + "\n"}, {}, false},
      {"an endless line", {std::string(10, 'x'), std::string(10, 'x')}, {}, false},
  };
  for (const auto& c : cases) {
    // Every case shares this 16-byte limit: a 16-byte line passes and a 17-byte one fails even
    // when finished.
    LineReader reader(16);
    std::vector<std::string> lines;
    bool framed = true;
    for (const std::string& read : c.reads) {
      // Once feed returns false, the && skips every later read. In "an endless line" the first 10
      // bytes are within the limit, so the bound can only be passed once 20 unfinished bytes are
      // pending.
      framed = framed && reader.feed(read, [&](std::string_view line) {
        lines.emplace_back(line);
        return true;
      });
    }
    EXPECT_EQ(framed, c.framed) << c.name;
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

TEST(LineReader, StopsDeliveringWhenTheReceiverIsDone) {
  LineReader reader(64);
  int delivered = 0;
  // The callback returns true for "a" (1 < 2) and false for "b" (2 < 2), so "c" is never delivered
  // and the count stays 2.
  reader.feed("a\nb\nc\n", [&](std::string_view) { return ++delivered < 2; });
  EXPECT_EQ(delivered, 2);
}

}  // namespace
}  // namespace skyweave::server
