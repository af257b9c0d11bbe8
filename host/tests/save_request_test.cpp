// The body reader of "save" against nlohmann::json, which the host used before: every body
// must be taken or refused alike, and "data" and "label" must come out byte for byte.
#include "backup/save_request.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

using namespace qv::backup;
using json = nlohmann::json;

namespace {

// Renders at most the first 300 bytes, with each byte outside 0x20..0x7E as \xNN, so control bytes
// and broken UTF-8 stay legible in a failure message. The loop variable must be unsigned: as a
// signed char, 0xC3 would turn negative and print as FFFFFFC3, which buf cannot hold.
std::string printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s.substr(0, 300)) {
    char buf[8];
    std::snprintf(buf, sizeof buf, c < 0x20 || c >= 0x7F ? "\\x%02X" : "%c", c);
    out += buf;
  }
  return s.size() > 300 ? out + "..." : out;
}

// With exceptions off, a malformed body parses to a discarded value, and is_object() is false for
// it. One comparison thus covers both malformed bodies and well-formed ones that are not objects.
// The ASSERTs leave only this function, so callers have to check for failure themselves.
void expectAsTheLibrary(const std::string& body) {
  const json j = json::parse(body, nullptr, false);
  // The scan decodes in place, so it gets a copy. The original body is still needed for the
  // messages, and the copy must outlive the members, which point into it.
  std::string scanned = body;
  const auto members = scanSaveMembers(scanned);
  ASSERT_EQ(members.has_value(), j.is_object()) << printable(body);
  if (!members) return;
  for (const auto& [name, got] : {std::pair{"data", members->data}, std::pair{"label", members->label}}) {
    std::optional<std::string> want;
    // A missing member and one that is not a string both count as no value. The library keeps the
    // last of repeated names, so {"data":"a","data":1} must give no "data".
    if (auto it = j.find(name); it != j.end() && it->is_string()) want = it->get<std::string>();
    ASSERT_EQ(got.has_value(), want.has_value()) << name << " in " << printable(body);
    if (!got) continue;
    // EXPECT_EQ would print both strings in full, and one case carries 1 MiB. This way only the
    // shortened forms reach the log.
    EXPECT_TRUE(*got == *want) << name << " in " << printable(body) << ": " << printable(std::string(*got))
                               << " instead of " << printable(*want);
    // Decoded where it lay: no copy of a large text.
    EXPECT_TRUE(got->data() >= scanned.data() && got->data() + got->size() <= scanned.data() + scanned.size());
  }
}

// Encodes one code point in one to four bytes: 0xE9 gives 0xC0|3 and 0x80|0x29, that is C3 A9.
// Surrogates and values from 0x110000 up are not checked here; the caller keeps them out.
std::string utf8(std::uint32_t c) {
  if (c < 0x80) return std::string(1, char(c));
  if (c < 0x800) return {char(0xC0 | c >> 6), char(0x80 | (c & 0x3F))};
  if (c < 0x10000) return {char(0xE0 | c >> 12), char(0x80 | (c >> 6 & 0x3F)), char(0x80 | (c & 0x3F))};
  return {char(0xF0 | c >> 18), char(0x80 | (c >> 12 & 0x3F)), char(0x80 | (c >> 6 & 0x3F)), char(0x80 | (c & 0x3F))};
}

// String contents made of pieces: mostly valid ones, sometimes a broken one.
struct Strings {
  std::mt19937 rng;
  // n is the divisor, so it must not be zero.
  unsigned below(unsigned n) { return unsigned(rng() % n); }

  // v must fit in 16 bits, since a fifth digit would change the meaning of the escape. The letter
  // case of the digits is drawn too, as JSON accepts both.
  std::string hex4(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, below(2) ? "\\u%04x" : "\\u%04X", v);
    return buf;
  }

  // Each piece stands for whole characters, so pieces can be joined in any order and the string
  // stays valid.
  std::string valid() {
    switch (below(8)) {
      case 0:
      case 1: {
        std::string run(below(40), ' ');
        for (char& c : run)
          do c = char(0x20 + below(0x60)); while (c == '"' || c == '\\');
        return run;
      }
      case 2: {
        static const char* const kEscapes[] = {"\\\"", "\\\\", "\\/", "\\b", "\\f", "\\n", "\\r", "\\t"};
        return kEscapes[below(8)];
      }
      case 3: {
        // Surrogates are redrawn because one alone is not valid. A third of the escapes are
        // narrowed to below 0x100, which decode to one or two bytes.
        unsigned v;
        do v = below(0x10000); while (v >= 0xD800 && v <= 0xDFFF);
        return hex4(below(3) ? v : below(0x100));
      }
      case 4: {
        // A code point above 0xFFFF as a surrogate pair. For 0x1F600 the offset is 0xF600: its
        // upper ten bits, 0x3D, give D83D and its lower ten, 0x200, give DE00.
        const unsigned c = 0x10000 + below(0x100000);
        return hex4(0xD800 + ((c - 0x10000) >> 10)) + hex4(0xDC00 + ((c - 0x10000) & 0x3FF));
      }
      case 5: {
        // The upper bound is drawn first. A single draw below 0x110000 would hardly ever give a
        // one-byte or two-byte sequence.
        static const std::uint32_t kLimits[] = {0x80, 0x800, 0xD800, 0x10000, 0x110000};
        std::uint32_t c;
        do c = below(kLimits[below(5)]); while (c < 0x20 || c == '"' || c == '\\' || (c >= 0xD800 && c <= 0xDFFF));
        return utf8(c);
      }
      case 6:
        return "\x7F";
      default:
        return std::string(8 + below(24), char('a' + below(26)));
    }
  }

  std::string broken() {
    static const char* const kBroken[] = {
        "\\uD83D", "\\uDE00", "\\uD83D\\u0041", "\\uD83Dx", "\\uD83D\\uD83D", "\\uDBFF\\uE000", "\\u12", "\\u12G4",
        "\\x", "\\U0041", "\\", "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF", "\xED\xA0\x80",
        "\xF0\x80\x80\x80", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF", "\x80", "\xBF", "\xE2\x82", "\xF0\x9F\x98",
        "\xC3(", "\x1F", "\t", "\n"};
    const std::size_t n = std::size(kBroken);
    if (below(6) == 0) return std::string(1, char(below(0x20)));
    return kBroken[below(unsigned(n))];
  }

  // At most eleven pieces, one in sixty of them broken, so even the longest text stays whole in
  // more than four cases out of five and the accepting path is exercised too.
  std::string text() {
    std::string out;
    for (unsigned n = below(12); n > 0; --n) out += below(60) ? valid() : broken();
    return out;
  }
};

