// The paths of the files the plug-in opens and loads. Each is built from the simulator's folder
// as the host names it, never from the working folder: a simulator started from a desktop
// launcher need not run in its own folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace skyweave {

// path with the simulator's directory separator in place of every "/".
std::string toHostPath(std::string_view path);

// The full path of path, relative to the simulator's folder with "/" separators, in the host's
// form (UTF-8); and the same as a path for the file functions.
std::string inSimulatorFolder(std::string_view path);
std::filesystem::path fileInSimulatorFolder(std::string_view path);

}  // namespace skyweave
