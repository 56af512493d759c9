/*
 * Writes timestamped operator lines, and for repeatable events keeps per-key state that limited
 * and forgetQuietKeys share. Both draw on one token bucket for the whole log.
 */
#include "event_log.h"

#include <ctime>

namespace skyweave::server {

std::string decimalText(double value) {
  char text[32];
  // "%g" drops trailing zeros, so 20 prints as "20" and 0.25 as "0.25".
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string secondsText(double seconds) { return decimalText(seconds) + " s"; }

void EventLog::line(std::string_view text) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm utc;
  gmtime_r(&now, &utc);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  // "%.*s" is used because a string_view need not end in a null character. The flush makes each
  // line appear at once.
  std::fprintf(out_, "%s %.*s\n", stamp, static_cast<int>(text.size()), text.data());
  std::fflush(out_);
}

void EventLog::writeWithCount(std::string_view text, unsigned heldBack) {
  if (heldBack == 0) return line(text);
  line(std::string(text) + " (" + std::to_string(heldBack) + " such lines held back)");
}

void EventLog::limited(std::string_view key, std::string_view text, Clock::time_point now) {
  auto [it, fresh] = keys_.try_emplace(std::string(key));
  KeyState& state = it->second;
  if ((!fresh && now - state.writtenAt < kRepeatInterval) || !budget_.take(now)) {
    // A new key that is held back still starts its interval now; otherwise its default time would
    // make it look quiet long ago.
    if (fresh) state.writtenAt = now;
    ++state.heldBack;
    state.lastHeldBack = text;
    return;
  }
  writeWithCount(text, state.heldBack);
  state = {now, 0, {}};
}

void EventLog::forgetQuietKeys(Clock::time_point now) {
  std::erase_if(keys_, [this, now](const auto& entry) {
    const KeyState& state = entry.second;
    if (now - state.writtenAt < kRepeatInterval) return false;
    if (state.heldBack > 0) {
      if (budget_.take(now)) {
        // The written line is itself one of those held back, so 5 held back are written as the
        // last one with "4 such lines held back".
        writeWithCount(state.lastHeldBack, state.heldBack - 1);
      } else {
        givenUp_ += state.heldBack;
      }
    }
    return true;
  });
  if (givenUp_ > 0 && budget_.take(now)) {
    line(std::to_string(givenUp_) +
         " further lines about misbehaving clients held back: too many at once");
    givenUp_ = 0;
  }
}

}  // namespace skyweave::server
