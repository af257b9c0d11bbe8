/*
 * Checks backup naming, sealed writes, rotation, configuration, stored secrets, uploads and status
 * against real files in temporary folders. Tests of the manager build a Fixture, hand its deps()
 * to a bkMgr, and then look at both the returned values and what lies on disk. Where a copy is to
 * be stored, config() must first have given a password, since store() refuses without one. The
 * clock, the upload list and the failure switch stay shared between Fixture and manager, so a test
 * can move time or break uploads between two calls. The other tests call the naming, rotation and
 * writing functions directly.
 */
#include "backup/manager.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "backup/envelope.h"
#include "backup/routes.h"
#include "platform/platform.h"
#include "temp_dir.h"

using namespace qv;
using namespace qv::backup;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Eight letters but sixteen bytes in UTF-8. It just meets the minimum of 8 characters, while the
// same text without its last letter is refused in the Config tests.
const std::string kPass = "éàèùâêîô";

// Builds the time in the machine's own zone, as the names under test are, so the expected strings
// hold in whatever zone the tests run. struct tm counts years from 1900 and months from 0: 2026
// and 12 become 126 and 11. Values past their range are carried over by mktime, which the Status
// test uses for minutes above 59.
std::time_t localTimeOf(int y, int mo, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  // A negative value lets mktime work out whether summer time applies; 0 would shift summer dates
  // by an hour in zones that have it.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

std::string slurp(const std::string& path) { return platform::readFile(path).value(); }

// Writes one byte, which the Status test reads back as a size of 1. The parent folder is not
// created, so it must exist already.
void touch(const std::string& path) { std::ofstream(path) << "x"; }

// The structure starts zeroed, so a missing file gives 0 and fails the comparison with 0600 or
// 0700.
unsigned modeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

// Keeps the order in which files() returns the entries; a rotation test compares it with a list
// sorted by name.
std::vector<std::string> names(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& f : files(folder)) out.push_back(f.name);
  return out;
}

// A manager on temporary folders, its clock in the test's hands, uploads recorded.
struct Fixture {
  // Must stay the first member: the three paths below are built from it, and members are
  // initialised in order of declaration.
  TempDir root;
  std::string bk = root / "bk", cfg = root / "cfg", key = root / "key";
  // Atomic because the manager reads it through now(), which store() may reach from several
  // threads at once. The starting value is what gives the stamp 20261218-080509 in the expected
  // names.
  std::atomic<std::time_t> clock{localTimeOf(2026, 12, 18, 8, 5, 9)};
  std::vector<std::string> uploaded;
  bool uploadsFail = false;

  // The lambdas hold the address of this Fixture, so it must be declared before the manager and
  // outlive it. Passing another key folder plays the part of another user, who does not have the
  // key that sealed the secrets.
  MgrDeps deps(std::string keyFolder = "") {
    MgrDeps d;
    d.now = [this] { return clock.load(); };
    // A failure returns before the name is recorded, so the list holds successful sends alone.
    d.upload = [this](const cloudCfg&, const std::string&, const std::string& name) -> Status {
      if (uploadsFail) return Error{"serveur injoignable"};
      uploaded.push_back(name);
      return okStatus();
    };
    // Runs the task at once on the calling thread, so its effects can be checked as soon as the
    // manager's call returns, with no waiting.
    d.background = [](std::function<void()> f) { f(); };
    d.keyFolder = keyFolder.empty() ? key : keyFolder;
    return d;
  }
};

}  // namespace

TEST(SafeName, onlyBackupNamesOfTheFolder) {
  // The prefix and suffix are enough, even with nothing between them, but one more dot there makes
  // ".." and the name is refused. Either slash or a colon is refused too, and the prefix is
  // case-sensitive.
  const std::pair<const char*, bool> cases[] = {
      {"QV_auto_20261218-080509.qvb", true},
      {"QV_.qvb", true},
      {"QV_a/b.qvb", false},
      {"QV_a\\b.qvb", false},
      {"QV_C:x.qvb", false},
      {"QV_..qvb", false},
      {"QV_../../etc/passwd.qvb", false},
      {"QV_auto.qvb.txt", false},
      {"qv_auto.qvb", false},
      {"auto.qvb", false},
      {"", false},
      {"QV_auto.json", false},
  };
  for (const auto& [name, ok] : cases) EXPECT_EQ(safeName(name), ok) << name;
}