// Bodies of random members around "data" and "label", sometimes damaged afterwards.
struct Bodies : Strings {
  // Beyond depth 3 only strings and scalars are drawn, which ends the recursion between value()
  // and object().
  std::string value(int depth) {
    static const char* const kScalars[] = {"0", "-0", "12", "-3.25", "1e5", "2E-7", "1.5e+300", "1e-400", "true",
                                           "false", "null"};
    // 1e400 and -1e309 are well formed, yet the library refuses a number that overflows a double.
    // 1e-400, among the good scalars, merely underflows to zero and is taken.
    static const char* const kBroken[] = {"1e400", "-1e309", "01", "1.", ".5", "-", "+1", "1e", "0x1", "tru", "nul",
                                          "NaN"};
    switch (depth > 3 ? below(3) : below(6)) {
      case 0:
      case 1:
        return "\"" + text() + "\"";
      case 2:
        return below(8) ? kScalars[below(unsigned(std::size(kScalars)))] : kBroken[below(unsigned(std::size(kBroken)))];
      case 3: {
        std::string out = "[";
        for (unsigned n = below(4); n > 0; --n) out += value(depth + 1) + (n > 1 ? "," : "");
        return out + "]";
      }
      default:
        return object(depth + 1);
    }
  }

  std::string name() {
    // Few names, so that duplicates are frequent. The escaped spellings decode to "data" and
    // "label" and must match; "Data" and "data " must not.
    static const char* const kNames[] = {"data", "data", "label", "\\u0064ata", "lab\\u0065l",
                                         "Data", "x", "", "data "};
    return below(4) ? kNames[below(unsigned(std::size(kNames)))] : text();
  }

  std::string space() {
    // Form feed and vertical tab are not JSON white space, so these two spoil the body.
    static const char* const kSpaces[] = {"", "", " ", "\n", "\t\r\n ", "\f", "\v"};
    return below(8) ? "" : kSpaces[below(unsigned(std::size(kSpaces)))];
  }

  std::string object(int depth) {
    std::string out = "{" + space();
    for (unsigned n = below(5); n > 0; --n)
      out += "\"" + name() + "\"" + space() + ":" + space() + value(depth) + space() + (n > 1 ? "," : "") + space();
    return out + "}";
  }

  std::string body() {
    std::string out = space() + object(0) + space();
    // One body in three gets a single damage: a byte inserted, a byte removed or the tail cut off.
    // The position may equal the length, where an insertion appends and the other two change
    // nothing.
    if (below(3) == 0) {
      static const char kBytes[] = "{}[],:\"\\ 0e-.\xC3\x80\0";
      const std::size_t at = below(unsigned(out.size() + 1));
      switch (below(3)) {
        case 0:
          // The subtraction drops only the terminator of the literal; the explicit \0 before it
          // remains a candidate.
          out.insert(at, 1, kBytes[below(sizeof kBytes - 1)]);
          break;
        case 1:
          if (at < out.size()) out.erase(at, 1);
          break;
        default:
          out.resize(at);
      }
    }
    return out;
  }
};

}  // namespace

