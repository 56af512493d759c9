/*
 * Reads scripted actions in two passes. parseAction splits a line with splitWords and checks the
 * verb, the argument count, key names and numbers, so a bad script fails while loading, before any
 * frame runs. runAction later carries out an already checked action against the simulator.
 * loadScript applies parseAction to each line of a file and tags every action with file:line. Both
 * passes put that place in front of their error messages.
 */
#include "simhost/sim_script.h"

#include <charconv>
#include <fstream>
#include <stdexcept>

#include "simhost/keys.h"

namespace simhost {
namespace {

// from_chars must consume the whole text and does not depend on the locale: "2.5" gives 2.5, while
// "2.5s" or " 2" throws with the place.
double parseNumber(const std::string& text, const std::string& where) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    throw std::invalid_argument(where + ": \"" + text + "\" is not a number");
  return value;
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  // Words are rejoined with single blanks, so text hello   world (several unquoted blanks) types
  // "hello world".
  for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// A path written with '/' between labels (blanks inside labels need no quotes), or one label
// per argument.
std::vector<std::string> menuPath(const std::vector<std::string>& args) {
  // Example: args {"Skyweave/Plane", "Window/Toggle"} join to "Skyweave/Plane Window/Toggle" and
  // split into {"Skyweave", "Plane Window", "Toggle"}. When there is no slash, the arguments are
  // used as given.
  const std::string text = joined(args);
  if (text.find('/') == std::string::npos) return args;
  std::vector<std::string> path;
  std::size_t at = 0;
  for (std::size_t slash; (slash = text.find('/', at)) != std::string::npos; at = slash + 1)
    path.push_back(text.substr(at, slash - at));
  path.push_back(text.substr(at));
  return path;
}

// The bounds are inclusive; SIZE_MAX serves as no upper limit.
void requireArgs(const ScriptAction& action, std::size_t least, std::size_t most) {
  if (action.args.size() < least || action.args.size() > most)
    throw std::invalid_argument(action.where + ": wrong number of arguments for \"" + action.verb +
                                "\"");
}

}  // namespace

std::vector<std::string> splitWords(const std::string& line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ' || line[at] == '\t' || line[at] == '\r') {
      ++at;
      continue;
    }
    // '#' starts a comment only where a word would begin; inside a bare word such as a#b it is
    // kept.
    if (line[at] == '#') break;
    std::string word;
    if (line[at] == '"') {
      for (++at;; ++at) {
        if (at >= line.size()) throw std::invalid_argument("unterminated quote");
        if (line[at] == '"') break;
        // A backslash inside quotes takes the next character literally, so \" puts a quote into
        // the word. A backslash as the last character of the line is kept, and the quote then
        // counts as unterminated.
        if (line[at] == '\\' && at + 1 < line.size()) ++at;
        word += line[at];
      }
      // Steps past the closing quote; a quoted "" yields an empty word.
      ++at;
    } else {
      while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r')
        word += line[at++];
    }
    words.push_back(std::move(word));
  }
  return words;
}

