// No cloud target is reachable yet: uploads fail and the files wait in the folder.
#include "backup/upload.h"

#include "backup/manager.h"

namespace qv::backup {

Status uploadFile(const cloudCfg& target, const std::string&, const std::string&) {
  return Error{"envoi vers le cloud « " + target.type + " » pas encore disponible"};
}

std::vector<CloudFolder> detectFolders() { return {}; }

}  // namespace qv::backup