TEST(SaveRequest, bodiesOfTheTableReadAsTheLibraryReadsThem) {
  // A reader that called itself once per bracket could run out of stack here. The variant with
  // substr(1) lacks one opening bracket, so its nesting closes too early.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // Bodies holding a NUL are built with an explicit length, as the plain constructor would stop at
  // it. The numbers sit at the edges: 1.7976931348623157e308 is the largest double, while
  // ...159e308 rounds to infinity, and 18446744073709551616 is one more than 64 unsigned bits
  // hold.
  const std::string cases[] = {
      R"({"data":"{\"qvbk\":1}","label":"manuel"})",
      "{}",
      "[]",
      R"("data")",
      "1",
      "",
      " ",
      "null",
      R"({"data":"x"} x)",
      R"({"data":"x"}})",
      R"({"data":"x",})",
      "{,}",
      R"({"data" "x"})",
      R"({"data":})",
      R"({"data":"x")",
      R"({"data":"x)",
      R"({"data":"x\)",
      R"({data:"x"})",
      R"({'data':"x"})",
      "\xEF\xBB\xBF{\"data\":\"a\"}",
      " \xEF\xBB\xBF{\"data\":\"a\"}",
      "\xEF\xBB{\"data\":\"a\"}",
      "\t\r\n {\n\"data\"\t:\r\"a\" }\n",
      "\f{\"data\":\"a\"}",
      "{\"data\":\"a\"}\v",
      std::string("{\"data\":\"a\"}\0", 13),
      std::string("{\"data\":\"a\"} \0}}", 16),
      std::string("{\"data\":\"a\"\0}", 13),
      std::string("\0{\"data\":\"a\"}", 13),
      R"({"data":"a","data":"b"})",
      R"({"data":"a","data":1})",
      R"({"data":1,"data":"a"})",
      R"({"label":"manuel","label":null,"data":"d"})",
      R"({"\u0064ata":"a","lab\u0065l":"\u006danuel"})",
      R"({"x":{"data":"a"},"y":["data"]})",
      R"({"n":-0,"f":1.5e-3,"e":1E+2,"a":[1,[2,{"x":[]}],{}],"t":true,"f":false,"z":null,"data":"d"})",
      R"({"n":01,"data":"d"})",
      R"({"n":1.,"data":"d"})",
      R"({"n":1e400,"data":"d"})",
      R"({"n":-1.7976931348623159e308,"data":"d"})",
      R"({"n":1.7976931348623157e308,"data":"d"})",
      R"({"n":1e-400,"data":"d"})",
      R"({"n":18446744073709551616,"data":"d"})",
      "{\"n\":1" + std::string(310, '0') + ",\"data\":\"d\"}",
      "{\"n\":1" + std::string(300, '0') + ".5,\"data\":\"d\"}",
      R"({"n":Infinity,"data":"d"})",
      R"({"t":True,"data":"d"})",
      R"({"t":nulll,"data":"d"})",
      "{\"deep\":" + deep + ",\"data\":\"d\"}",
      "{\"deep\":" + deep.substr(1) + ",\"data\":\"d\"}",
      R"({"a":[1,2,],"data":"d"})",
      R"({"a":[1 2],"data":"d"})",
      R"({"a":{"k":1,},"data":"d"})",
      R"({"a":[},"data":"d"})",
      R"({"a":{],"data":"d"})",
      R"({"a":[[1]},"data":"d"})",
      R"({"data":"\u0000\"\\\/\b\f\n\r\t"})",
      R"({"data":"\uD83D\uDE00 \ud83d\ude00 \u00e9\u20AC"})",
      R"({"data":"\uD83D"})",
      R"({"data":"\uDE00"})",
      R"({"data":"\uD83D\u0041"})",
      R"({"data":"\u12"})",
      R"({"data":"\u12G4"})",
      R"({"data":"\x41"})",
      "{\"data\":\"a\x1F\"}",
      "{\"data\":\"a\x7F\"}",
      std::string("{\"data\":\"a\0b\"}", 14),
      "{\"data\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"}",
      "{\"data\":\"\xC0\x80\"}",
      "{\"data\":\"\xED\xA0\x80\"}",
      "{\"data\":\"\xF4\x90\x80\x80\"}",
      "{\"data\":\"\xE2\x82\"}",
      "{\"data\":\"\xE2\x82",
      "{\"data\":\"" + std::string(1000, 'a') + "\\\"" + std::string(13, 'b') + "\xC3\xA9" + "\"}",
      "{\"label\":5,\"data\":\"" + std::string(1 << 20, 'z') + "\"}",
  };
  for (const auto& body : cases) expectAsTheLibrary(body);
}

TEST(SaveRequest, randomBodiesReadAsTheLibraryReadsThem) {
  Bodies bodies;
  // A fixed seed, so that a failing run can be repeated.
  bodies.rng.seed(20270215);
  for (int i = 0; i < 30000; ++i) {
    expectAsTheLibrary(bodies.body());
    // An ASSERT in the helper does not end this loop, and without the break one fault could be
    // reported thousands of times.
    if (::testing::Test::HasFailure()) break;
  }
  // Long strings, so that the word scan meets every kind of byte at every offset.
  for (int i = 0; i < 3000; ++i) {
    std::string data;
    while (data.size() < 200) data += bodies.below(50) ? bodies.valid() : bodies.broken();
    // The label varies in length, which shifts the place where "data" begins from one body to the
    // next.
    expectAsTheLibrary("{\"label\":\"" + bodies.text() + "\",\"data\":\"" + data + "\"}");
    if (::testing::Test::HasFailure()) break;
  }
}