TEST(Names, labelThenLocalTime) {
  EXPECT_EQ(backupFileName("auto", localTimeOf(2026, 12, 18, 8, 5, 9)), "QV_auto_20261218-080509.qvb");
  // The dash is dropped, leaving fourteen digits that sort as text in order of time.
  EXPECT_EQ(nameTime("QV_manuel_20261218-080509.qvb"), "20261218080509");
  EXPECT_EQ(nameTime("QV_ancienne.qvb"), "");
  // Seven digits on each side of the dash: fourteen in all, but not split 8 and 6, so this is not
  // taken for a time.
  EXPECT_EQ(nameTime("QV_x_2026121-0805099.qvb"), "");
  EXPECT_EQ(localStamp(localTimeOf(2026, 1, 2, 3, 4, 5)), "2026-01-02 03:04:05");
  // Compares the first 19 characters, up to the seconds, because the zone offset after them
  // depends on the machine.
  EXPECT_EQ(rfc3339(localTimeOf(2026, 1, 2, 3, 4, 5)).substr(0, 19), "2026-01-02T03:04:05");
}

TEST(WriteAtomic, replacesWholeFilesOwnerOnlyAndLeavesTheOldOneOnFailure) {
  TempDir d;
  const std::string path = d / "f.json";
  ASSERT_TRUE(platform::writeAtomic(path, "premier"));
  // A temporary file left by a crash, readable by all, is not what ends up under the name.
  std::ofstream(path + ".tmp") << "reste d'un arrêt brutal";
  ::chmod((path + ".tmp").c_str(), 0644);
  ASSERT_TRUE(platform::writeAtomic(path, "second"));
  EXPECT_EQ(slurp(path), "second");
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_FALSE(fs::exists(path + ".tmp"));

  // The temporary file cannot be made: the old file stays as it was.
  fs::create_directory(path + ".tmp");
  // A directory now holds the temporary name, which stops even root from opening a file there.
  EXPECT_FALSE(platform::writeAtomic(path, "troisième"));
  EXPECT_EQ(slurp(path), "second");
  // The parent folder is missing, and writeAtomic does not make it.
  EXPECT_FALSE(platform::writeAtomic(d / "absent/f.json", "x"));
  fs::remove(path + ".tmp");

  // In pieces: past the steps at which the disk is started early, and failing half-way.
  std::string whole;
  // Grows past 20 MiB in runs of uneven length: 1 "a", then 7920 "b", and so on. A piece lost,
  // repeated or misplaced would therefore change the result.
  for (int i = 0; whole.size() < (20u << 20); ++i)
    whole += std::string(std::size_t(1 + i * 7919 % 300000), char('a' + i % 26));
  // Feeds the text through the sink and gives up at the first piece that starts at or after
  // failAt. With failAt equal to the full size the loop ends first, so nothing fails.
  auto inPieces = [&](std::size_t failAt) {
    return platform::writeAtomic(path, [&](const platform::Sink& put) -> Status {
      // The offset advances by the piece just sent before the next length is computed. Lengths go
      // 1, 3, 9 up to 531441, then 1594323 % 1000003 = 594320. As 1000003 is prime, the length
      // never falls to 0 and the loop always advances; substr shortens the last piece.
      for (std::size_t at = 0, n = 1; at < whole.size(); at += n, n = n * 3 % 1000003) {
        if (at >= failAt) return Error{"plus de place"};
        if (auto s = put(std::string_view(whole).substr(at, n)); !s) return s;
      }
      return okStatus();
    });
  };
  auto failed = inPieces(whole.size() / 2);
  ASSERT_FALSE(failed);
  // The writer's own error comes back unchanged, so a caller can report the real cause.
  EXPECT_EQ(failed.error(), "plus de place");
  EXPECT_EQ(slurp(path), "second");
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  ASSERT_TRUE(inPieces(whole.size()));
  // Compared inside EXPECT_TRUE so that a failure does not print 20 MiB of text.
  EXPECT_TRUE(slurp(path) == whole);
}

TEST(Store, needsAPasswordThenWritesAnEnvelopeOwnerOnly) {
  Fixture f;
  bkMgr m(f.bk, f.cfg, f.deps());
  auto refused = m.store("auto", "{\"qvbk\":1}");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "mot de passe de sauvegarde non défini");
  ASSERT_TRUE(m.config({{"pass", kPass}}).ok());
  auto name = m.store("auto", "{\"qvbk\":1}");
  ASSERT_TRUE(name) << name.error();
  EXPECT_EQ(name.value(), "QV_auto_20261218-080509.qvb");
  EXPECT_EQ(decQVENC(slurp(f.bk + "/" + name.value()), kPass).value(), "{\"qvbk\":1}");
  EXPECT_EQ(modeOf(f.bk + "/" + name.value()), 0600u);
  // The Fixture does not create this folder: storing the copy did, closed to other users.
  EXPECT_EQ(modeOf(f.bk), 0700u);
  EXPECT_EQ(m.status()["lastLocal"], "2026-12-18 08:05:09");
}

