// Who may change this host's state, and how the window it opens gets its key.
#include "startup/auth.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "common/encoding.h"
#include "crypto/crypto.h"
#include "startup/logfile.h"

namespace qv {

namespace {
// Issues and checks challenges, one-time opening codes and page keys, each kept in a bounded
// in-memory queue under one mutex. A program takes a nonce from challenge, binds it to an action
// through proofHeader, and permits checks the answer and spends the nonce. A window instead
// carries a code from openCode, which exchange turns into a page key that pageKeyValid then
// recognises.
constexpr std::size_t kTokenBytes = 16;
constexpr std::size_t kKeyBytes = 32;
constexpr const char* kActionContext = "orvane-act|";

bool isLowerHex(const std::string& s, std::size_t length) {
  return s.size() == length &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Drops from the front, where the oldest entries sit because callers append at the back. Callers
// hold mu.
template <class T>
void bound(std::deque<T>& items, std::size_t limit) {
  while (items.size() > limit) items.pop_front();
}
}  // namespace

std::string actionProof(const std::string& secret, const std::string& action, const std::string& nonce) {
  // The nonce has a fixed length, so action and nonce cannot run into each other in the hashed
  // text: a proof for "quit" covers "orvane-act|quit|<nonce>" and fits no other action.
  if (secret.empty() || !isLowerHex(nonce, kTokenBytes * 2)) return {};
  return toHex(crypto::hmacSha256(secret, kActionContext + action + "|" + nonce));
}

std::string proofHeader(const std::string& secret, const std::string& action, const std::string& nonce) {
  std::string proof = actionProof(secret, action, nonce);
  return proof.empty() ? std::string() : nonce + "." + proof;
}

HostAuth::HostAuth(std::string s, AuthDeps d) : secret(std::move(s)), deps(std::move(d)) {}

std::string HostAuth::challenge() {
  std::string nonce = deps.random(kTokenBytes);
  if (nonce.empty()) return {};
  std::lock_guard lock(mu);
  challenges.push_back({nonce, deps.nowMs()});
  // Anyone may ask for challenges: a flood only pushes out older ones.
  bound(challenges, kNonceCount);
  return nonce;
}

bool HostAuth::permits(const std::string& action, const std::string& proof, const std::string& key) {
  // Runs before mu is taken, because pageKeyValid locks the same non-recursive mutex. A wrong key
  // does not refuse at once: the proof is still tried.
  if (action == "quit" && !key.empty() && pageKeyValid(key)) return true;
  const auto dot = proof.find('.');
  if (dot == std::string::npos) return false;
  const std::string nonce = proof.substr(0, dot);
  std::lock_guard lock(mu);
  const std::int64_t now = deps.nowMs();
  auto it = std::find_if(challenges.begin(), challenges.end(), [&](const Challenge& c) { return c.nonce == nonce; });
  if (it == challenges.end()) return false;
  // Worked out before the erase, which invalidates the iterator. An age of 10000 ms still counts,
  // 10001 does not.
  const bool fresh = now - it->issued <= kNonceLifeMs;
  // Spent before the proof is compared, so a wrong answer gets no second try on the same nonce.
  challenges.erase(it);
  const std::string expected = actionProof(secret, action, nonce);
  return fresh && !expected.empty() && constantTimeEqual(proof.substr(dot + 1), expected);
}

std::string HostAuth::openCode(std::int64_t lifeMs) {
  std::string code = deps.random(kTokenBytes);
  if (code.empty()) return {};
  std::lock_guard lock(mu);
  codes.push_back({code, deps.nowMs(), lifeMs, {}});
  bound(codes, kCodeCount);
  return code;
}

HostAuth::Exchange HostAuth::exchange(const std::string& code) {
  std::string line;
  Exchange out{CodeUse::unknown, {}};
  {
    std::lock_guard lock(mu);
    const std::int64_t now = deps.nowMs();
    auto it = std::find_if(codes.begin(), codes.end(),
                           [&](const Code& c) { return !code.empty() && constantTimeEqual(c.code, code); });
    // A code that bound has pushed out of the list also ends here, as unknown.
    if (it == codes.end()) return out;
    const bool inLife = now - it->issued <= it->life;
    if (it->used) {
      out.use = CodeUse::reused;
      // With a 20 s life, a code granted at 3 s and shown again at 8 s loses its key; shown again
      // only at 25 s, it is refused but the key stays.
      if (inLife) keys.erase(std::remove(keys.begin(), keys.end(), it->key), keys.end());
      if (!it->logged)
        line = inLife ? "code d'ouverture de la fenêtre présenté deux fois : refusé, clé de la fenêtre retirée"
                      : "code d'ouverture de la fenêtre présenté une seconde fois : refusé";
    } else if (!inLife) {
      out.use = CodeUse::expired;
      if (!it->logged) line = "code d'ouverture de la fenêtre présenté trop tard : refusé";
    } else {
      std::string key = deps.random(kKeyBytes);
      // Without random bytes the code is left unused, so the page may present it again.
      if (key.empty()) return out;
      it->used = true;
      it->key = key;
      keys.push_back(key);
      bound(keys, kKeyCount);
      out = {CodeUse::granted, key};
    }
    if (!line.empty()) it->logged = true;
    // Spent or late, the code stays listed so that a later replay is still known as one.
    if (out.use == CodeUse::expired) it->used = true;
  }
  // Called once mu is released, so slow logging does not hold up other requests.
  if (!line.empty() && deps.log) deps.log(line);
  return out;
}

bool HostAuth::pageKeyValid(const std::string& key) {
  if (key.empty()) return false;
  std::lock_guard lock(mu);
  bool found = false;
  // Every key is compared, so the time taken says nothing of which one came close.
  for (const auto& k : keys) found = constantTimeEqual(k, key) || found;
  return found;
}

AuthDeps systemAuthDeps() {
  return {[] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
          },
          [](std::size_t n) {
            auto bytes = crypto::randomBytes(n);
            return bytes ? toHex(bytes.value()) : std::string();
          },
          logfile::line};
}

}  // namespace qv
