// Installation: the pure decisions and the sequence of a start, the system faked.
#include "startup/install.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <map>

#include "platform/platform.h"
#include "startup/lifecycle.h"

using namespace qv;

TEST(Install, powershellQuotingTable) {
  // An apostrophe is doubled inside the literal, so two of them become 2 x 2 + 2 = 6 with the
  // outer pair. The C++ strings are split after some \x escapes because a following D or a would
  // be read as another hex digit.
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\Users\\Awa\\Orvane_Nouveau.exe", "'C:\\Users\\Awa\\Orvane_Nouveau.exe'"},
      {"C:\\Users\\N'Diaye\\x.exe", "'C:\\Users\\N''Diaye\\x.exe'"},
      {"''", "''''''"},
      {"", "''"},
      // A typographic apostrophe also ends a PowerShell literal.
      {"C:\\Users\\N\xE2\x80\x99" "Diaye", "'C:\\Users\\N\xE2\x80\x99\xE2\x80\x99" "Diaye'"},
      {"\xE2\x80\x98" "a\xE2\x80\x9B", "'\xE2\x80\x98\xE2\x80\x98" "a\xE2\x80\x9B\xE2\x80\x9B'"},
      // Other quotes and the characters PowerShell expands elsewhere stay as they are.
      {"$env:x \"`(y)\xE2\x80\x9C", "'$env:x \"`(y)\xE2\x80\x9C'"},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(powershellQuote(text), quoted) << text;
}

// The path comes from the user's profile and may hold an apostrophe. It must reach the script
// once, as the quoted value of $p, and later lines use $p instead of pasting the path again.
TEST(Install, theShortcutScriptCarriesThePathAsOneLiteral) {
  const std::string script = shortcutScript("C:\\Users\\N'Diaye\\AppData\\Orvane_Nouveau.exe");
  EXPECT_NE(script.find("$p = 'C:\\Users\\N''Diaye\\AppData\\Orvane_Nouveau.exe';"), std::string::npos) << script;
  EXPECT_NE(script.find("'Orvane - Nouveau.lnk'"), std::string::npos);
  EXPECT_NE(script.find("$l.Description = 'Orvane - Nouveau'"), std::string::npos);
  EXPECT_NE(script.find("$l.IconLocation = $p + ',0'"), std::string::npos);
  EXPECT_NE(script.find("GetFolderPath('Desktop')"), std::string::npos);
  EXPECT_NE(script.find("GetFolderPath('Programs')"), std::string::npos);
  // Outside the literals, every quote is paired: the path cannot end one early.
  std::size_t quotes = 0;
  // A comparison gives 0 or 1, so the sum counts the apostrophes. An odd total would mean a
  // literal left open.
  for (char c : script) quotes += c == '\'';
  EXPECT_EQ(quotes % 2, 0u);
}

// The whole argument has to match apart from case: a missing dash, a shortened word or a trailing
// space does not force the installation.
TEST(Install, forcedByTheArgumentInAnyCase) {
  for (const char* a : {"-installer", "-INSTALLER", "-Installer"}) EXPECT_TRUE(installForced(a)) << a;
  for (const char* a : {"", "installer", "-install", "-installer "}) EXPECT_FALSE(installForced(a)) << a;
}

TEST(Install, buildStamps) {
  EXPECT_EQ(ownBuildStamp().size(), 14u);
  // The length 50 is given because the text holds zero bytes, at which a plain literal would be
  // cut: 2 + 1 + 15 + 1 + 15 + 14 + 2. The first marker has no digits behind it, so the search
  // must go on to the second.
  EXPECT_EQ(buildStampIn(std::string("xx\0QV-BUILD-STAMP:\0QV-BUILD-STAMP:20261219103000yy", 50)), "20261219103000");
  // Ten digits are not a full stamp of fourteen, and a partial stamp is not returned.
  EXPECT_EQ(buildStampIn("QV-BUILD-STAMP:2026121910"), "");
  EXPECT_EQ(buildStampIn(""), "");
}

