// Regular expressions as the plug-in uses them, on PCRE2. A Pattern is compiled once (usually a
// function-local static) for one way of matching, and anchored at compile time where that way
// is anchored, so that PCRE2's JIT serves every match.
//
// Captures convert to std::string_view (a view into the matched text), std::string (a copy) or
// int (a decimal integer with an optional minus sign that must fit in 32 bits and take the whole
// capture). Passing fewer targets than the pattern has captures leaves the later ones unread.
// A match assigns its targets only when the match and every conversion succeed; otherwise no
// target is touched.
//
// Not thread-safe: each Pattern keeps one set of match data that every match reuses, so one
// Pattern must not be used by two threads at once. The plug-in runs on one thread.
#pragma once

#include <pcre2.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace skyweave {

class Pattern {
 public:
  enum class Mode {
    Consume,    // match at the start of the text only; the match may end anywhere
    FullMatch,  // match the whole text
    Search,     // the leftmost match anywhere; also the mode of replaceAll
  };

  // Compiles expression for mode. An expression that does not compile is a programming error:
  // the process aborts with PCRE2's message.
  Pattern(std::string_view expression, Mode mode);
  ~Pattern();
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  // Consume mode: matches at the start of text and, on success, moves text past the match.
  template <typename... Targets>
  bool consume(std::string_view& text, Targets*... targets) const {
    requireMode(Mode::Consume);
    std::size_t matchStart = 0, matchEnd = 0;
    if (!match(text, 0, matchStart, matchEnd) || !assign(text, targets...)) return false;
    text.remove_prefix(matchEnd);
    return true;
  }

  // Full-match mode: true when the whole text matches.
  template <typename... Targets>
  bool fullMatch(std::string_view text, Targets*... targets) const {
    requireMode(Mode::FullMatch);
    std::size_t matchStart = 0, matchEnd = 0;
    return match(text, 0, matchStart, matchEnd) && assign(text, targets...);
  }

  // Search mode: true when the pattern matches anywhere in text (captures of the leftmost match).
  template <typename... Targets>
  bool search(std::string_view text, Targets*... targets) const {
    requireMode(Mode::Search);
    std::size_t matchStart = 0, matchEnd = 0;
    return match(text, 0, matchStart, matchEnd) && assign(text, targets...);
  }

  // Search mode: appends text to out with every non-overlapping match replaced by replacement,
  // taken literally. Returns the number of matches replaced.
  int replaceAll(std::string_view text, std::string_view replacement, std::string& out) const;

 private:
  // Runs the compiled pattern over text from startOffset; on success the match's offsets are in
  // matchStart and matchEnd and the captures' in the match data.
  bool match(std::string_view text, std::size_t startOffset, std::size_t& matchStart,
             std::size_t& matchEnd) const;
  // Capture index (1-based) of the last match, or an empty view when it did not take part.
  std::string_view capture(std::string_view text, int index) const;
  void requireMode(Mode mode) const;
  [[noreturn]] void fail(const char* problem) const;

  static bool convert(std::string_view captured, std::string_view& out) {
    out = captured;
    return true;
  }
  static bool convert(std::string_view captured, std::string& out) {
    out.assign(captured);
    return true;
  }
  static bool convert(std::string_view captured, int& out);

  // Converts every capture into a temporary first, so that a failed conversion leaves every
  // target untouched.
  template <typename... Targets>
  bool assign(std::string_view text, Targets*... targets) const {
    if (static_cast<int>(sizeof...(Targets)) > captureCount_) fail("more targets than captures");
    if constexpr (sizeof...(Targets) == 0) {
      return true;
    } else {
      std::tuple<Targets...> values;
      bool converted = std::apply(
          [&](auto&... value) {
            int index = 0;
            return (convert(capture(text, ++index), value) && ...);
          },
          values);
      if (!converted) return false;
      std::apply([&](auto&... value) { ((*targets = std::move(value)), ...); }, values);
      return true;
    }
  }

  std::string expression_;
  Mode mode_;
  pcre2_code* code_ = nullptr;
  pcre2_match_data* matchData_ = nullptr;
  int captureCount_ = 0;
  bool jitCompiled_ = false;
};

}  // namespace skyweave
