// Who may change this host's state, and how the window it opens gets its key.
//
// Any local account can reach the loopback port, so a request proves itself in one of two ways:
// - a program of this user answers a challenge ("/__nonce") with an HMAC under the user's
//   host secret ("X-QV-Proof: <nonce>.<hmac>", bound to one action);
// - the page this host opened sends its page key ("X-QV-Key").
// The browser's command line is readable by every account, so it carries only a one-time code
// ("#qvc=<code>") that the page exchanges once, soon after the start, for a random page key.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qv {

constexpr std::int64_t kNonceLifeMs = 10000;
// A cold start of Edge on an old office computer, then the page's own start, can take ten seconds.
constexpr std::int64_t kCodeLifeMs = 20000;
// The code of an address that the user is told to open by hand, read from a message box.
constexpr std::int64_t kHandCodeLifeMs = 10 * 60 * 1000;
constexpr std::size_t kNonceCount = 16;
constexpr std::size_t kCodeCount = 16;
constexpr std::size_t kKeyCount = 32;

// Lower-case hex of HMAC-SHA-256 of "orvane-act|<action>|<nonce>" under SECRET; empty without a
// secret or for a nonce that is not 32 hex digits.
std::string actionProof(const std::string& secret, const std::string& action, const std::string& nonce);
// The "X-QV-Proof" value for ACTION and a challenge NONCE: "<nonce>.<proof>"; empty as above.
std::string proofHeader(const std::string& secret, const std::string& action, const std::string& nonce);

struct AuthDeps {
  std::function<std::int64_t()> nowMs;                   // a steady clock
  std::function<std::string(std::size_t bytes)> random;  // lower-case hex; empty on failure
  std::function<void(const std::string&)> log;           // one line of the host log
};

// The outcome of presenting an opening code.
enum class CodeUse { granted, unknown, expired, reused };

class HostAuth {
 public:
  HostAuth(std::string secret, AuthDeps deps);

  // A fresh challenge, valid once for a few seconds; empty without a random source.
  std::string challenge();
  // Whether the caller may do ACTION: PROOF answers one of our live challenges for that action
  // (the challenge is spent either way), or, for "quit" only, KEY is a live page key.
  bool permits(const std::string& action, const std::string& proof, const std::string& key);

  // A new one-time opening code for a window.
  std::string openCode(std::int64_t lifeMs = kCodeLifeMs);
  struct Exchange {
    CodeUse use;
    std::string key;  // the new page key when granted
  };
  // A code presented for the first time within its life gets a key of its own. A second use is
  // refused and logged; when it comes within the code's life, two callers raced for one code and
  // the key the first one got is withdrawn, since nothing tells which was the window.
  Exchange exchange(const std::string& code);
  bool pageKeyValid(const std::string& key);

 private:
  struct Challenge {
    std::string nonce;
    std::int64_t issued;
  };
  struct Code {
    std::string code;
    std::int64_t issued;
    std::int64_t life;
    std::string key;     // given at the first use
    bool used = false;
    bool logged = false;  // the log gets one line per code, however often it is replayed
  };

  std::string secret;
  AuthDeps deps;
  std::mutex mu;
  std::deque<Challenge> challenges;
  std::deque<Code> codes;
  std::deque<std::string> keys;
};

// What the host's own HostAuth runs on: the steady clock, the system's random source and the
// host log.
AuthDeps systemAuthDeps();

}  // namespace qv
