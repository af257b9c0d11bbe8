// The cloud side of the backup manager: sending one file to a synchronised folder or a
// WebDAV folder, and finding the folders of desktop cloud clients. Google Drive needs the
// manager's connection state and lives in gdrive.cpp.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace qv::backup {

struct cloudCfg;

// How uploads reach the network.
struct CloudNet {
  // Certificate authorities trusted instead of the system's (tests); verification stays on.
  std::string caFile;
  // An upload fails after this long without progress, never for its total time.
  int stallMs = 60000;
};

// Whether URL is an http:// or https:// address of this computer (127.0.0.0/8, ::1,
// "localhost"), user information and port allowed.
bool loopbackUrl(std::string_view url);

// The French text of a transport failure: "connexion impossible (" + its first 120 bytes + ")".
std::string transportError(const std::string& text);

// Sends the file at PATH, named NAME, to a "dossier" or "webdav" TARGET.
Status uploadFile(const cloudCfg& target, const std::string& path, const std::string& name, const CloudNet& net = {});

struct CloudFolder {
  std::string kind;
  std::string path;
};
// The candidate folders in the order they are tried, before any is looked at on disk.
std::vector<CloudFolder> cloudFolderCandidates(const std::string& home, const std::string& oneDriveEnv);
std::vector<CloudFolder> detectFolders();

}  // namespace qv::backup
