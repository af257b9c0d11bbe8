// The backup interface under "/__qv/bk/".
#pragma once
#include <functional>
#include <string>

#include "backup/manager.h"
#include "http/message.h"

namespace qv::backup {

// Answers one backup request with MANAGER; only the page this host opened (it sends the page
// key as "X-QV-Key", which PAGE_KEY_VALID accepts) gets an answer other than 403. A "save"
// decodes its body in place.
http::Response answer(bkMgr& manager, const std::function<bool(const std::string&)>& pageKeyValid,
                      const std::string& action, http::Request& request);
// Judges the head of a backup request before its body is read: a key PAGE_KEY_VALID refuses
// is refused at once, and so is a body longer than the action takes.
http::Admission admitHead(const std::function<bool(const std::string&)>& pageKeyValid, const std::string& action,
                          const http::Request& head);
// The largest body an action takes: the "save" text, a configuration, a few bytes for the rest.
std::uint64_t bodyLimit(const std::string& action);
// An answer of the interface: one JSON object and a line end, "<", ">" and "&" escaped.
http::Response jsonAnswer(int status, const nlohmann::json& body);

}  // namespace qv::backup
