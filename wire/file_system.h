// The system's files as the plug-in uses them (file_system_posix.cpp, file_system_windows.cpp):
// reading a settings file, replacing it atomically, and looking at a file without opening what
// might never answer (a FIFO, a device).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace skyweave {

// Reads at most maxBytes from the start of file into text. False when it cannot be opened or is
// not a regular file; nothing else is read from (a FIFO would wait for a writer).
bool readRegularFile(const std::filesystem::path& file, std::size_t maxBytes, std::string& text);

// True when something at path opens for reading, without waiting for a writer.
bool opensForReading(const std::filesystem::path& path);

// True when the file at path (UTF-8), links followed, is a regular file. Looks only at what the
// system says about it: opening a FIFO would wait for a writer, and a device may never end.
bool isRegularFile(const std::string& path);

// The file that replacing file should replace: file itself, or through links the file they lead
// to, so that a link the user made keeps leading to the settings. Nothing when that file exists
// but is not a regular file that its owner and the plug-in may both read and write: a file made
// read-only stays as the user wants it, and one that could not be read has loaded as blanks,
// which must not overwrite the settings it holds.
std::optional<std::filesystem::path> replaceableFile(const std::filesystem::path& file);

// Replaces file with text readable and writable by its owner only: a new file in the same
// folder, flushed to disk, then moved over the old one, so that a reader sees the old file or
// the new one and never a part. On any failure the old file is untouched and the new one
// removed.
bool replaceFile(const std::filesystem::path& file, std::string_view text);

}  // namespace skyweave