TEST(Install, stepTable) {
  const std::string run = "D:\\Telechargements\\Orvane.exe", inst = "C:\\Users\\A\\Orvane_Nouveau.exe";
  // Facts on the left, the one step they must lead to on the right. The two last facts are the
  // stamps of the running program and of the installed copy, in that order.
  struct Case {
    InstallFacts f;
    InstallStep step;
  };
  // Without a marker the user is asked; the argument asks again even after "non". It does not help
  // when the running path is the installed one, compared without regard to case, or is unknown.
  // The marker is read without its surrounding blanks, and an installed copy without a stamp
  // counts as older.
  const Case cases[] = {
      {{run, inst, false, std::nullopt, false, "2", "1"}, InstallStep::ask},
      {{run, inst, true, "non", false, "2", "1"}, InstallStep::ask},
      {{"c:\\users\\a\\ORVANE_NOUVEAU.EXE", inst, true, std::nullopt, false, "2", "1"}, InstallStep::nothing},
      {{"", inst, true, std::nullopt, false, "2", "1"}, InstallStep::nothing},
      {{run, inst, false, "non", false, "2", "1"}, InstallStep::nothing},
      {{run, inst, false, " oui\r\n", false, "20261219103000", "20261101000000"}, InstallStep::refresh},
      {{run, inst, false, "oui", false, "20261219103000", ""}, InstallStep::refresh},
      {{run, inst, false, "oui", true, "20261219103000", "20261219103000"}, InstallStep::nothing},
      // An older or equal build never replaces the installed copy.
      {{run, inst, false, "oui", false, "20261101000000", "20261219103000"}, InstallStep::nothing},
      {{run, inst, false, "oui", false, "20261219103000", "20261219103000"}, InstallStep::nothing},
  };
  // The steps are compared as numbers so that a failure prints something readable.
  for (const auto& c : cases) EXPECT_EQ(int(installStep(c.f)), int(c.step)) << c.f.running << " " << c.f.marker.value_or("-");
}

namespace {

// The system as maybeInstall sees it: files in memory, the answers given, what was done.
struct FakeSystem {
  // Programs and the marker share this map, keyed by path, so the tests can read what an
  // installation left behind.
  std::map<std::string, std::string> files;
  std::string exe = "D:\\Cle\\Orvane.exe";
  bool answerYes = true;
  bool copyFails = false;
  int asked = 0;
  std::vector<std::string> informed, shortcuts;

  // The functions keep this and read the fields when called, so a test can change an answer
  // between two runs. The fake must outlive what it returns.
  InstallDeps deps() {
    InstallDeps d;
    d.executablePath = [this] { return exe; };
    d.readFile = [this](const std::string& p) -> Result<std::string> {
      auto it = files.find(p);
      // A missing file is an error and not an empty text, so an absent marker stays distinct from
      // a blank one.
      if (it == files.end()) return Error{"absent"};
      return it->second;
    };
    d.askYesNo = [this](const std::string&, const std::string& text) {
      ++asked;
      // rfind from position 0 tests a prefix: the question must open with this sentence, whatever
      // details follow.
      EXPECT_EQ(text.rfind("Installer « Orvane — Nouveau » sur cet ordinateur ?\n\n", 0), 0u);
      return answerYes;
    };
    d.inform = [this](const std::string&, const std::string& text) { informed.push_back(text); };
    d.replaceProgram = [this](const std::string& p, const std::string& bytes) -> Status {
      // Fails before touching the map, so the earlier copy stays as it was.
      if (copyFails) return Error{"occupé"};
      files[p] = bytes;
      return okStatus();
    };
    d.writeMarker = [this](const std::string& p, const std::string& text) { files[p] = text; };
    d.makeShortcuts = [this](const std::string& p) { shortcuts.push_back(p); };
    return d;
  }
};

const std::string kBase = "/profil";

// Builds the bytes of a program whose stamp can be found after the marker. REST sets two programs
// apart in content.
std::string program(const char* stamp, const char* rest = "") {
  return std::string("MZ...QV-BUILD-STAMP:") + stamp + rest;
}

}  // namespace

