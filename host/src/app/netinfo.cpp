// Pure decisions over what the system reports: LAN addresses and the owner of a port.
#include "app/netinfo.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <sstream>

namespace qv {

namespace {

// Looked for as substrings of a lowered interface name, so the entries must stay lower case:
// "vEthernet (WSL)" is caught by "vethernet".
constexpr std::array<const char*, 6> kVirtualNames = {"virtual", "vethernet", "vmware", "vbox", "docker", "loopback"};

std::string lower(std::string s) {
  for (auto& c : s) c = char(std::tolower((unsigned char)c));
  return s;
}

bool isPrivate(const std::array<std::uint8_t, 4>& a) {
  return a[0] == 10 || (a[0] == 172 && a[1] >= 16 && a[1] <= 31) || (a[0] == 192 && a[1] == 168);
}

// OUT is filled only when the answer is true. The 16-byte form accepted is the IPv4-mapped one,
// ten zeros, 255, 255, then the address; other IPv6 addresses are refused.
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
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return rank(a) < rank(b); });
  return out;
}

std::vector<std::string> lanIPv4s() {
  auto interfaces = platform::listInterfaces();
  // A failed listing looks the same to the caller as a machine without a LAN address.
  if (!interfaces) return {};
  return selectLanIPv4s(interfaces.value());
}

std::vector<std::string> netstatListeners(const std::string& netstatOutput, const std::string& port) {
  std::vector<std::string> pids;
  std::istringstream lines(netstatOutput);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> f;
    for (std::string w; words >> w;) f.push_back(w);
    // The columns are protocol, local address, remote address, state and process id; headings and
    // rows in another state drop out here.
    if (f.size() < 5 || lower(f[3]) != "listening") continue;
    const std::string suffix = ":" + port;
    const std::string& local = f[1];
    if (local.rfind("127.0.0.1", 0) != 0 || local.size() < suffix.size() ||
        local.compare(local.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    pids.push_back(f[4]);
  }
  return pids;
}

}  // namespace qv
