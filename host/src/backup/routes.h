// The backup interface under "/__qv/bk/" and the pending-upload pass.
#pragma once
#include <string>

#include "http/message.h"

namespace qv::backup {

http::Response route(const std::string& action, const http::Request& request);
// Sends pending backup files to the cloud target; one pass at a time.
void uploadPending();

}  // namespace qv::backup
