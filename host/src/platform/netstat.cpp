// The listeners of a port in the output of Windows' netstat: plain text parsing, built on every
// system so that its tests run everywhere.
#include <cctype>
#include <sstream>

#include "platform/platform.h"

namespace qv::platform {

namespace {

bool sameLetters(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
  return i == a.size() && !b[i];
}

}  // namespace

std::vector<std::string> netstatListeners(const std::string& netstatOutput, const std::string& port) {
  std::vector<std::string> pids;
  std::istringstream lines(netstatOutput);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> f;
    for (std::string w; words >> w;) f.push_back(w);
    if (f.size() < 5 || !sameLetters(f[3], "listening")) continue;
    const std::string suffix = ":" + port;
    const std::string& local = f[1];
    if (local.rfind("127.0.0.1", 0) != 0 || local.size() < suffix.size() ||
        local.compare(local.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    pids.push_back(f[4]);
  }
  return pids;
}

}  // namespace qv::platform