TEST(Install, noThenForcedThenYes) {
  FakeSystem sys;
  sys.files[sys.exe] = program("20261219103000");
  sys.answerYes = false;
  // The refusal is written down, so the next ordinary start stays silent and asked remains 1.
  maybeInstall(kBase, "", sys.deps());
  EXPECT_EQ(sys.files[installMarkerPath(kBase)], "non");
  maybeInstall(kBase, "", sys.deps());
  EXPECT_EQ(sys.asked, 1);
  sys.answerYes = true;
  // The forced question overrides the stored "non". A yes then leaves three traces: the marker
  // "oui", a copy with the same bytes and one call for the shortcuts.
  maybeInstall(kBase, "-INSTALLER", sys.deps());
  EXPECT_EQ(sys.asked, 2);
  EXPECT_EQ(sys.files[installMarkerPath(kBase)], "oui");
  EXPECT_EQ(sys.files[installedCopyPath(kBase)], sys.files[sys.exe]);
  EXPECT_EQ(sys.shortcuts, std::vector<std::string>{installedCopyPath(kBase)});

  // The installed copy itself asks and copies nothing.
  sys.exe = installedCopyPath(kBase);
  maybeInstall(kBase, "", sys.deps());
  EXPECT_EQ(sys.asked, 2);
  EXPECT_EQ(sys.shortcuts.size(), 1u);
}

TEST(Install, aFailedFirstCopySaysSoAndAsksAgainNextTime) {
  FakeSystem sys;
  sys.files[sys.exe] = program("20261219103000");
  sys.copyFails = true;
  maybeInstall(kBase, "", sys.deps());
  EXPECT_EQ(sys.informed,
            std::vector<std::string>{"Installation impossible (copie du programme). Le logiciel s'ouvre quand même."});
  // count() looks without inserting, whereas the [] operator would create the marker in the map.
  // With no marker written, the next start asks again instead of taking the user as installed.
  EXPECT_FALSE(sys.files.count(installMarkerPath(kBase)));
  maybeInstall(kBase, "", sys.deps());
  EXPECT_EQ(sys.asked, 2);
}

TEST(Install, silentRefreshOnlyByANewerBuild) {
  FakeSystem sys;
  sys.files[installMarkerPath(kBase)] = "oui";
  sys.files[installedCopyPath(kBase)] = program("20261101000000");
  sys.files[sys.exe] = program("20261219103000", "new");
  // 20261219103000 is later than 20261101000000, so the copy is replaced without a question, and
  // the shortcuts are made again for it.
  maybeInstall(kBase, "", sys.deps());
  EXPECT_EQ(sys.files[installedCopyPath(kBase)], sys.files[sys.exe]);
  EXPECT_EQ(sys.shortcuts.size(), 1u);
  // The same program again changes nothing; an older one from a USB key neither.
  maybeInstall(kBase, "", sys.deps());
  sys.exe = "E:\\Orvane.exe";
  sys.files[sys.exe] = program("20260901000000", "old");
  maybeInstall(kBase, "", sys.deps());
  // The old program from the other drive ran last, yet the installed bytes are still those of the
  // December build.
  EXPECT_EQ(sys.files[installedCopyPath(kBase)], program("20261219103000", "new"));
  EXPECT_EQ(sys.shortcuts.size(), 1u);
  // A copy that cannot be replaced: no message, no shortcuts.
  sys.files[sys.exe] = program("20270101000000");
  sys.copyFails = true;
  maybeInstall(kBase, "", sys.deps());
  EXPECT_EQ(sys.shortcuts.size(), 1u);
  EXPECT_TRUE(sys.informed.empty());
  EXPECT_EQ(sys.asked, 0);
}

TEST(Install, theRealReplacementGoesThroughATemporaryFile) {
  // The process id keeps two test runs at the same time out of each other's folder.
  const std::string dir = platform::joinPath(platform::tempDir(), "qv-install-" + std::to_string(::getpid()));
  ASSERT_TRUE(platform::makeDirs(dir).ok());
  const std::string path = platform::joinPath(dir, "Orvane_Nouveau.exe");
  ASSERT_TRUE(platform::writeAtomic(path, "ancien").ok());
  // This one uses the real system functions on an existing file, to show that the old content is
  // replaced and the temporary name is gone afterwards.
  ASSERT_TRUE(systemInstallDeps().replaceProgram(path, "nouveau").ok());
  EXPECT_EQ(platform::readFile(path).value(), "nouveau");
  EXPECT_FALSE(platform::fileExists(path + ".tmp"));
  (void)platform::removeFile(path);
  // Removes the folder only if it is empty, which is why the program file is deleted first.
  std::remove(dir.c_str());
}
