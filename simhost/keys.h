// Keys by name, as scripts and tests give them: "TAB", "ENTER", "BACKSPACE", "a", "shift+TAB",
// "ctrl+alt+x"; and the virtual-key code the simulator sends with a character.
#pragma once

#include <string>

#include "plugin/shell/host_api.h"

namespace simhost {

struct KeyStroke {
  char key;
  XPLMKeyFlags modifiers;
  char virtualKey;
};

// Throws std::invalid_argument for an unknown name or modifier.
KeyStroke parseKey(const std::string& name);
// The virtual key of a typed character (letters and digits; 0 for others), and the modifiers
// a person needs to type it.
KeyStroke keyForCharacter(char character);

}  // namespace simhost
