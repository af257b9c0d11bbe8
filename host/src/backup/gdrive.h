// Google Drive: the addresses of Google's services and the pure pieces of the connection.
#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace qv::backup {

struct GoogleBases {
  std::string oauth = "https://oauth2.googleapis.com";
  std::string api = "https://www.googleapis.com";
  std::string upload = "https://www.googleapis.com/upload";
};

constexpr const char* kDriveScope = "https://www.googleapis.com/auth/drive.file";
constexpr const char* kDriveFolderName = "Orvane - sauvegardes";

// `gEnv`: Google's addresses, or with QV_GOOGLE_MOCK set the QV_GOOGLE_OAUTH, QV_GOOGLE_API and
// QV_GOOGLE_UPLOAD that are given, each only when it points to this computer, so that no
// setting can send the school's tokens to another server.
GoogleBases googleBases(const std::function<std::string(const char*)>& env);

// A form body: the fields' names and values escaped as for application/x-www-form-urlencoded.
std::string formBody(const std::vector<std::pair<std::string, std::string>>& fields);
// A query component escaped (every byte but letters, digits and "-._~").
std::string escapeQuery(const std::string& text);

}  // namespace qv::backup
