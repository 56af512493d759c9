/*
 * Turns key names and typed characters into KeyStroke values. parseKey strips modifier prefixes,
 * then hands a single remaining character to keyForCharacter or matches a longer name against
 * kNamedKeys regardless of case.
 */
#include "simhost/keys.h"

#include <cctype>
#include <stdexcept>

namespace simhost {
namespace {

struct NamedKey {
  const char* name;
  char key;
  char virtualKey;
};

// Virtual-key codes as the simulator numbers them.
constexpr NamedKey kNamedKeys[] = {
    {"TAB", '\t', 0x09},   {"ENTER", '\r', 0x0D}, {"RETURN", '\r', 0x0D}, {"BACKSPACE", '\b', 0x08},
    {"DELETE", 127, 0x2E}, {"ESCAPE", 27, 0x1B},  {"SPACE", ' ', 0x20},
};

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

KeyStroke keyForCharacter(char character) {
  const auto code = static_cast<unsigned char>(character);
  char virtualKey = 0;
  if (std::isalpha(code)) virtualKey = static_cast<char>(std::toupper(code));
  // A space keeps its own code as the virtual key, the same as the SPACE entry.
  if (std::isdigit(code) || code == ' ') virtualKey = character;
  // 'A' gives shift with virtual key 'A'; 'a' gives virtual key 'A' without shift.
  return {character, std::isupper(code) ? xplm_ShiftFlag : 0, virtualKey};
}

KeyStroke parseKey(const std::string& name) {
  XPLMKeyFlags modifiers = 0;
  std::string rest = name;
  for (std::size_t plus;
       rest.size() > 1 && (plus = rest.find('+')) != std::string::npos && plus > 0;) {
    const std::string modifier = upper(rest.substr(0, plus));
    if (modifier == "SHIFT")
      modifiers |= xplm_ShiftFlag;
    else if (modifier == "ALT" || modifier == "OPTION")
      modifiers |= xplm_OptionAltFlag;
    else if (modifier == "CTRL" || modifier == "CONTROL")
      modifiers |= xplm_ControlFlag;
    else
      throw std::invalid_argument("unknown modifier \"" + rest.substr(0, plus) + "\" in key \"" +
                                  name + "\"");
    rest = rest.substr(plus + 1);
  }
  if (rest.size() == 1) {
    KeyStroke stroke = keyForCharacter(rest[0]);
    stroke.modifiers |= modifiers;
    return stroke;
  }
  for (const auto& named : kNamedKeys)
    if (upper(rest) == named.name) return {named.key, modifiers, named.virtualKey};
  throw std::invalid_argument("unknown key \"" + name + "\"");
}

}  // namespace simhost
