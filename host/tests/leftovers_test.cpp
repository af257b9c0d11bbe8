/*
 * Checks the clean-up of temporary files left by an interrupted write. The decision rests on the
 * bare file name alone, and the removal applies it to each folder it is given. The tests first fix
 * which names qualify, then run the removal on real folders and compare what remains.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "startup/leftovers.h"
#include "temp_dir.h"

using namespace qv;

TEST(Leftovers, onlyTheHostsOwnTemporaryFilesAreLeftovers) {
  // The connection test file counts even without .tmp. The other names need a known beginning and
  // ending, in the right case, with something between them; a name with a folder in it is refused.
  const std::pair<std::string, bool> cases[] = {
      {"sauvegarde_auto.json.tmp", true},
      {"sauvegarde_envoyees.json.tmp", true},
      {"QV_auto_20261219-101500.qvb.tmp", true},
      {"QV_manuel_20261219-101500.qvb.tmp", true},
      {"QV_test_connexion.qvb", true},
      {"QV_test_connexion.qvb.tmp", true},
      // The files themselves, and everything the user keeps beside them, stay.
      {"sauvegarde_auto.json", false},
      {"QV_auto_20261219-101500.qvb", false},
      {"QV_.qvb.tmp", false},
      {"notes.tmp", false},
      {"QV_auto_20261219-101500.tmp", false},
      {"qv_auto_20261219-101500.qvb.tmp", false},
      {"journal.txt", false},
      {"hote.cle", false},
      {"../QV_x.qvb.tmp", false},
      {"", false},
  };
  for (const auto& [name, leftover] : cases) EXPECT_EQ(isLeftover(name), leftover) << name;
}

TEST(Leftovers, removedFromEveryFolderGivenAndNothingElse) {
  TempDir cfg, backups;
  auto write = [](const std::string& path) { std::ofstream(path) << "x"; };
  for (auto name : {"sauvegarde_auto.json", "sauvegarde_auto.json.tmp", "sauvegarde_envoyees.json.tmp", "hote.cle"})
    write(cfg / name);
  for (auto name : {"QV_auto_20261219-101500.qvb", "QV_auto_20261219-103000.qvb.tmp", "rapport.tmp"})
    write(backups / name);
  // A folder named "….tmp" is not a file of ours.
  std::filesystem::create_directory(backups / "QV_x_20261219-101500.qvb.tmp");

  // Two files go from cfg and one from backups. The repeated folder, the empty name and the absent
  // folder add nothing and stop nothing.
  EXPECT_EQ(removeLeftovers({cfg.str(), backups.str(), cfg.str(), "", cfg / "absent"}), 3);
  auto names = [](const TempDir& d) {
    std::set<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(d.path)) out.insert(e.path().filename().string());
    return out;
  };
  EXPECT_EQ(names(cfg), (std::set<std::string>{"sauvegarde_auto.json", "hote.cle"}));
  EXPECT_EQ(names(backups),
            (std::set<std::string>{"QV_auto_20261219-101500.qvb", "rapport.tmp", "QV_x_20261219-101500.qvb.tmp"}));
  // A second pass finds nothing, so the removal can run at each start.
  EXPECT_EQ(removeLeftovers({cfg.str(), backups.str()}), 0);
}
