// The TCP inbox fed by reads that the input describes: what it frames must be exactly what a
// plain line-by-line reading of the same text gives (while the text stays within the cap), and
// it must never hold more than its cap, whatever arrives.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "wire/server_records.h"

namespace {

using skyweave::ServerRecord;
using skyweave::TcpInbox;

bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The records of text read line by line, lines ended by runs of CR and LF or by "====" (with
// every "=" that follows those four).
std::vector<std::string> recordsByLine(const std::string& received) {
  std::string text;
  for (std::size_t i = 0; i < received.size();) {
    if (received[i] == '\r' || received[i] == '\n') {
      while (i < received.size() && (received[i] == '\r' || received[i] == '\n')) ++i;
      text += "====";
    } else {
      text += received[i++];
    }
  }
  std::vector<std::string> records;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("====", start)) != std::string::npos;
       start = std::min(text.find_first_not_of('=', end + 4), text.size())) {
    std::string_view line = std::string_view(text).substr(start, end - start);
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    int number = 0;
    if (digits == 0 || line.size() < digits + 3 || line[digits] != '|' ||
        !isWordChar(line[digits + 1]) || line[digits + 2] != '|' ||
        std::from_chars(line.data(), line.data() + digits, number).ec != std::errc()) {
      continue;
    }
    records.push_back(std::to_string(number) + std::string(line.substr(digits)));
  }
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  TcpInbox inbox;
  std::string received;  // every read's text, for the line-by-line reading
  std::vector<std::string> framed;
  bool pastCap = false;
  while (input.remaining_bytes() > 0) {
    // A read may come many times over, so that the cap is reached with small inputs.
    int times = input.ConsumeBool() ? input.ConsumeIntegralInRange(1, 100) : 1;
    std::string read = input.ConsumeRandomLengthString(1400);
    std::string_view text = std::string_view(read).substr(0, read.find('\0'));
    for (int i = 0; i < times; ++i) {
      inbox.append(read);
      received += text;
      pastCap = pastCap || received.size() > TcpInbox::kCapacity;
      FUZZ_CHECK(inbox.pending().size() <= TcpInbox::kCapacity);

      ServerRecord record{};
      for (std::string_view before = inbox.pending(); inbox.next(record);
           before = inbox.pending()) {
        FUZZ_CHECK(skyweave::fuzz::within(record.payload, before));
        FUZZ_CHECK(record.number >= 0 && isWordChar(record.type));
        FUZZ_CHECK(record.payload.find("====") == std::string_view::npos);
        FUZZ_CHECK(inbox.pending().size() < before.size());
        framed.push_back(std::to_string(record.number) + "|" + record.type + "|" +
                         std::string(record.payload));
      }
      // Whatever has ended has been framed or skipped: the rest is one unfinished line.
      std::string_view rest = inbox.pending();
      FUZZ_CHECK(rest.find("====") == std::string_view::npos);
      FUZZ_CHECK(rest.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos);
    }
  }
  if (!pastCap) FUZZ_CHECK(framed == recordsByLine(received));
  return 0;
}
