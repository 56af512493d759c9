#include "inbound/aircraft_folder_walk.h"

#include <chrono>

#include "inbound/model_path.h"

namespace skyweave {

void AircraftFolderWalk::start(std::string base, std::string root) {
  waitingFolders_.clear();
  base_ = std::move(base);
  resolvedRoot_ = resolvedPath(base_ + root);
  // The root may be a link the user made; below it, no link to a folder is followed, so the
  // walk stays inside and never goes round in a circle.
  reader_ = std::make_unique<FolderReader>(base_ + root, /*followLink=*/true);
  currentFolder_ = std::move(root);
}

bool AircraftFolderWalk::step(Deadline deadline, std::vector<std::string>& found) {
  do {
    if (!reader_) {
      if (waitingFolders_.empty()) return true;
      currentFolder_ = std::move(waitingFolders_.back());
      waitingFolders_.pop_back();
      reader_ = std::make_unique<FolderReader>(base_ + currentFolder_, /*followLink=*/false);
      continue;
    }
    const std::optional<FolderEntry> entry = reader_->next();
    if (!entry) {
      reader_.reset();
      continue;
    }
    if (entry->kind == EntryKind::Folder) {
      waitingFolders_.push_back(currentFolder_ + "/" + entry->name);
    } else if (hasAircraftEnding(entry->name)) {
      std::string path = currentFolder_ + "/" + entry->name;
      if (entry->kind == EntryKind::RegularFile ||
          (entry->kind == EntryKind::Link &&
           linkLeadsToRegularFileInside(base_ + path, resolvedRoot_))) {
        found.push_back(std::move(path));
      }
    }
  } while (std::chrono::steady_clock::now() < deadline);
  return finished();
}

}  // namespace skyweave
