#include "wire/server_records.h"

#include <algorithm>
#include <utility>

#include "wire/number_format.h"
#include "wire/pattern.h"

namespace skyweave {

namespace {

constexpr std::string_view kTerminator = "====";

// The bytes of a read up to its first zero byte: received text never carries one.
std::string_view beforeZeroByte(std::string_view received) {
  return received.substr(0, received.find('\0'));
}

// Length of the run of '=' that ends text, at most three: the start of a terminator that the
// next read may complete.
std::size_t openTerminatorBytes(std::string_view text) {
  std::size_t count = 0;
  while (count < 3 && count < text.size() && text[text.size() - 1 - count] == '=') ++count;
  return count;
}

// End of the terminator whose "====" start at terminator: its four "=" and every "=" after them.
std::size_t terminatorEnd(std::string_view text, std::size_t terminator) {
  return std::min(text.find_first_not_of('=', terminator + kTerminator.size()), text.size());
}

std::string repeated(std::string_view piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text.append(piece);
  return text;
}

// Consumes one field group of a position record into its texts: reals as any text up to the next
// "|", lights as one digit each.
template <int Group>
bool consumeGroup(std::string_view& rest, PositionFields& fields) {
  constexpr position::GroupFields kGroup = position::kGroupFields[Group];
  static const Pattern kFields(
      repeated(Group == position::kLightsGroup ? "(\\d)\\|" : "(.*?)\\|", kGroup.count),
      Pattern::Mode::Consume);
  return [&]<std::size_t... Index>(std::index_sequence<Index...>) {
    return kFields.consume(rest, &fields.text[kGroup.first + Index]...);
  }
  (std::make_index_sequence<kGroup.count>());
}

}  // namespace

void TcpInbox::append(std::string_view received) {
  received = beforeZeroByte(received);
  // Framed records are handed out as views, so consumed text goes only now, when views of it
  // are no longer valid anyway.
  text_.erase(0, start_);
  heldEnd_ -= start_;
  start_ = 0;

  static const Pattern kLineEnds("[\\r\\n]+", Pattern::Mode::Search);
  const std::size_t appendedAt = text_.size();
  kLineEnds.replaceAll(received, kTerminator, text_);

  if (terminatorMayGoOn_) {
    const std::size_t goesOnTo = std::min(text_.find_first_not_of('=', appendedAt), text_.size());
    text_.erase(appendedAt, goesOnTo - appendedAt);
    terminatorMayGoOn_ = appendedAt == text_.size();
  }
  if (discarding_) {
    // The tail from heldEnd_ on belongs to a dropped line: at most three '=' of it are still
    // held, in case the new text completes the terminator that ends it.
    std::size_t terminator = text_.find(kTerminator, heldEnd_);
    if (terminator == std::string::npos) {
      std::string_view tail = std::string_view(text_).substr(heldEnd_);
      text_.erase(heldEnd_, tail.size() - openTerminatorBytes(tail));
      return;
    }
    text_.erase(heldEnd_, terminatorEnd(text_, terminator) - heldEnd_);
    discarding_ = false;
    terminatorMayGoOn_ = heldEnd_ == text_.size();
  }
  heldEnd_ = text_.size();
  if (heldEnd_ - start_ > kCapacity) enforceCapacity();
}

void TcpInbox::enforceCapacity() {
  // Whole lines that fit stay; the first line that reaches past the cap is dropped. If its
  // terminator has arrived the lines after it get their chance, otherwise the inbox drops text
  // until that terminator comes.
  forgetFrontLine();
  while (heldEnd_ - start_ > kCapacity) {
    std::size_t lineStart = start_;
    std::size_t terminator = text_.find(kTerminator, lineStart);
    while (terminator != std::string::npos &&
           terminatorEnd(text_, terminator) <= start_ + kCapacity) {
      lineStart = terminatorEnd(text_, terminator);
      terminator = text_.find(kTerminator, lineStart);
    }
    if (terminator == std::string::npos) {
      std::string_view line = std::string_view(text_).substr(lineStart);
      text_.erase(lineStart, line.size() - openTerminatorBytes(line));
      heldEnd_ = lineStart;
      discarding_ = true;
      return;
    }
    std::size_t lineEnd = terminatorEnd(text_, terminator);
    text_.erase(lineStart, lineEnd - lineStart);
    heldEnd_ -= lineEnd - lineStart;
  }
}

bool TcpInbox::next(ServerRecord& record) {
  static const Pattern kRecord("(\\d+)\\|(\\w)\\|(.*?)(====)", Pattern::Mode::Consume);
  // What a record's line may look like before its end has arrived; the last capture is set once
  // the head is complete.
  static const Pattern kRecordStart("(\\d+)(?:\\|(?:\\w(\\|.*)?)?)?", Pattern::Mode::FullMatch);

  for (;;) {
    std::string_view held = pending();
    if (held.empty()) return false;
    // A record arriving in many reads is searched only where it has grown.
    std::size_t terminator = held.find(kTerminator, frontScanned_ >= 3 ? frontScanned_ - 3 : 0);
    if (terminator != std::string_view::npos) {
      forgetFrontLine();
      std::string_view rest = held;
      std::string_view type;
      if (kRecord.consume(rest, &record.number, &type, &record.payload)) {
        record.type = type[0];
        passTerminator(start_ + held.size() - rest.size());
        return true;
      }
      // The line has ended without becoming a record (a lone terminator, the rest of a payload
      // that held "====", a number past the int range, any malformed line): skip it.
      passTerminator(start_ + terminator + kTerminator.size());
      continue;
    }
    frontScanned_ = held.size();
    if (frontHeadComplete_) return false;  // a record's payload still arriving
    int number = 0;
    std::string_view afterHead;
    if (kRecordStart.fullMatch(held, &number, &afterHead)) {
      frontHeadComplete_ = !afterHead.empty();
      return false;  // a record still arriving
    }
    // A line that can never become a record and whose end has not arrived: drop it, and what
    // follows until its terminator comes.
    forgetFrontLine();
    start_ = heldEnd_ - openTerminatorBytes(held);
    heldEnd_ = start_;
    discarding_ = true;
    return false;
  }
}

// Moves start_ past a terminator, from just after its four "=" on past every "=" that follows.
void TcpInbox::passTerminator(std::size_t afterItsFourEquals) {
  start_ = std::min(text_.find_first_not_of('=', afterItsFourEquals), heldEnd_);
  terminatorMayGoOn_ = start_ == heldEnd_;
}

void TcpInbox::forgetFrontLine() {
  frontScanned_ = 0;
  frontHeadComplete_ = false;
}

void TcpInbox::clear() { *this = TcpInbox(); }

std::string_view TcpInbox::pending() const {
  return std::string_view(text_).substr(start_, heldEnd_ - start_);
}

std::optional<DatagramHead> parseDatagramHead(std::string_view datagram) {
  static const Pattern kHead("(\\d+)\\|(\\w)\\|", Pattern::Mode::Consume);
  DatagramHead head{};
  std::string_view rest = beforeZeroByte(datagram);
  std::string_view type;
  if (!kHead.consume(rest, &head.number, &type)) return std::nullopt;
  head.type = type[0];
  head.rest = rest;
  return head;
}

PositionFields parsePositionFields(std::string_view rest) {
  PositionFields fields;
  // Group after group, first to last: a comma fold runs in order.
  [&]<int... Group>(std::integer_sequence<int, Group...>) {
    ((fields.groupMatched[Group] = consumeGroup<Group>(rest, fields)), ...);
  }
  (std::make_integer_sequence<int, position::kGroupCount>());
  return fields;
}

std::string_view integerPart(std::string_view number) {
  static const Pattern kBeforePoint("(.*?\\d+)\\.", Pattern::Mode::Search);
  std::string_view part;
  kBeforePoint.search(number, &part);
  return part;
}

void appendServerRecord(std::string& out, int number, char type, std::string_view payload) {
  appendInt(out, {}, number);
  out.push_back('|');
  out.push_back(type);
  out.push_back('|');
  // The payload must frame as exactly this one record at the client, whatever a pilot typed:
  // line ends and zero bytes would end it early, four '=' in a row would too, and a '=' just
  // before the line end would join the terminator and leave the rest in front of the next record.
  std::size_t equalsWritten = 0;  // of the current run of '='
  for (char c : payload) {
    if (c == '=') {
      if (equalsWritten < kTerminator.size() - 1) {
        out.push_back(c);
        ++equalsWritten;
      }
      continue;
    }
    equalsWritten = 0;
    out.push_back(c == '\r' || c == '\n' || c == '\0' ? ' ' : c);
  }
  out.resize(out.size() - equalsWritten);
  out.push_back('\n');
}

bool appendPositionRecord(std::string& out, int number, std::string_view values) {
  std::size_t fieldsEnd = 0;
  for (int field = 1; field < kForwardedPositionFields; ++field) {
    fieldsEnd = values.find('|', fieldsEnd);
    if (fieldsEnd == std::string_view::npos) return false;
    ++fieldsEnd;
  }
  fieldsEnd = std::min(values.find('|', fieldsEnd), values.size());
  appendInt(out, {}, number);
  out.push_back('|');
  out.push_back(kPositionRecord);
  out.push_back('|');
  out.append(values.substr(0, fieldsEnd)).push_back('|');
  return true;
}

}  // namespace skyweave
