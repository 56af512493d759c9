// The walk over the simulator's Aircraft folder that finds every aircraft file in it, a few
// entries at a time: a real folder holds tens of thousands of files (liveries, objects,
// textures), and the simulator's frame may not wait for them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "inbound/folder_reader.h"
#include "link/deadline.h"

namespace skyweave {

class AircraftFolderWalk {
 public:
  // Starts over at root, a folder inside base ("/" separated), which may be a link; base is the
  // full path of the folder that holds it, ending in a separator. A root that cannot be read
  // gives a walk that finishes at its first step.
  void start(std::string base, std::string root);

  // Reads entries until deadline has passed (always at least one step), and appends to found the
  // path of each aircraft file among them: a regular file whose name ends in ".acf" in any letter
  // case, or a link so named that leads to a regular file inside root. A link to a folder is never
  // followed, and no file is opened. Paths start with root (not base) and use "/". True once the
  // whole tree has been read.
  bool step(Deadline deadline, std::vector<std::string>& found);

  bool finished() const { return !reader_ && waitingFolders_.empty(); }

 private:
  std::string base_;
  std::string resolvedRoot_;
  std::vector<std::string> waitingFolders_;  // found, not yet read
  std::string currentFolder_;                // inside base_
  std::unique_ptr<FolderReader> reader_;     // reads currentFolder_
};

}  // namespace skyweave
