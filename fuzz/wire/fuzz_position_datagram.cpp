// A position datagram read as the client reads it: head, the five field groups, and every
// field's number. Field texts stay inside the datagram and belong to the groups that matched,
// parseFloat agrees with the C library's strtod, and reals survive a write and a read.
#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "wire/number_format.h"
#include "wire/server_records.h"

namespace {

bool sameFloat(float a, float b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

void checkNumber(std::string_view text) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  const float read = skyweave::parseFloat(text);
  const std::string terminated(text);
  FUZZ_CHECK(sameFloat(read, static_cast<float>(strtod_l(terminated.c_str(), nullptr, cLocale))));
  std::string written;
  skyweave::appendFloat(written, {}, read);
  FUZZ_CHECK(sameFloat(skyweave::parseFloat(written), read));
  skyweave::parseInt(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view datagram(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(skyweave::fuzz::within(skyweave::integerPart(datagram), datagram));

  auto head = skyweave::parseDatagramHead(datagram);
  if (!head) return 0;
  FUZZ_CHECK(skyweave::fuzz::within(head->rest, datagram));
  FUZZ_CHECK(head->number >= 0);
  FUZZ_CHECK(head->rest.find('\0') == std::string_view::npos);

  skyweave::PositionFields fields = skyweave::parsePositionFields(head->rest);
  const char* previousEnd = head->rest.data();
  for (int group = 0; group < skyweave::position::kGroupCount; ++group) {
    const skyweave::position::GroupFields& range = skyweave::position::kGroupFields[group];
    for (int field = range.first; field < range.first + range.count; ++field) {
      std::string_view text = fields.text[field];
      if (!fields.groupMatched[group]) {
        FUZZ_CHECK(text.empty());
        continue;
      }
      // Matched fields follow one another through the datagram, one bar apart.
      FUZZ_CHECK(skyweave::fuzz::within(text, head->rest));
      FUZZ_CHECK(text.data() == previousEnd);
      FUZZ_CHECK(text.find_first_of("|\n") == std::string_view::npos);
      if (group == skyweave::position::kLightsGroup) {
        FUZZ_CHECK(text.size() == 1 && text[0] >= '0' && text[0] <= '9');
      }
      previousEnd = text.data() + text.size() + 1;
      checkNumber(text);
    }
  }
  return 0;
}
