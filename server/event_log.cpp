#include "event_log.h"

#include <ctime>

namespace skyweave::server {

void EventLog::line(std::string_view text) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm utc;
  gmtime_r(&now, &utc);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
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
  if (!fresh && now - state.writtenAt < kRepeatInterval) {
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
    if (state.heldBack > 0) writeWithCount(state.lastHeldBack, state.heldBack - 1);
    return true;
  });
}

}  // namespace skyweave::server
