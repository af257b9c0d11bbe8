/*
 * Checks how a running host decides whom to obey, by a proof made from the user's secret or by a
 * key that belongs to one window. Proofs answer a challenge, keys come from exchanging an opening
 * code, and both challenge and code can be used once and for a limited time. The tests drive
 * HostAuth through a fake host whose clock, random source and log they control, so expiry, replay
 * and a failing random source need no waiting. Tables list the situations, and every row starts
 * from a fresh host so that no spent code or challenge leaks into the next.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "startup/auth.h"

using namespace qv;

namespace {

// Two users' secrets, equal in length and different in content, so a refusal can't come from the
// length.
const std::string kSecret(64, 'a');
const std::string kOtherSecret(64, 'b');

// A host with a hand-driven clock and a random source that counts: token n is n in hex.
struct Host {
  std::int64_t now = 1000;
  int drawn = 0;
  bool randomWorks = true;
  std::vector<std::string> log;
  // The callbacks capture this and use the members above. As the last member, auth is built after
  // them and destroyed before them.
  HostAuth auth{kSecret, AuthDeps{[this] { return now; },
                                  [this](std::size_t bytes) {
                                    // An empty string is how the source reports failure.
                                    if (!randomWorks) return std::string();
                                    char text[32];
                                    std::snprintf(text, sizeof text, "%x", ++drawn);
                                    std::string hex(text);
                                    // Pads to two hex digits per byte: the first draw of 32 bytes
                                    // is 63 zeros and a 1. Each draw differs, so codes, keys and
                                    // nonces never collide.
                                    return std::string(bytes * 2 - hex.size(), '0') + hex;
                                  },
                                  [this](const std::string& line) { log.push_back(line); }}};
};

}  // namespace

TEST(ActionProof, isTheHmacOfTheActionAndNonceUnderTheSecret) {
  const std::string nonce(32, '0');
  // Computed independently: HMAC-SHA-256 of "orvane-act|quit|" and 32 zeros under 64 letters a.
  EXPECT_EQ(actionProof(kSecret, "quit", nonce), "2d7939db70869f5b179d3da07ae88bef7c9d30da22719d77e9424f7b24faef38");
  // The header is the nonce, a dot and the proof, which lets the host find the challenge being
  // answered.
  EXPECT_EQ(proofHeader(kSecret, "quit", nonce), nonce + ".2d7939db70869f5b179d3da07ae88bef7c9d30da22719d77e9424f7b24faef38");
  EXPECT_NE(actionProof(kSecret, "code", nonce), actionProof(kSecret, "quit", nonce));
  EXPECT_NE(actionProof(kOtherSecret, "quit", nonce), actionProof(kSecret, "quit", nonce));
  // A nonce must be exactly 32 lower-case hex digits. One too short, one too long, a capital, a
  // letter past f and nothing at all each give an empty header.
  for (std::string bad : {std::string(31, '0'), std::string(33, '0'), std::string(32, 'A'), std::string(32, 'g'),
                          std::string()})
    EXPECT_EQ(proofHeader(kSecret, "quit", bad), "") << bad;
  EXPECT_EQ(proofHeader("", "quit", nonce), "");
}

TEST(HostAuth, onlyAProofOnALiveChallengeOrThePageKeyPermits) {
  // GIVEN may also act on the host first, by moving its clock, spending the challenge or asking
  // for more, before it returns the credentials to try.
  struct Case {
    std::string name;
    // Builds the proof and key from a fresh challenge and a granted page key.
    std::function<std::pair<std::string, std::string>(Host&, const std::string& nonce, const std::string& key)> given;
    std::string action;
    bool permitted;
  } cases[] = {
      {"proof of the same user", [](Host&, auto& n, auto&) { return std::pair{proofHeader(kSecret, "quit", n), std::string()}; },
       "quit", true},
      {"proof under another account's secret",
       [](Host&, auto& n, auto&) { return std::pair{proofHeader(kOtherSecret, "quit", n), std::string()}; }, "quit", false},
      {"proof made for another action",
       [](Host&, auto& n, auto&) { return std::pair{proofHeader(kSecret, "code", n), std::string()}; }, "quit", false},
      {"proof on a nonce the host never gave",
       [](Host&, auto&, auto&) { return std::pair{proofHeader(kSecret, "quit", std::string(32, 'f')), std::string()}; },
       "quit", false},
      {"proof on a challenge past its life",
       [](Host& h, auto& n, auto&) {
         // One millisecond past the limit, the proof itself being correct.
         h.now += kNonceLifeMs + 1;
         return std::pair{proofHeader(kSecret, "quit", n), std::string()};
       },
       "quit", false},
      {"proof on a challenge already answered",
       [](Host& h, auto& n, auto&) {
         std::string proof = proofHeader(kSecret, "quit", n);
         // The first use must succeed, otherwise the refusal that follows would prove nothing
         // about replay.
         EXPECT_TRUE(h.auth.permits("quit", proof, ""));
         return std::pair{proof, std::string()};
       },
       "quit", false},
      {"a wrong answer spends the challenge",
       [](Host& h, auto& n, auto&) {
         // Right nonce, wrong proof: the challenge is gone even though nothing was permitted, so
         // each guess costs a new challenge.
         EXPECT_FALSE(h.auth.permits("quit", n + "." + std::string(64, '0'), ""));
         return std::pair{proofHeader(kSecret, "quit", n), std::string()};
       },
       "quit", false},
      {"challenge pushed out by a flood",
       [](Host& h, auto& n, auto&) {
         // Asking for kNonceCount more challenges is enough to drop the oldest one, which bounds
         // what the host remembers.
         for (std::size_t i = 0; i < kNonceCount; ++i) h.auth.challenge();
         return std::pair{proofHeader(kSecret, "quit", n), std::string()};
       },
       "quit", false},
      {"no proof at all", [](Host&, auto&, auto&) { return std::pair{std::string(), std::string()}; }, "quit", false},
      {"page key of this host", [](Host&, auto&, auto& k) { return std::pair{std::string(), k}; }, "quit", true},
      {"page key does not hand out codes", [](Host&, auto&, auto& k) { return std::pair{std::string(), k}; }, "code",
       false},
      {"a made-up page key", [](Host&, auto&, auto&) { return std::pair{std::string(), std::string(64, '0')}; }, "quit",
       false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host h;
    // The page key is obtained the way a window gets it. The challenge is drawn afterwards, so it
    // is the newest one when the row starts.
    std::string key = h.auth.exchange(h.auth.openCode()).key;
    ASSERT_FALSE(key.empty());
    std::string nonce = h.auth.challenge();
    auto [proof, given] = c.given(h, nonce, key);
    EXPECT_EQ(h.auth.permits(c.action, proof, given), c.permitted);
  }
}

TEST(HostAuth, anOpeningCodeGivesOneKeyOnceWithinItsLife) {
  struct Use {
    // Counted from the issue of the code, not from the previous use.
    std::int64_t after;  // milliseconds since the code was issued
    CodeUse use;
  };
  struct Case {
    std::string name;
    std::vector<Use> uses;
    // Whether the key from the first exchange still works at the end. A second use within the
    // code's life withdraws it, since either caller may be the wrong one. A replay after that life
    // leaves the window's key alone.
    bool firstKeyLives;
    std::vector<std::string> log;
  } cases[] = {
      {"the window alone", {{1500, CodeUse::granted}}, true, {}},
      {"the window, then a replay read from the process list long after",
       {{1500, CodeUse::granted}, {kCodeLifeMs + 1, CodeUse::reused}, {kCodeLifeMs + 900000, CodeUse::reused}},
       true,
       {"code d'ouverture de la fenêtre présenté une seconde fois : refusé"}},
      {"two callers raced for the code",
       {{800, CodeUse::granted}, {1200, CodeUse::reused}, {1300, CodeUse::reused}},
       false,
       {"code d'ouverture de la fenêtre présenté deux fois : refusé, clé de la fenêtre retirée"}},
      {"a window too slow to start",
       {{kCodeLifeMs + 1, CodeUse::expired}, {kCodeLifeMs + 2, CodeUse::reused}},
       false,
       {"code d'ouverture de la fenêtre présenté trop tard : refusé"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host h;
    const std::int64_t issued = h.now;
    const std::string code = h.auth.openCode();
    std::string firstKey;
    for (const auto& u : c.uses) {
      h.now = issued + u.after;
      auto got = h.auth.exchange(code);
      EXPECT_EQ(got.use, u.use) << u.after;
      // A key comes with a granted use and with no other.
      EXPECT_EQ(got.key.empty(), u.use != CodeUse::granted);
      if (got.use == CodeUse::granted) firstKey = got.key;
    }
    // In the row that is too slow firstKey stays empty, so this also checks that an empty key is
    // refused.
    EXPECT_EQ(h.auth.pageKeyValid(firstKey), c.firstKeyLives);
    // The whole log is compared: later repeats of a refused code add no second line.
    EXPECT_EQ(h.log, c.log);
  }
}

TEST(HostAuth, eachWindowHasItsOwnKeyAndUnknownCodesAreRefusedQuietly) {
  Host h;
  const std::string first = h.auth.openCode(), second = h.auth.openCode();
  const std::string a = h.auth.exchange(first).key, b = h.auth.exchange(second).key;
  // 32 random bytes written as hex.
  EXPECT_EQ(a.size(), 64u);
  EXPECT_NE(a, b);
  EXPECT_NE(first, a);
  EXPECT_TRUE(h.auth.pageKeyValid(a) && h.auth.pageKeyValid(b));
  // Nothing, a code never issued, a real code short of its first digit, and a page key offered as
  // a code.
  for (std::string bad : {std::string(), std::string(32, 'f'), first.substr(1), a})
    EXPECT_EQ(h.auth.exchange(bad).use, CodeUse::unknown) << bad;
  // An unknown code says nothing in the log: another account could fill it at will.
  EXPECT_TRUE(h.log.empty());
  EXPECT_FALSE(h.auth.pageKeyValid(""));
  // A spent opening code is no page key: the two are not interchangeable.
  EXPECT_FALSE(h.auth.pageKeyValid(first));

  // Without a random source there is neither a challenge nor a code nor a key.
  const std::string third = h.auth.openCode();
  // The third code was drawn while the source still worked, so what fails next is the drawing of
  // its key.
  h.randomWorks = false;
  EXPECT_EQ(h.auth.challenge(), "");
  EXPECT_EQ(h.auth.openCode(), "");
  // The failed exchange doesn't spend the code: once the source is back, the same code is granted.
  EXPECT_EQ(h.auth.exchange(third).use, CodeUse::unknown);
  h.randomWorks = true;
  EXPECT_EQ(h.auth.exchange(third).use, CodeUse::granted);
}

TEST(HostAuth, aCodeForAnAddressTypedByHandLivesLonger) {
  Host h;
  const std::int64_t issued = h.now;
  const std::string hand = h.auth.openCode(kHandCodeLifeMs), window = h.auth.openCode();
  // Both codes were issued at the same moment. One millisecond past the shorter life, only the
  // window's code has expired.
  h.now = issued + kCodeLifeMs + 1;
  EXPECT_EQ(h.auth.exchange(window).use, CodeUse::expired);
  EXPECT_EQ(h.auth.exchange(hand).use, CodeUse::granted);
  const std::string lateHand = h.auth.openCode(kHandCodeLifeMs);
  // Added to the current time, because this last code was issued after the clock had moved.
  h.now += kHandCodeLifeMs + 1;
  EXPECT_EQ(h.auth.exchange(lateHand).use, CodeUse::expired);
}
