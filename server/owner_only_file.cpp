/*
 * Checks the file with stat() before opening it: the type check keeps a FIFO or device from being
 * opened, and any group or other permission bit, read or not, refuses it.
 */
#include "owner_only_file.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace skyweave::server {

std::optional<std::string> readOwnerOnlyFile(const std::string& path, const std::string& what,
                                             std::string& error) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) {
    error = what + " " + path + " cannot be read";
    return std::nullopt;
  }
  if (!S_ISREG(status.st_mode)) {
    error = what + " " + path + " is not a regular file";
    return std::nullopt;
  }
  if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    error =
        what + " " + path + " holds secrets but its group or others may access it; chmod 600 it";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Failure is judged after reading, so a file that failed to open, whose text is empty, is
  // refused rather than returned as empty.
  if (!in.is_open() || in.bad()) {
    error = what + " " + path + " cannot be read";
    return std::nullopt;
  }
  return text;
}

}  // namespace skyweave::server
