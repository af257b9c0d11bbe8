/*
 * Takes backup configurations through a JSON request, through their text form and through the
 * choice of a folder. The merge cases start from a small builder, pass a request to mergeConfig
 * and compare the result with a copy of the start altered by the case's own function. The text
 * cases go from JSON to bkCfg with configFromText, then out and back with configText. Both compare
 * whole bkCfg values, so an unexpected change in a field the case does not mention fails as well.
 */
#include "backup/config.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qv::backup;
using json = nlohmann::json;

namespace {

// Starting point of the merge cases. 15 and 10 lie inside the accepted ranges, so an ignored
// number such as 1441 or 2 shows up as these values left in place.
bkCfg withPassword() {
  bkCfg c;
  c.pass = "ancien-mot-de-passe";
  c.everyMin = 15;
  c.keepLocal = 10;
  return c;
}

bkCfg onWebdav() {
  bkCfg c = withPassword();
  c.cloud.type = "webdav";
  c.cloud.url = "https://dav";
  c.cloud.user = "ecole";
  c.cloud.pass = "jeton-dav";
  return c;
}

// Sets a refresh token and a folder beside the client pair, so a case can tell a connection that
// was kept from one that was cleared.
bkCfg onDrive() {
  bkCfg c = withPassword();
  c.cloud.type = "gdrive";
  c.cloud.email = "ecole@example.org";
  c.cloud.clientId = "id1";
  c.cloud.clientSecret = "s1";
  c.cloud.refresh = "r1";
  c.cloud.folderId = "F";
  return c;
}

// A request over a current configuration, and what it makes of it: the change to expect, or
// the message of its refusal.
struct MergeCase {
  const char* what;
  // A function rather than a value, so that a row can name a shared builder or give its own
  // lambda.
  std::function<bkCfg()> current;
  json request;
  // Applied to a copy of the current configuration to get the expected result; fields it leaves
  // alone must come out of the merge unchanged. Rows with a refusal do not call it.
  std::function<void(bkCfg&)> change;
  // Null means that the merge must succeed; otherwise this is the exact error text, expected with
  // status 400.
  const char* refusal = nullptr;
};

const auto same = [](bkCfg&) {};

}  // namespace

