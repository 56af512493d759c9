/*
 * Writes and reads the sample fields after a position record's bars: appendSampleFields emits
 * marker, sequence and age, textAfterFortiethBar finds where they would begin, and
 * parseSampleFields checks the marker before taking two bar-ended numbers.
 */
#include "wire/sample_fields.h"

#include <charconv>

#include "wire/vocabulary.h"

namespace skyweave {
namespace {

// A decimal number of 32 bits up to the next "|", which it consumes.
bool takeNumber(std::string_view& text, std::uint32_t& value) {
  const std::size_t bar = text.find('|');
  // No number ("||") or no bar fails; from_chars must then use every byte up to the bar, so "12a|"
  // or a value past 4294967295 fails.
  if (bar == 0 || bar == std::string_view::npos) return false;
  const char* const end = text.data() + bar;
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return false;
  text.remove_prefix(bar + 1);
  return true;
}

}  // namespace

void appendSampleFields(std::string& out, SampleFields fields) {
  out.append(kSampleFieldsMarker);
  out.push_back('|');
  out.append(std::to_string(fields.sequence)).push_back('|');
  out.append(std::to_string(fields.ageMs)).push_back('|');
}

std::optional<std::string_view> textAfterFortiethBar(std::string_view values) {
  std::size_t next = 0;
  // Each pass moves past one more bar; the result starts just after the last one and may be empty.
  for (int bar = 0; bar < kForwardedPositionFields; ++bar) {
    const std::size_t found = values.find('|', next);
    if (found == std::string_view::npos) return std::nullopt;
    next = found + 1;
  }
  return values.substr(next);
}

std::optional<SampleFields> parseSampleFields(std::string_view text) {
  if (!text.starts_with(kSampleFieldsMarker) || text.size() <= kSampleFieldsMarker.size() ||
      text[kSampleFieldsMarker.size()] != '|') {
    return std::nullopt;
  }
  text.remove_prefix(kSampleFieldsMarker.size() + 1);
  SampleFields fields{};
  if (!takeNumber(text, fields.sequence) || !takeNumber(text, fields.ageMs)) return std::nullopt;
  return fields;
}

}  // namespace skyweave