// A "save" is sealed inside its own request body: the copy opens to the data the body carried
// (escapes decoded, across many pieces of sealing), and the answer is the name.
TEST(Store, aSaveRequestIsSealedWhereItLiesAndAnsweredWithTheName) {
  Fixture f;
  bkMgr m(f.bk, f.cfg, f.deps());
  ASSERT_TRUE(m.config({{"pass", kPass}}).ok());
  std::string data;
  // Goes past three sealing pieces. Quotes, backslashes and line ends are escaped by dump(), so
  // the data in the body is longer than the data to be sealed, and escapes may fall across pieces.
  for (int i = 0; data.size() < 3 * kSealPiece + 5; ++i)
    data += "{\"nom\":\"Kon\u00e9 A\u00efcha " + std::to_string(i) + "\",\"note\":\"\\\"14,5\\\"\"}\n";
  http::Request request{"POST", "/__qv/bk/save", {{"X-QV-Key", "clé"}}, json{{"label", "manuel"}, {"data", data}}.dump()};
  // The lambda stands in for the key check and receives the value of the X-QV-Key header.
  http::Response r = answer(m, [](const std::string& key) { return key == "clé"; }, "save", request);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, "{\"name\":\"QV_manuel_20261218-080509.qvb\",\"ok\":true}\n");
  EXPECT_TRUE(decQVENC(slurp(f.bk + "/QV_manuel_20261218-080509.qvb"), kPass).value() == data);
}

// The disk refuses the copy half-way (a file size limit here): the copy of the same name
// already there stays whole, no temporary file is left, and the store says why.
TEST(Store, aCopyCutShortLeavesTheOldFile) {
  Fixture f;
  bkMgr m(f.bk, f.cfg, f.deps());
  ASSERT_TRUE(m.config({{"pass", kPass}}).ok());
  auto first = m.store("auto", "{\"qvbk\":1}");
  ASSERT_TRUE(first) << first.error();
  // The clock does not move before the second store, so the same label gives the same name and
  // that copy would replace this one.
  const std::string path = f.bk + "/" + first.value();
  const std::string old = slurp(path);

  const std::string large(4 * kSealPiece, 'a');
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // Lowers the soft limit alone: the hard limit stays, so the old value can be set back. A text of
  // four pieces cannot fit in a file of one.
  small.rlim_cur = kSealPiece;
  // Going past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write fail with an error, so this must come before the limit is set.
  auto previous = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto cut = m.store("auto", large);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);
  // Checked after the limit and the signal are restored, because a failed ASSERT leaves the test
  // at once and would keep the limit for the tests that follow.
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.status(), 500);
  // Just the start is compared; what follows is the reason for the failure.
  EXPECT_EQ(cut.error().rfind("écriture impossible : ", 0), 0u) << cut.error();
  EXPECT_EQ(slurp(path), old);
  EXPECT_FALSE(fs::exists(path + ".tmp"));

  // The next copy is whole again.
  f.clock += 1;
  auto next = m.store("auto", large);
  ASSERT_TRUE(next) << next.error();
  EXPECT_TRUE(decQVENC(slurp(f.bk + "/" + next.value()), kPass).value() == large);
}

// Keys are derived ahead of the copies: one derived for a replaced password must not seal
// the next copy, and no two copies may share one.
TEST(Store, eachCopyHasAKeyOfItsOwnUnderThePasswordOfTheMoment) {
  Fixture f;
  bkMgr m(f.bk, f.cfg, f.deps());
  // This first password gives the manager the occasion to derive a key that the next line makes
  // stale.
  ASSERT_TRUE(m.config({{"pass", "ancien-mot-de-passe"}}).ok());
  ASSERT_TRUE(m.config({{"pass", kPass}}).ok());
  std::set<std::string> salts;
  for (int i = 0; i < 3; ++i) {
    // One second more gives each copy its own name, so none replaces another before its salt is
    // read.
    f.clock += 1;
    const std::string text = "{\"qvbk\":" + std::to_string(i) + "}";
    auto name = m.store("auto", text);
    ASSERT_TRUE(name) << name.error();
    const std::string envelope = slurp(f.bk + "/" + name.value());
    EXPECT_EQ(decQVENC(envelope, kPass).value(), text);
    salts.insert(json::parse(envelope)["salt"].get<std::string>());
  }
  // Three different salts show that three different keys were derived from the one password.
  EXPECT_EQ(salts.size(), 3u);
}

