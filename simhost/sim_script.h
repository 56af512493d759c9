// Scripted input for skyweave-sim: actions at simulated times, read from a script file or from
// --at arguments, checked when they are read and carried out between frames.
//
// One action a line: "T verb args...", T in simulated seconds, blanks between words, double
// quotes around an argument with blanks (\" and \\ inside quotes), '#' outside quotes starts a
// comment. Verbs: key NAME...; text STRING...; menu A/B/C (labels joined by '/') | menu LABEL
// LABEL...; widget LABEL...;
// field CAPTION TEXT; mouse down|drag|up|click X Y; screenshot FILE; shift; other-plugin
// ask|release.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "simhost/simulator.h"

namespace simhost {

struct ScriptAction {
  double atSeconds;
  std::string verb;
  std::vector<std::string> args;
  std::string where;  // "file:line" or "--at", for messages
};

// Splits a line into words; throws std::invalid_argument for an unterminated quote.
std::vector<std::string> splitWords(const std::string& line);
// Parses and checks one action; returns false for a blank or comment line. Throws
// std::invalid_argument naming `where` for anything malformed.
bool parseAction(const std::string& line, const std::string& where, ScriptAction& action);
// Reads a script file; throws std::runtime_error (unreadable) or std::invalid_argument.
std::vector<ScriptAction> loadScript(const std::filesystem::path& file);

// Carries out an action; throws std::runtime_error naming the action when it cannot (no such
// menu item, widget or field).
void runAction(Simulator& sim, const ScriptAction& action, const ScreenshotOptions& screenshots);

}  // namespace simhost
