// What a write killed midway leaves behind in the host's folders.
#include "startup/leftovers.h"

#include <algorithm>

#include "platform/platform.h"

namespace qv {

namespace {
constexpr std::string_view kTmp = ".tmp";

bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}
}  // namespace

bool isLeftover(std::string_view name) {
  if (name.find_first_of("/\\:") != std::string_view::npos) return false;
  // Written to the temporary folder and removed at once; a kill in between leaves it.
  if (name == "QV_test_connexion.qvb" || name == "QV_test_connexion.qvb.tmp") return true;
  if (!endsWith(name, kTmp)) return false;
  const std::string_view target = name.substr(0, name.size() - kTmp.size());
  if (target == "sauvegarde_auto.json" || target == "sauvegarde_envoyees.json") return true;
  return target.size() > 7 && target.rfind("QV_", 0) == 0 && endsWith(target, ".qvb");
}

int removeLeftovers(const std::vector<std::string>& folders) {
  std::vector<std::string> seen;
  int removed = 0;
  for (const auto& folder : folders) {
    if (folder.empty() || std::find(seen.begin(), seen.end(), folder) != seen.end()) continue;
    seen.push_back(folder);
    auto entries = platform::listDir(folder);
    if (!entries) continue;
    for (const auto& e : entries.value())
      if (!e.folder && isLeftover(e.name) && platform::removeFile(platform::joinPath(folder, e.name))) ++removed;
  }
  return removed;
}

}  // namespace qv