TEST(Rotation, namesBeyondTheKeptOnes) {
  // The hour is fixed, so the day alone decides the order unless two names share it.
  auto at = [](const char* label, int day) { return backupFileName(label, localTimeOf(2026, 12, day, 10, 0, 0)); };
  const std::vector<std::string> five = {at("auto", 1), at("manuel", 2), at("auto", 3), at("fermeture", 4),
                                         at("auto", 5)};
  const std::map<std::string, std::string> none;
  const std::map<std::string, std::string> firstSent = {{at("auto", 1), "2026-12-01 10:00:05"}};
  const std::map<std::string, std::string> secondSent = {{at("manuel", 2), "2026-12-02 10:00:05"}};
  struct Case {
    const char* what;
    std::vector<std::string> names;
    int keep;
    std::string justStored;
    bool cloud;
    // Held by reference, so the maps above must outlive the table.
    const std::map<std::string, std::string>& sent;
    std::vector<std::string> removed;
  };
  // With five names and three kept, two are in excess. They are days 1 and 2, or days 2 and 3 when
  // day 1 was just stored, which leaves 1, 4 and 5. With a cloud target the excess is chosen first
  // and then filtered by what was sent: if day 1 alone was sent, it goes and day 2 waits. With
  // four kept the excess is day 1, so a sent day 2 frees nothing.
  const Case cases[] = {
      {"the oldest by time, whatever the label", five, 3, at("auto", 5), false, none, {at("auto", 1), at("manuel", 2)}},
      {"no more than kept", five, 5, at("auto", 5), false, none, {}},
      {"fewer than kept", five, 30, "", false, none, {}},
      {"the copy just stored is never removed nor counted", five, 3, at("auto", 1), false, none,
       {at("manuel", 2), at("auto", 3)}},
      {"names without a time are not ours", {"QV_ancienne.qvb", at("auto", 1), "QV_x_2026121-1000000.qvb"}, 1, "",
       false, none, {}},
      {"the same second: by name", {at("manuel", 1), at("auto", 1), at("auto", 2)}, 2, "", false, none,
       {at("auto", 1)}},
      {"with a cloud target, unsent files wait", five, 3, at("auto", 5), true, none, {}},
      {"a sent file goes", five, 3, at("auto", 5), true, firstSent, {at("auto", 1)}},
      {"a later sent file does not go in an unsent one's place", five, 4, at("auto", 5), true, secondSent, {}},
      {"a sent list does not matter without a cloud target", five, 4, at("auto", 5), false, secondSent,
       {at("auto", 1)}},
  };
  for (const auto& k : cases)
    EXPECT_EQ(namesBeyond(k.names, k.keep, k.justStored, k.cloud, k.sent), k.removed) << k.what;
}

TEST(Rotation, byTheTimeInTheNamesNeverTheCopyJustMade) {
  Fixture f;
  fs::create_directories(f.bk);
  // 30 manual copies of the previous days; the label order would put a new "auto" first.
  for (int i = 0; i < 30; ++i) touch(f.bk + "/" + backupFileName("manuel", localTimeOf(2026, 11, 1 + i, 10, 0, 0)));
  touch(f.bk + "/QV_ancienne_copie.qvb");  // no time in the name: left alone, not counted
  bkMgr m(f.bk, f.cfg, f.deps());
  ASSERT_TRUE(m.config({{"pass", kPass}, {"keepLocal", 30}}).ok());
  auto name = m.store("auto", "{}");
  ASSERT_TRUE(name);
  auto left = names(f.bk);
  // The 30 manual copies and the new one make 31 timed names, one above keepLocal, so that of 1
  // November goes. The 30 left and the file without a time make 31.
  EXPECT_EQ(left.size(), 31u);
  EXPECT_TRUE(fs::exists(f.bk + "/" + name.value()));
  EXPECT_FALSE(fs::exists(f.bk + "/QV_manuel_20261101-100000.qvb"));
  EXPECT_TRUE(fs::exists(f.bk + "/QV_ancienne_copie.qvb"));

  // A clock set back before every copy: the new one is the oldest by name, and still stays.
  f.clock = localTimeOf(2020, 1, 1, 0, 0, 0);
  auto early = m.store("fermeture", "{}");
  ASSERT_TRUE(early);
  EXPECT_TRUE(fs::exists(f.bk + "/" + early.value()));
  // There were again 31 timed names, and the one removed is the oldest of the others.
  EXPECT_EQ(names(f.bk).size(), 31u);
}

