// The backup interface. No backup manager runs yet: every action is unknown and there is
// nothing to upload.
#include "backup/routes.h"

namespace qv::backup {

http::Response route(const std::string&, const http::Request&) { return http::jsonError(404, "inconnu"); }

void uploadPending() {}

}  // namespace qv::backup
