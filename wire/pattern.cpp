#include "wire/pattern.h"

#include <charconv>
#include <cstdio>

namespace skyweave {

namespace {

uint32_t compileOptions(Pattern::Mode mode) {
  switch (mode) {
    case Pattern::Mode::Consume:
      return PCRE2_ANCHORED;
    case Pattern::Mode::FullMatch:
      return PCRE2_ANCHORED | PCRE2_ENDANCHORED;
    case Pattern::Mode::Search:
      return 0;
  }
  return 0;
}

}  // namespace

Pattern::Pattern(std::string_view expression, Mode mode) : expression_(expression), mode_(mode) {
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(),
                        compileOptions(mode), &errorCode, &errorOffset, nullptr);
  if (code_ == nullptr) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(errorCode, message, sizeof message);
    std::fprintf(stderr, "skyweave: pattern \"%s\" does not compile at offset %zu: %s\n",
                 expression_.c_str(), static_cast<std::size_t>(errorOffset),
                 reinterpret_cast<const char*>(message));
    std::abort();
  }
  // Without JIT support in the library the interpreter serves the pattern, which is slower but
  // gives the same results.
  jitCompiled_ = pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE) == 0;
  uint32_t captures = 0;
  pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &captures);
  captureCount_ = static_cast<int>(captures);
  matchData_ = pcre2_match_data_create_from_pattern(code_, nullptr);
  if (matchData_ == nullptr) fail("no memory for match data");
}

Pattern::~Pattern() {
  pcre2_match_data_free(matchData_);
  pcre2_code_free(code_);
}

bool Pattern::match(std::string_view text, std::size_t startOffset, std::size_t& matchStart,
                    std::size_t& matchEnd) const {
  // An empty view may carry a null pointer, which PCRE2 refuses even with length 0.
  auto subject = reinterpret_cast<PCRE2_SPTR>(text.empty() ? "" : text.data());
  int result =
      jitCompiled_
          ? pcre2_jit_match(code_, subject, text.size(), startOffset, 0, matchData_, nullptr)
          : pcre2_match(code_, subject, text.size(), startOffset, 0, matchData_, nullptr);
  // Besides "no match", only a resource limit can end a match on these patterns; received text
  // must never abort the process, so that counts as no match too.
  if (result < 0) return false;
  const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(matchData_);
  matchStart = offsets[0];
  matchEnd = offsets[1];
  return true;
}

std::string_view Pattern::capture(std::string_view text, int index) const {
  const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(matchData_);
  PCRE2_SIZE start = offsets[2 * index];
  if (start == PCRE2_UNSET) return {};
  return text.substr(start, offsets[2 * index + 1] - start);
}

bool Pattern::convert(std::string_view captured, int& out) {
  int value = 0;
  auto [end, error] = std::from_chars(captured.data(), captured.data() + captured.size(), value);
  if (error != std::errc() || end != captured.data() + captured.size()) return false;
  out = value;
  return true;
}

int Pattern::replaceAll(std::string_view text, std::string_view replacement,
                        std::string& out) const {
  requireMode(Mode::Search);
  int replaced = 0;
  std::size_t copied = 0;
  std::size_t matchStart = 0;
  std::size_t matchEnd = 0;
  while (copied < text.size() && match(text, copied, matchStart, matchEnd)) {
    out.append(text, copied, matchStart - copied);
    out.append(replacement);
    ++replaced;
    copied = matchEnd;
    // An empty match is replaced once; the search goes on from the next character.
    if (matchEnd == matchStart) {
      if (matchEnd == text.size()) break;
      out.push_back(text[matchEnd]);
      copied = matchEnd + 1;
    }
  }
  if (copied < text.size()) out.append(text, copied);
  return replaced;
}

void Pattern::requireMode(Mode mode) const {
  if (mode != mode_) fail("used in a mode it was not compiled for");
}

void Pattern::fail(const char* problem) const {
  std::fprintf(stderr, "skyweave: pattern \"%s\": %s\n", expression_.c_str(), problem);
  std::abort();
}

}  // namespace skyweave
