// Pure decisions over what the system reports: the LAN addresses.
#pragma once
#include <string>
#include <vector>

#include "platform/platform.h"

namespace qv {

// Private IPv4 addresses of active, physical interfaces: 192.168 first, then 10, then the rest.
std::vector<std::string> selectLanIPv4s(const std::vector<platform::NetInterface>& interfaces);
std::vector<std::string> lanIPv4s();

}  // namespace qv