bool parseAction(const std::string& line, const std::string& where, ScriptAction& action) {
  std::vector<std::string> words;
  try {
    words = splitWords(line);
  } catch (const std::invalid_argument& error) {
    throw std::invalid_argument(where + ": " + error.what());
  }
  // Blank and comment-only lines give false, and callers skip them instead of treating them as
  // errors.
  if (words.empty()) return false;
  if (words.size() < 2) throw std::invalid_argument(where + ": expected \"T action args...\"");
  action = {parseNumber(words[0], where), words[1], {words.begin() + 2, words.end()}, where};
  if (action.atSeconds < 0) throw std::invalid_argument(where + ": negative time");
  const std::string& verb = action.verb;
  if (verb == "key") {
    // Each key name is parsed here only to check it; runAction parses it again to press it.
    requireArgs(action, 1, SIZE_MAX);
    for (const auto& name : action.args) {
      try {
        parseKey(name);
      } catch (const std::invalid_argument& error) {
        throw std::invalid_argument(where + ": " + error.what());
      }
    }
  } else if (verb == "text" || verb == "widget" || verb == "menu") {
    requireArgs(action, 1, SIZE_MAX);
  } else if (verb == "field") {
    requireArgs(action, 2, 2);
  } else if (verb == "mouse") {
    requireArgs(action, 3, 3);
    if (action.args[0] != "down" && action.args[0] != "drag" && action.args[0] != "up" &&
        action.args[0] != "click")
      throw std::invalid_argument(where + ": mouse wants down, drag, up or click");
    // The coordinates are only checked here; runAction converts them with stod and truncates
    // toward zero, so 10.7 becomes pixel 10.
    parseNumber(action.args[1], where);
    parseNumber(action.args[2], where);
  } else if (verb == "screenshot") {
    requireArgs(action, 1, 1);
  } else if (verb == "shift") {
    requireArgs(action, 0, 0);
  } else if (verb == "other-plugin") {
    requireArgs(action, 1, 1);
    if (action.args[0] != "ask" && action.args[0] != "release")
      throw std::invalid_argument(where + ": other-plugin wants ask or release");
  } else {
    throw std::invalid_argument(where + ": unknown action \"" + verb + "\"");
  }
  return true;
}

std::vector<ScriptAction> loadScript(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read the script " + file.string());
  std::vector<ScriptAction> actions;
  std::string line;
  // Line numbers start at 1 and count blank and comment lines too, so the place reads like
  // "path:4" for the file's fourth line.
  for (int number = 1; std::getline(in, line); ++number) {
    ScriptAction action;
    if (parseAction(line, file.string() + ":" + std::to_string(number), action))
      actions.push_back(std::move(action));
  }
  return actions;
}

void runAction(Simulator& sim, const ScriptAction& action, const ScreenshotOptions& screenshots) {
  try {
    const auto& args = action.args;
    if (action.verb == "key") {
      for (const auto& name : args) {
        const KeyStroke key = parseKey(name);
        sim.pressKey(key.key, key.modifiers, key.virtualKey);
      }
    } else if (action.verb == "text") {
      sim.typeText(joined(args));
    } else if (action.verb == "menu") {
      sim.chooseMenu(menuPath(args));
    } else if (action.verb == "widget") {
      const XPWidgetID widget = sim.widgets().findByDescriptor(joined(args));
      if (!widget) throw std::runtime_error("no widget \"" + joined(args) + "\"");
      sim.clickWidget(widget);
    } else if (action.verb == "field") {
      const XPWidgetID field = sim.widgets().fieldNextTo(args[0]);
      if (!field)
        throw std::runtime_error("no visible text field next to a caption \"" + args[0] + "\"");
      sim.typeIntoField(field, args[1], true);
    } else if (action.verb == "mouse") {
      const int x = static_cast<int>(std::stod(args[1])), y = static_cast<int>(std::stod(args[2]));
      if (args[0] == "down")
        sim.mouseDown(x, y);
      else if (args[0] == "drag")
        sim.mouseDrag(x, y);
      else if (args[0] == "up")
        sim.mouseUp(x, y);
      else
        sim.click(x, y);
    } else if (action.verb == "screenshot") {
      sim.screenshot(args[0], screenshots);
    } else if (action.verb == "shift") {
      sim.shiftScenery();
    } else if (action.verb == "other-plugin") {
      if (args[0] == "ask")
        sim.otherPluginAsksForPlanes();
      else
        sim.otherPluginReleasesPlanes();
    }
  } catch (const std::exception& error) {
    // Every failure is rethrown as runtime_error prefixed with the place and the verb, which is
    // the type fly catches to stop the run.
    throw std::runtime_error(action.where + ": " + action.verb + ": " + error.what());
  }
}

}  // namespace simhost