TEST(Rotation, keepsTheNewestAndUnsentFilesWait) {
  for (bool cloud : {false, true}) {
    Fixture f;
    f.uploadsFail = true;
    bkMgr m(f.bk, f.cfg, f.deps());
    json request = {{"pass", kPass}, {"keepLocal", 3}};
    // The Fixture's upload does the sending, so no real folder is needed here: the cloud type just
    // makes files count as unsent.
    if (cloud) request["cloud"] = {{"type", "dossier"}, {"folder", f.root / "cloud"}};
    ASSERT_TRUE(m.config(request).ok());
    std::vector<std::string> made;
    for (int i = 0; i < 5; ++i) {
      // A minute between copies gives them distinct names, in the order they were made.
      f.clock = f.clock + 60;
      made.push_back(m.store(i % 2 ? "manuel" : "auto", "{}").value());
    }
    if (cloud) {
      // Two more than keepLocal, because no upload has succeeded yet.
      EXPECT_EQ(names(f.bk).size(), 5u);
      EXPECT_EQ(m.status()["pending"], 5);
      EXPECT_EQ(m.status()["lastErr"], "serveur injoignable");
      // Once they are sent, the next store removes the old ones.
      f.uploadsFail = false;
      // Sends without removing anything; the rotation comes with the next store.
      m.uploadPending();
      EXPECT_EQ(m.status()["pending"], 0);
      EXPECT_EQ(m.status()["lastErr"], "");
      f.clock = f.clock + 60;
      made.push_back(m.store("auto", "{}").value());
      // Six copies made and three kept, so the first three are gone.
      made.erase(made.begin(), made.begin() + 3);
    } else {
      // Without a cloud there is nothing to wait for: five made, three kept, the first two gone.
      made.erase(made.begin(), made.begin() + 2);
    }
    auto left = names(f.bk);
    // The names were listed by time, but the folder is listed by name, where "auto" comes before
    // "manuel".
    std::sort(made.begin(), made.end());
    EXPECT_EQ(left, made) << "cloud " << cloud;
  }
}

TEST(Store, aCopyAskedDuringAnotherWaitsForIt) {
  Fixture f;
  bkMgr m(f.bk, f.cfg, f.deps());
  ASSERT_TRUE(m.config({{"pass", kPass}}).ok());
  // Same second, same label: the copies share one name. Run together they would share the
  // temporary file too; one after the other, the name holds one whole copy.
  std::vector<std::string> texts;
  // Each text is 3 MiB of a single letter, so a file that mixed two copies could not equal any of
  // the four.
  for (char c : {'a', 'b', 'c', 'd'}) texts.push_back("{\"t\":\"" + std::string(3 << 20, c) + "\"}");
  // Sized in advance so that each thread writes to its own slot and nothing is reallocated. The
  // slots start as errors, so a store that did not finish shows.
  std::vector<Result<std::string>> results(texts.size(), Error{""});
  std::vector<std::thread> threads;
  // The index is captured by value because the loop goes on changing it; the vectors are captured
  // by reference and live past the joins.
  for (std::size_t i = 0; i < texts.size(); ++i)
    threads.emplace_back([&, i] { results[i] = m.store("auto", texts[i]); });
  // Joined before any ASSERT can leave the test: destroying a thread that is still joinable ends
  // the process.
  for (auto& t : threads) t.join();
  for (const auto& r : results) ASSERT_TRUE(r) << r.error();
  auto plain = decQVENC(slurp(f.bk + "/" + results[0].value()), kPass);
  ASSERT_TRUE(plain);
  // The order of the threads is not fixed, so whichever copy came last is accepted.
  EXPECT_NE(std::find(texts.begin(), texts.end(), plain.value()), texts.end());
  EXPECT_EQ(names(f.bk).size(), 1u);
}

TEST(Config, aRefusedRequestChangesNothing) {
  Fixture f;
  bkMgr m(f.bk, f.cfg, f.deps());
  ASSERT_TRUE(m.config({{"pass", kPass}, {"everyMin", 15}, {"keepLocal", 10}}).ok());
  const std::string onDisk = slurp(f.cfg + "/sauvegarde_auto.json");
  // The first two mix acceptable changes with one bad value. Applying fields as they are read
  // would leave some of them changed, so the whole request must be checked first.
  const json refused[] = {
      {{"enabled", false}, {"everyMin", 60}, {"keepLocal", 40}, {"dir", "/ailleurs"}, {"pass", "court"}},
      {{"enabled", false}, {"everyMin", 60}, {"pass", "autre mot de passe"}, {"cloud", {{"type", "ftp"}}}},
      {{"pass", "éàèùâêî"}},  // seven letters, fourteen bytes
  };
  const std::string messages[] = {"le mot de passe de sauvegarde doit contenir au moins 8 caractères",
                                  "type de cloud inconnu",
                                  "le mot de passe de sauvegarde doit contenir au moins 8 caractères"};
  for (int i = 0; i < 3; ++i) {
    auto a = m.config(refused[i]);
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.status(), 400);
    EXPECT_EQ(a.error(), messages[i]);
  }
  bkCfg c = m.configCopy();
  // Never set by the accepted request, so this is the default, which two of the refused requests
  // tried to turn off.
  EXPECT_TRUE(c.enabled);
  EXPECT_EQ(c.pass, kPass);
  EXPECT_EQ(c.everyMin, 15);
  EXPECT_EQ(c.keepLocal, 10);
  EXPECT_EQ(c.dir, "");
  EXPECT_EQ(c.cloud.type, "");
  EXPECT_EQ(slurp(f.cfg + "/sauvegarde_auto.json"), onDisk);
}

