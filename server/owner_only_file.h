// Files that hold secrets (the accounts' passwords, the cluster key) are read only when they
// are regular files that nobody but their owner may access.
#pragma once

#include <optional>
#include <string>

namespace skyweave::server {

// The whole file, or nothing with a message for the operator in error. what names the file in
// that message ("accounts file", "cluster key file"). A FIFO or a device is refused before it is
// opened: reading one could block the start for ever.
std::optional<std::string> readOwnerOnlyFile(const std::string& path, const std::string& what,
                                             std::string& error);

}  // namespace skyweave::server
