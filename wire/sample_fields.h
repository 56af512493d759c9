// The sample fields a relay of ours appends after a position record's fortieth "|", where a
// plug-in that does not know them reads nothing: a marker no number can be, then the relay's
// sequence number of the sender's reports and the sample's age in milliseconds when the relay
// sent it, each followed by "|". A relay that does not know them may pass other text there
// (the sender's own time stamps): without the marker it is no sample fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace skyweave {

struct SampleFields {
  std::uint32_t sequence;  // grows by one with every report of the sender the relay passes on
  std::uint32_t ageMs;     // from the sender's sampling to the relay's sending to this receiver
};

inline constexpr std::string_view kSampleFieldsMarker = "sw";
// The longest sample fields: the marker and two ten-digit numbers, each with its "|".
inline constexpr std::size_t kMaxSampleFieldsBytes = kSampleFieldsMarker.size() + 1 + 2 * 11;

// Appends "sw|sequence|age|".
void appendSampleFields(std::string& out, SampleFields fields);

// The text after the fortieth "|" of values (a record's text after its head, or a relay's
// forwarded values), or nothing when it has fewer bars.
std::optional<std::string_view> textAfterFortiethBar(std::string_view values);

// Reads sample fields at the start of text: the marker, then two decimal numbers of 32 bits,
// each ended by "|". Anything else (no marker, a number out of range, a missing bar) is none.
std::optional<SampleFields> parseSampleFields(std::string_view text);

}  // namespace skyweave
