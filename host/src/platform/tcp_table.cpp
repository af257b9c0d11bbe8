// The owners of a port in the system's TCP table: plain data, built on every system so that its
// tests run everywhere.
#include <algorithm>

#include "platform/platform.h"

namespace qv::platform {

std::vector<std::uint32_t> loopbackListeners(const std::vector<TcpRow>& rows, std::uint16_t port, std::uint32_t self) {
  constexpr std::array<std::uint8_t, 4> kLoopback = {127, 0, 0, 1};
  std::vector<std::uint32_t> pids;
  for (const auto& r : rows) {
    if (!r.listening || r.port != port || r.local != kLoopback) continue;
    // 0 is the idle process and 4 the kernel (http.sys listeners show there): neither can go.
    if (r.pid == 0 || r.pid == 4 || r.pid == self) continue;
    if (std::find(pids.begin(), pids.end(), r.pid) == pids.end()) pids.push_back(r.pid);
  }
  return pids;
}

}  // namespace qv::platform
