// Pure decisions over what the system reports: LAN addresses and the owner of a port.
#pragma once
#include <string>
#include <vector>

#include "platform/platform.h"

namespace qv {

// Private IPv4 addresses of active, physical interfaces: 192.168 first, then 10, then the rest.
std::vector<std::string> selectLanIPv4s(const std::vector<platform::NetInterface>& interfaces);
std::vector<std::string> lanIPv4s();

// Process ids that "netstat -ano -p tcp" shows listening on 127.0.0.1 at PORT.
std::vector<std::string> netstatListeners(const std::string& netstatOutput, const std::string& port);

}  // namespace qv
