// The backup interface under "/__qv/bk/" and the pending-upload pass.
#pragma once
#include <functional>
#include <string>

#include "backup/manager.h"
#include "http/message.h"

namespace qv::backup {

// Answers one backup request for the process's manager; only the page this host opened
// (it sends the page key as "X-QV-Key") gets an answer other than 403. A "save" decodes
// its body in place.
http::Response route(const std::string& action, http::Request& request);
// Sends pending backup files to the cloud target; one pass at a time.
void uploadPending();

// The same for a given manager and test of the page key, for tests.
http::Response answer(bkMgr& manager, const std::function<bool(const std::string&)>& pageKeyValid,
                      const std::string& action, http::Request& request);
// An answer of the interface: one JSON object and a line end, "<", ">" and "&" escaped.
http::Response jsonAnswer(int status, const nlohmann::json& body);
// Removes what a store or a configuration write killed midway left in the manager's folders.
void removeLeftovers();

}  // namespace qv::backup
