// Records a server sends: "number|type|payload" lines on the TCP stream and one position record
// per UDP datagram. Framing and field reading for the client, and the writers the relay uses.
// The readers (TcpInbox, parseDatagramHead, parsePositionFields, integerPart) share compiled
// patterns and must stay on one thread; the writers keep no state.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "wire/vocabulary.h"

namespace skyweave {

// One framed TCP record. The payload view stays valid until the inbox it came from is changed.
struct ServerRecord {
  int number;
  char type;
  std::string_view payload;
};

// The TCP text received but not yet framed. Line-end runs become the terminator "====" as text
// arrives; next() hands out complete records in order. A record ends at the first "====", and
// every "=" right after those four belongs to the terminator too (a payload's own "=" before a
// line end would otherwise be left in front of the next record). Text at the front that can
// never begin a record is skipped up to the next terminator, and the inbox never holds more
// than kCapacity bytes: a line that does not fit is dropped whole and framing resumes after its
// terminator. A record still arriving (e.g. "12", "12|c" or "12|c|partial payload") waits for
// the rest.
class TcpInbox {
 public:
  static constexpr std::size_t kCapacity = 64 * 1024;

  // Takes the text of one read: the bytes up to the first zero byte, if any.
  void append(std::string_view received);
  // Consumes the next complete record at the front; false when none is complete yet.
  bool next(ServerRecord& record);
  // The unframed text held, with line ends already turned into terminators.
  std::string_view pending() const;
  // Forgets all of it, as at construction.
  void clear();

 private:
  void enforceCapacity();
  void forgetFrontLine();
  void passTerminator(std::size_t afterItsFourEquals);

  std::string text_;
  std::size_t start_ = 0;    // text before it has been framed or skipped
  std::size_t heldEnd_ = 0;  // end of the held text; while discarding, what follows is the
                             // open end ('=' only) of a line being dropped
  bool discarding_ = false;
  // What is known of the unfinished line at start_: its first frontScanned_ bytes hold no
  // terminator, and it has a record's whole head.
  std::size_t frontScanned_ = 0;
  bool frontHeadComplete_ = false;
  // The last terminator reached the end of the held text: "=" that arrive next belong to it.
  bool terminatorMayGoOn_ = false;
};

// Head of a position datagram: "number|type|". rest is the text after the head, up to the
// datagram's first zero byte if it has one.
struct DatagramHead {
  int number;
  char type;
  std::string_view rest;
};
std::optional<DatagramHead> parseDatagramHead(std::string_view datagram);

// The forty fields of a position record, indexed by position::Field, read group by group
// (position::kGroupFields). A group that does not match leaves its texts empty and its flag
// clear; the next group is tried where it would have started.
struct PositionFields {
  std::array<std::string_view, kForwardedPositionFields> text{};
  std::array<bool, position::kGroupCount> groupMatched{};
};
PositionFields parsePositionFields(std::string_view rest);

// The text before the first "." that follows a digit ("47" of "47.5", "-0" of "-0.5"), or empty.
std::string_view integerPart(std::string_view number);

// Writers used by a server: "number|type|payload\n", and "number|l|" followed by the first forty
// "|"-separated values of values, each followed by "|". appendPositionRecord returns false (and
// appends nothing) when values has fewer than forty fields.
void appendServerRecord(std::string& out, int number, char type, std::string_view payload);
bool appendPositionRecord(std::string& out, int number, std::string_view values);

}  // namespace skyweave