TEST(MergeConfig, whatARequestChanges) {
  // A limit of 8 counted in bytes would let these 14 bytes through, so the refusal shows that
  // letters are counted. One more letter, ô, makes 8 and is accepted.
  const std::string sevenLetters = "éàèùâêî";  // fourteen bytes
  const MergeCase cases[] = {
      {"nothing asked", withPassword, json::object(), same},
      {"enabled", withPassword, {{"enabled", false}}, [](bkCfg& c) { c.enabled = false; }},
      {"enabled of another type", withPassword, {{"enabled", "non"}}, same},
      {"a password of eight letters", withPassword, {{"pass", sevenLetters + "ô"}},
       [&](bkCfg& c) { c.pass = sevenLetters + "ô"; }},
      {"a password of seven letters", withPassword, {{"pass", sevenLetters}, {"everyMin", 60}}, same,
       "le mot de passe de sauvegarde doit contenir au moins 8 caractères"},
      {"an empty password keeps the current one", withPassword, {{"pass", ""}}, same},
      {"the bounds of the numbers", withPassword, {{"everyMin", 1440}, {"keepLocal", 3}},
       [](bkCfg& c) {
         // 1440 and 3 are themselves accepted, while the row with 1441 and 2 leaves 15 and 10: the
         // limits are inclusive, and a number outside them is ignored, neither clamped nor
         // refused.
         c.everyMin = 1440;
         c.keepLocal = 3;
       }},
      {"the other bounds", withPassword, {{"everyMin", 1}, {"keepLocal", 365}},
       [](bkCfg& c) {
         c.everyMin = 1;
         c.keepLocal = 365;
       }},
      {"numbers out of range", withPassword, {{"everyMin", 1441}, {"keepLocal", 2}}, same},
      {"zero and negative numbers", withPassword, {{"everyMin", 0}, {"keepLocal", -30}}, same},
      {"numbers that are not integers", withPassword, {{"everyMin", "20"}, {"keepLocal", 12.5}}, same},
      {"a folder, trimmed", withPassword, {{"dir", "  D:\\Sauvegardes \t"}},
       [](bkCfg& c) { c.dir = "D:\\Sauvegardes"; }},
      {"a folder of another type returns to the default",
       [] {
         // Starts with a folder already set: from an empty one, the return to the default could
         // not be told from no change.
         bkCfg c = withPassword();
         c.dir = "D:\\Ailleurs";
         return c;
       },
       {{"dir", 5}}, [](bkCfg& c) { c.dir = ""; }},
      {"an unknown cloud type", withPassword, {{"pass", "nouveau-mot-de-passe"}, {"cloud", {{"type", "ftp"}}}}, same,
       "type de cloud inconnu"},
      {"not an object", withPassword, json::array({1}), same, "requête invalide"},
      {"the same type keeps the cloud password", onWebdav,
       {{"cloud", {{"type", "webdav"}, {"url", "https://dav2"}, {"user", "ecole"}}}},
       [](bkCfg& c) { c.cloud.url = "https://dav2"; }},
      {"another type drops it", onWebdav, {{"cloud", {{"type", "dossier"}, {"folder", "E:\\Cloud"}}}},
       [](bkCfg& c) { c.cloud = {.type = "dossier", .folder = "E:\\Cloud"}; }},
      {"a typed cloud password replaces it", onWebdav,
       {{"cloud", {{"type", "webdav"}, {"url", "https://dav"}, {"user", "ecole"}, {"pass", "autre"}}}},
       [](bkCfg& c) { c.cloud.pass = "autre"; }},
      {"the refresh token never comes from a request", onWebdav,
       {{"cloud",
         {{"type", "webdav"}, {"url", "https://dav"}, {"user", "ecole"}, {"refresh", "r"}, {"folderId", "G"}}}},
       same},
      {"no type removes the target", onWebdav, {{"cloud", json::object()}}, [](bkCfg& c) { c.cloud = {}; }},
      {"the same Google client without its secret stays connected", onDrive,
       {{"cloud", {{"type", "gdrive"}, {"email", "ecole@example.org"}, {"clientId", "id1"}, {"clientSecret", ""}}}},
       same},
      {"the same client with its own secret stays connected", onDrive,
       {{"cloud", {{"type", "gdrive"}, {"email", "ecole@example.org"}, {"clientId", "id1"}, {"clientSecret", "s1"}}}},
       same},
      {"another secret must connect again", onDrive,
       {{"cloud", {{"type", "gdrive"}, {"email", "ecole@example.org"}, {"clientId", "id1"}, {"clientSecret", "s2"}}}},
       [](bkCfg& c) {
         c.cloud.clientSecret = "s2";
         // Both are emptied because s2 differs from the stored s1; the rows that send s1 or an
         // empty secret keep them.
         c.cloud.refresh = c.cloud.folderId = "";
       }},
      {"another client keeps the secret but must connect again", onDrive,
       {{"cloud", {{"type", "gdrive"}, {"email", "ecole@example.org"}, {"clientId", "id2"}}}},
       [](bkCfg& c) {
         // The request omits clientSecret, so s1 stays although id1 becomes id2; the change of
         // client alone clears the token and the folder.
         c.cloud.clientId = "id2";
         c.cloud.refresh = c.cloud.folderId = "";
       }},
      {"leaving Google drops the client secret and the connection", onDrive,
       {{"cloud", {{"type", "dossier"}, {"folder", "E:\\Cloud"}, {"clientId", "id1"}}}},
       [](bkCfg& c) { c.cloud = {.type = "dossier", .folder = "E:\\Cloud", .clientId = "id1"}; }},
  };
  for (const auto& k : cases) {
    const bkCfg current = k.current();
    auto merged = mergeConfig(current, k.request);
    if (k.refusal) {
      ASSERT_FALSE(merged) << k.what;
      EXPECT_EQ(merged.error(), k.refusal) << k.what;
      EXPECT_EQ(merged.status(), 400) << k.what;
      continue;
    }
    // ASSERT leaves the whole test, so the rows after a failing one do not run; the EXPECT below
    // lets the loop go on.
    ASSERT_TRUE(merged) << k.what << ": " << merged.error();
    bkCfg expected = current;
    k.change(expected);
    EXPECT_EQ(merged.value(), expected) << k.what;
  }
}

