// Pure decisions over what the system reports: the LAN addresses.
#include "startup/netinfo.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace qv {

namespace {

// The scan looks for these as substrings of a lower-cased interface name, so entries must be lower
// case: "docker" also drops "docker0".
constexpr std::array<const char*, 6> kVirtualNames = {"virtual", "vethernet", "vmware", "vbox", "docker", "loopback"};

std::string lower(std::string s) {
  for (auto& c : s) c = char(std::tolower((unsigned char)c));
  return s;
}

bool isPrivate(const std::array<std::uint8_t, 4>& a) {
  return a[0] == 10 || (a[0] == 172 && a[1] >= 16 && a[1] <= 31) || (a[0] == 192 && a[1] == 168);
}

// Takes 4 bytes as they are, or 16 bytes in the IPv4-mapped IPv6 form: ten zeros, two 255s, then
// the address. Anything else returns false and leaves OUT untouched.
bool asIPv4(const std::vector<std::uint8_t>& ip, std::array<std::uint8_t, 4>& out) {
  if (ip.size() == 4) {
    std::copy(ip.begin(), ip.end(), out.begin());
    return true;
  }
  if (ip.size() == 16 && std::all_of(ip.begin(), ip.begin() + 10, [](auto b) { return b == 0; }) && ip[10] == 255 &&
      ip[11] == 255) {
    std::copy(ip.begin() + 12, ip.end(), out.begin());
    return true;
  }
  return false;
}

// Receives only addresses that passed isPrivate, so the last rank is the 172.16 to 172.31 block.
int rank(const std::string& ip) {
  if (ip.rfind("192.168.", 0) == 0) return 0;
  if (ip.rfind("10.", 0) == 0) return 1;
  return 2;
}

}  // namespace

std::vector<std::string> selectLanIPv4s(const std::vector<platform::NetInterface>& interfaces) {
  std::vector<std::string> out;
  for (const auto& itf : interfaces) {
    if (!itf.up || itf.loopback) continue;
    std::string name = lower(itf.name);
    if (std::any_of(kVirtualNames.begin(), kVirtualNames.end(),
                    [&](const char* bad) { return name.find(bad) != std::string::npos; }))
      continue;
    for (const auto& ip : itf.addresses) {
      std::array<std::uint8_t, 4> v4{};
      if (!asIPv4(ip, v4) || !isPrivate(v4)) continue;
      out.push_back(std::to_string(v4[0]) + "." + std::to_string(v4[1]) + "." + std::to_string(v4[2]) + "." +
                    std::to_string(v4[3]));
    }
  }
  // A stable sort keeps the system's own order among addresses of equal rank.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return rank(a) < rank(b); });
  return out;
}

std::vector<std::string> lanIPv4s() {
  auto interfaces = platform::listInterfaces();
  // A failed listing gives the same empty result as a machine without a suitable address.
  if (!interfaces) return {};
  return selectLanIPv4s(interfaces.value());
}

}  // namespace qv