// Tests run as root, whom no permission stops: the configuration folder is made impossible
// instead, under a file or replaced by one.
TEST(Config, aConfigurationThatCannotBeWrittenIsRefusedAndChangesNothing) {
  Fixture f;
  touch(f.root / "fichier");
  // A path that goes through a plain file cannot be created, even by root.
  bkMgr m(f.bk, f.root / "fichier/cfg", f.deps());
  auto refused = m.config({{"pass", kPass}, {"everyMin", 15}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.status(), 500);
  EXPECT_EQ(refused.error().rfind("écriture de la configuration impossible : ", 0), 0u) << refused.error();
  EXPECT_EQ(m.status()["hasPass"], false);
  EXPECT_EQ(m.status()["everyMin"], 30);
  // The refused password is not kept in memory either: a store still behaves as if none had been
  // given.
  EXPECT_EQ(m.store("auto", "{}").error(), "mot de passe de sauvegarde non défini");

  // The page gets the refusal, not "ok".
  http::Request request{"POST", "/__qv/bk/config", {{"X-QV-Key", "clé"}}, R"({"pass":"éàèùâêîô"})"};
  http::Response r = answer(m, [](const std::string& key) { return key == "clé"; }, "config", request);
  EXPECT_EQ(r.status, 500);
  json body = json::parse(r.body);
  EXPECT_EQ(body["ok"], false);
  EXPECT_EQ(body["error"], refused.error());

  // Now a manager whose first configuration was written: the failed change must leave it on its
  // earlier values, not on the defaults.
  Fixture g;
  bkMgr written(g.bk, g.cfg, g.deps());
  ASSERT_TRUE(written.config({{"pass", kPass}, {"everyMin", 15}}));
  fs::remove_all(g.cfg);
  touch(g.cfg);
  auto later = written.config({{"everyMin", 60}, {"pass", "autre mot de passe"}});
  ASSERT_FALSE(later);
  EXPECT_EQ(later.status(), 500);
  EXPECT_EQ(written.status()["everyMin"], 15);
  EXPECT_EQ(written.configCopy().pass, kPass);
}

// The sealing key is a pipe that nobody writes yet, so the sealing of a new password waits
// on it: meanwhile a status request answers, the old configuration still in force.
TEST(Config, aStatusAnswersWhileTheSecretsAreSealed) {
  Fixture f;
  fs::create_directories(f.key);
  const std::string keyPath = f.key + "/secrets.cle";
  // The pipe lies where the sealing key is read, so a reader blocks there until the test writes.
  ASSERT_EQ(::mkfifo(keyPath.c_str(), 0600), 0);
  bkMgr m(f.bk, f.cfg, f.deps());
  auto changed = std::async(std::launch::async, [&] { return m.config({{"pass", kPass}}); });
  // Opening the pipe for writing succeeds only once the sealing holds it open for reading.
  int key = -1;
  while ((key = ::open(keyPath.c_str(), O_WRONLY | O_NONBLOCK)) < 0)
    ASSERT_NE(changed.wait_for(std::chrono::milliseconds(1)), std::future_status::ready) << "sealed without the key";
  auto status = std::async(std::launch::async, [&] { return m.status(); });
  // The bound turns a status blocked behind the sealing into a failed check instead of a test that
  // hangs.
  const bool answered = status.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  // The key goes in whatever happened, so that neither thread is left waiting.
  const std::string hex(64, 'a');
  // So short a text fits in the pipe at once, and the close after it gives the reader its end of
  // file.
  EXPECT_EQ(::write(key, hex.data(), hex.size()), ssize_t(hex.size()));
  ::close(key);
  EXPECT_TRUE(answered) << "the status waited for the sealing";
  // This status was asked before the key arrived, so it must not show the new password yet.
  EXPECT_EQ(status.get()["hasPass"], false);
  auto done = changed.get();
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(done.value()["hasPass"], true);
  EXPECT_EQ(json::parse(slurp(f.cfg + "/sauvegarde_auto.json"))["passEnc"].get<std::string>().rfind("qv1:", 0), 0u);
}

// The copy is made and sent: a sent list that cannot be written is reported, not hidden.
TEST(Store, aSentListThatCannotBeWrittenIsReported) {
  Fixture f;
  bkMgr m(f.bk, f.cfg, f.deps());
  ASSERT_TRUE(m.config({{"pass", kPass}, {"cloud", {{"type", "dossier"}, {"folder", f.root / "cloud"}}}}));
  // Done after config() has succeeded, so that the later write of the sent list is what fails.
  fs::remove_all(f.cfg);
  touch(f.cfg);
  auto name = m.store("auto", "{}");
  ASSERT_TRUE(name) << name.error();
  EXPECT_EQ(f.uploaded, std::vector<std::string>{name.value()});
  EXPECT_EQ(m.lastError().rfind("écriture de la liste des envois impossible : ", 0), 0u) << m.lastError();
  // The copy still counts as sent in memory, although the list could not reach the disk.
  EXPECT_EQ(m.status()["pending"], 0);
}

TEST(Config, outOfRangeNumbersKeepTheirValueAndTheFolderIsTrimmed) {
  Fixture f;
  bkMgr m(f.bk, f.cfg, f.deps());
  ASSERT_TRUE(m.config({{"everyMin", 20}, {"keepLocal", 5}}).ok());
  // Numbers out of range are skipped without refusing the request: the folder sent with them is
  // still taken. For keepLocal, 2 is too low, while the rotation test relies on 3 being accepted.
  ASSERT_TRUE(m.config({{"everyMin", 0}, {"keepLocal", 2}, {"dir", "  " + (f.root / "x") + " "}}).ok());
  ASSERT_TRUE(m.config({{"everyMin", 2000}, {"keepLocal", 366}, {"pass", ""}}).ok());
  json s = m.status();
  EXPECT_EQ(s["everyMin"], 20);
  EXPECT_EQ(s["keepLocal"], 5);
  EXPECT_EQ(s["customDir"], f.root / "x");
  EXPECT_EQ(s["dir"], f.root / "x");
  EXPECT_EQ(s["hasPass"], false);
  ASSERT_TRUE(m.config({{"dir", ""}}).ok());
  EXPECT_EQ(m.status()["dir"], f.bk);
}

TEST(Secrets, sealedOnDiskOpenedForTheSameUserOnly) {
  Fixture f;
  {
    // This manager ends with the block, so the later ones can learn the secrets from the disk
    // alone.
    bkMgr m(f.bk, f.cfg, f.deps());
    ASSERT_TRUE(
        m.config({{"pass", kPass}, {"cloud", {{"type", "webdav"}, {"url", "https://dav"}, {"pass", "jeton-dav"}}}})
            .ok());
  }
  const std::string text = slurp(f.cfg + "/sauvegarde_auto.json");
  json onDisk = json::parse(text);
  EXPECT_FALSE(onDisk.contains("pass"));
  EXPECT_FALSE(onDisk["cloud"].contains("pass"));
  EXPECT_EQ(onDisk["passEnc"].get<std::string>().rfind("qv1:", 0), 0u);
  // Searches the raw text, so a secret left under any key at all would be found.
  EXPECT_EQ(text.find(kPass), std::string::npos);
  EXPECT_EQ(text.find("jeton-dav"), std::string::npos);
  EXPECT_EQ(modeOf(f.cfg + "/sauvegarde_auto.json"), 0600u);
  EXPECT_EQ(modeOf(f.key + "/secrets.cle"), 0600u);

  bkMgr same(f.bk, f.cfg, f.deps());
  EXPECT_EQ(same.configCopy().pass, kPass);
  EXPECT_EQ(same.configCopy().cloud.pass, "jeton-dav");
  EXPECT_EQ(same.lastError(), "");

  TempDir otherUser;
  fs::copy(f.cfg, otherUser / "cfg");
  // The configuration is the same but its key is not in this folder, so the sealed secrets cannot
  // be opened: they read as unset and the error says so.
  bkMgr other(f.bk, otherUser / "cfg", f.deps(otherUser / "key"));
  EXPECT_EQ(other.configCopy().pass, "");
  EXPECT_EQ(other.configCopy().cloud.pass, "");
  EXPECT_EQ(other.lastError(), kSecretsUnreadable);
  EXPECT_EQ(other.status()["hasPass"], false);
  // The error goes once every secret in use is typed again: the backup password is not enough
  // while the WebDAV password is missing too.
  ASSERT_TRUE(other.config({{"pass", kPass}}).ok());
  EXPECT_EQ(other.lastError(), kSecretsUnreadable);
  ASSERT_TRUE(other.config({{"cloud", {{"type", "webdav"}, {"url", "https://dav"}, {"pass", "jeton-dav"}}}}).ok());
  EXPECT_EQ(other.lastError(), "");
  EXPECT_EQ(other.status()["lastErr"], "");

  // A cloud given up no longer needs its secret; a refused password changes nothing.
  TempDir thirdUser;
  fs::copy(f.cfg, thirdUser / "cfg");
  bkMgr third(f.bk, thirdUser / "cfg", f.deps(thirdUser / "key"));
  EXPECT_FALSE(third.config({{"pass", "court"}}).ok());
  EXPECT_EQ(third.lastError(), kSecretsUnreadable);
  // Giving up the cloud settles its secret, but the backup password is still missing, so the error
  // stays until the next request.
  ASSERT_TRUE(third.config({{"cloud", {{"type", ""}}}}).ok());
  EXPECT_EQ(third.lastError(), kSecretsUnreadable);
  ASSERT_TRUE(third.config({{"pass", "un-autre-mot-de-passe"}}).ok());
  EXPECT_EQ(third.lastError(), "");

  EXPECT_EQ(platform::unseal("pas scellé", f.key).error(), "format inconnu");
  EXPECT_EQ(platform::seal("", f.key).value(), "");
}

TEST(Secrets, aPlainSecretOfAnOlderFileIsSealedAtOnce) {
  Fixture f;
  fs::create_directories(f.cfg);
  std::ofstream(f.cfg + "/sauvegarde_auto.json")
      << R"({"pass":"ancien-mot-de-passe","everyMin":0,"keepLocal":1,"cloud":{"type":"gdrive","clientId":"id1","clientSecret":"s1","refresh":"r1","folderId":"F"}})";
  // The constructor alone rewrites the file; no call to config() is needed.
  bkMgr m(f.bk, f.cfg, f.deps());
  json onDisk = json::parse(slurp(f.cfg + "/sauvegarde_auto.json"));
  // Looks at both levels, since the old file kept the password at the top and the other two
  // secrets under "cloud".
  for (const char* k : {"pass", "clientSecret", "refresh"}) {
    EXPECT_FALSE(onDisk.contains(k)) << k;
    EXPECT_FALSE(onDisk["cloud"].contains(k)) << k;
  }
  json s = m.status();
  // The file held 0 and 1, both out of range. With no earlier value to keep, the defaults apply.
  EXPECT_EQ(s["everyMin"], 30);
  EXPECT_EQ(s["keepLocal"], 30);
  EXPECT_EQ(s["cloud"]["connected"], true);

  // The same client, its secret left empty: the connection survives; another secret drops it.
  ASSERT_TRUE(m.config({{"cloud", {{"type", "gdrive"}, {"clientId", "id1"}, {"clientSecret", ""}}}}).ok());
  EXPECT_EQ(m.status()["cloud"]["connected"], true);
  EXPECT_EQ(m.configCopy().cloud.folderId, "F");
  ASSERT_TRUE(m.config({{"cloud", {{"type", "gdrive"}, {"clientId", "id1"}, {"clientSecret", "s2"}}}}).ok());
  EXPECT_EQ(m.status()["cloud"]["connected"], false);
  // The folder belongs to the dropped connection, so it is forgotten with it.
  EXPECT_EQ(m.configCopy().cloud.folderId, "");
  EXPECT_EQ(m.status()["cloud"]["hasSecret"], true);
}

TEST(Status, newestSixtyFilesFirstWithWhatWasSent) {
  Fixture f;
  fs::create_directories(f.bk);
  // Minutes 60 to 64 are carried into the next hour, so the newest of the 65 files is stamped
  // 01:04:00.
  for (int i = 0; i < 65; ++i) touch(f.bk + "/" + backupFileName("auto", localTimeOf(2026, 10, 1, 0, i, 0)));
  // Neither this directory nor the ".tmp" file below may be listed or sent: the December stamp
  // would otherwise come first, and the uploads would exceed 65.
  fs::create_directory(f.bk + "/QV_dossier.qvb");
  touch(f.bk + "/QV_auto_20261218-080509.qvb.tmp");
  bkMgr m(f.bk, f.cfg, f.deps());
  // Setting a cloud target sends the files already present, and the Fixture runs that before
  // config() returns.
  ASSERT_TRUE(m.config({{"cloud", {{"type", "dossier"}, {"folder", f.root / "c"}}}}).ok());
  json s = m.status();
  ASSERT_EQ(s["files"].size(), 60u);
  EXPECT_EQ(s["files"][0]["name"], "QV_auto_20261001-010400.qvb");
  EXPECT_EQ(s["files"][0]["size"], 1);
  EXPECT_EQ(s["files"][0]["sent"].get<std::string>().size(), 19u);
  EXPECT_EQ(s["pending"], 0);
  // The limit of 60 applies to the list in the status, not to the uploads, which go oldest first.
  EXPECT_EQ(f.uploaded.size(), 65u);
  EXPECT_EQ(f.uploaded[0], "QV_auto_20261001-000000.qvb");
}

TEST(ReadBackup, onlyNamesOfTheFolder) {
  Fixture f;
  fs::create_directories(f.bk);
  std::ofstream(f.bk + "/QV_auto_20261218-080509.qvb") << "{\"qvenc\":1}";
  std::ofstream(f.root / "QV_dehors.qvb") << "secret";
  bkMgr m(f.bk, f.cfg, f.deps());
  EXPECT_EQ(m.readBackup("QV_auto_20261218-080509.qvb").value(), "{\"qvenc\":1}");
  // Refused for its form, with an error different from that of a well-formed name whose file is
  // absent.
  EXPECT_EQ(m.readBackup("QV_../QV_dehors.qvb").error(), "nom invalide");
  EXPECT_EQ(m.readBackup("QV_absent.qvb").status(), 404);
  EXPECT_EQ(m.readBackup("QV_absent.qvb").error(), "fichier introuvable");
}