TEST(ConfigFile, readOverTheDefaults) {
  const bkCfg defaults;
  // Builds an expected value from the defaults plus the listed changes, so a field that is absent,
  // of the wrong type or out of range in the text has to come out with its default.
  auto with = [&](std::function<void(bkCfg&)> change) {
    bkCfg c = defaults;
    change(c);
    return c;
  };
  const std::pair<const char*, bkCfg> cases[] = {
      {"", defaults},
      {"pas du JSON", defaults},
      {"[1,2]", defaults},
      {R"({"everyMin":0,"keepLocal":2})", defaults},
      {R"({"everyMin":-5,"keepLocal":-1})", defaults},
      {R"({"everyMin":1,"keepLocal":3})", with([](bkCfg& c) {
         c.everyMin = 1;
         c.keepLocal = 3;
       })},
      {R"({"everyMin":"15","keepLocal":null,"enabled":"non"})", defaults},
      {R"({"enabled":false,"passEnc":"qv1:p","dir":"D","cloud":{"type":"webdav","url":"u","passEnc":"qv1:c"}})",
       with([](bkCfg& c) {
         // Sealed values are taken as they stand into the passEnc fields, and the plain pass
         // fields keep their defaults: reading does not unseal.
         c.enabled = false;
         c.passEnc = "qv1:p";
         c.dir = "D";
         c.cloud.type = "webdav";
         c.cloud.url = "u";
         c.cloud.passEnc = "qv1:c";
       })},
      // An older file held the secrets in plain text: they are read so that they can be sealed.
      {R"({"pass":"ancien","cloud":{"type":"gdrive","clientSecret":"s","refresh":"r"}})", with([](bkCfg& c) {
         c.pass = "ancien";
         c.cloud.type = "gdrive";
         c.cloud.clientSecret = "s";
         c.cloud.refresh = "r";
       })},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(configFromText(text), expected) << text;
}

TEST(ConfigFile, writtenWithoutPlainSecretsAndReadBackTheSame) {
  bkCfg c = onDrive();
  c.passEnc = "qv1:p";
  c.cloud.clientSecretEnc = "qv1:s";
  c.cloud.refreshEnc = "qv1:r";
  c.dir = "D:\\Sauvegardes";
  const std::string text = configText(c);
  const json onDisk = json::parse(text);
  // Searched at the top and under cloud, because pass exists at both levels.
  for (const char* key : {"pass", "clientSecret", "refresh"}) {
    EXPECT_FALSE(onDisk.contains(key)) << key;
    EXPECT_FALSE(onDisk["cloud"].contains(key)) << key;
  }
  // The 19 characters are the brace, the line break, one space of indent and the first member.
  // They hold the member order too: sorted keys would put cloud before enabled.
  EXPECT_EQ(text.substr(0, 19), "{\n \"enabled\": true,");
  // What reading must give back: the three plain secrets are gone, while their sealed forms and
  // the other fields remain.
  bkCfg sealedOnly = c;
  sealedOnly.pass = sealedOnly.cloud.clientSecret = sealedOnly.cloud.refresh = "";
  EXPECT_EQ(configFromText(text), sealedOnly);
}

TEST(ConfigFile, theChosenFolderUnlessItIsBlank) {
  bkCfg c;
  EXPECT_EQ(effectiveDir(c, "défaut"), "défaut");
  // A space and a tab count as no folder, so the fallback is returned as for the default
  // configuration.
  c.dir = " \t";
  EXPECT_EQ(effectiveDir(c, "défaut"), "défaut");
  c.dir = "E:\\Copies";
  EXPECT_EQ(effectiveDir(c, "défaut"), "E:\\Copies");
}
