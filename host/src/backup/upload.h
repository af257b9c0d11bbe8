// The cloud side of the backup manager: sending one file to the configured target and
// finding the folders of desktop cloud clients. The cloud work fills these in; until then
// every upload fails with a message the page shows, so files stay pending, never lost.
#pragma once
#include <string>
#include <vector>

#include "common/result.h"

namespace qv::backup {

struct cloudCfg;

// Sends the file at PATH, named NAME, to TARGET.
Status uploadFile(const cloudCfg& target, const std::string& path, const std::string& name);

struct CloudFolder {
  std::string kind;
  std::string path;
};
std::vector<CloudFolder> detectFolders();

}  // namespace qv::backup
