// A strict one-pass JSON reader for the body of a "save" request. The data member is a whole
// school document escaped as one string: its plain runs are scanned eight bytes at a time
// and its escapes decoded in place, so that the body is neither parsed into a tree nor copied.
#include "backup/save_request.h"

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qv::backup {

namespace {

static_assert(std::endian::native == std::endian::little, "the word scan takes the first byte as the lowest");

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// The high bit of each byte of W that is '"', '\\', a control character or not ASCII. Borrows
// can mark bytes above the first marked one; the first one is always right.
std::uint64_t stopBytes(std::uint64_t w) {
  auto zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  return zero(w ^ (kOnes * '"')) | zero(w ^ (kOnes * '\\')) | ((w - kOnes * 0x20) & ~w & kHighs) | (w & kHighs);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the well-formed UTF-8 sequence at S (RFC 3629: no overlong forms, surrogates or
// code points above U+10FFFF); 0 when there is none.
int utf8Length(const unsigned char* s, std::ptrdiff_t left) {
  const unsigned c = s[0];
  int n;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (left < n || s[1] < low || s[1] > high) return 0;
  for (int i = 2; i < n; ++i)
    if ((s[i] & 0xC0) != 0x80) return 0;
  return n;
}

class Scanner {
 public:
  Scanner(char* begin, char* end) : p(begin), end(end) {}

  char* p;
  char* const end;

  void space() {
    while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
  }
  bool take(char c) {
    if (p == end || *p != c) return false;
    ++p;
    return true;
  }
  bool at(char c) const { return p != end && *p == c; }

  // The string at P, decoded over its own text; TEXT is the decoded bytes.
  bool string(std::string_view& text) {
    if (!take('"')) return false;
    char* const start = p;
    char* out = p;  // never past P, so only bytes already read are overwritten
    for (;;) {
      while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if (std::uint64_t stops = stopBytes(w)) {
          const int n = std::countr_zero(stops) / 8;
          if (out != p) std::memmove(out, p, std::size_t(n));
          p += n;
          out += n;
          break;
        }
        if (out != p) std::memcpy(out, &w, 8);
        p += 8;
        out += 8;
      }
      if (p == end) return false;
      const auto c = static_cast<unsigned char>(*p);
      if (c == '"') {
        text = {start, std::size_t(out - start)};
        ++p;
        return true;
      }
      if (c == '\\') {
        if (!escape(out)) return false;
      } else if (c < 0x20) {
        return false;
      } else if (c < 0x80) {
        *out++ = *p++;
      } else {
        const int n = utf8Length(reinterpret_cast<const unsigned char*>(p), end - p);
        if (n == 0) return false;
        for (int i = 0; i < n; ++i) *out++ = *p++;
      }
    }
  }

  // Any value at P, containers without recursion: the JSON library takes any depth.
  bool skipValue() {
    std::vector<bool> open;  // the containers not yet closed, innermost last; true for an object
    std::string_view ignored;
    for (;;) {
      // P is at the start of a value.
      if (p == end) return false;
      switch (*p) {
        case '{':
        case '[': {
          const bool object = *p == '{';
          ++p;
          space();
          if (take(object ? '}' : ']')) break;
          open.push_back(object);
          if (object && !memberName()) return false;
          continue;
        }
        case '"':
          if (!string(ignored)) return false;
          break;
        case 't':
          if (!word("true")) return false;
          break;
        case 'f':
          if (!word("false")) return false;
          break;
        case 'n':
          if (!word("null")) return false;
          break;
        default:
          if (!number()) return false;
      }
      // A value ended: it closes containers, or a comma leads to the next one.
      for (;;) {
        if (open.empty()) return true;
        space();
        if (take(',')) {
          space();
          if (open.back() && !memberName()) return false;
          break;
        }
        if (!take(open.back() ? '}' : ']')) return false;
        open.pop_back();
      }
    }
  }

  // A member's name and its colon, P left at the value.
  bool memberName(std::string_view* name = nullptr) {
    std::string_view ignored;
    if (!string(name ? *name : ignored)) return false;
    space();
    if (!take(':')) return false;
    space();
    return true;
  }

 private:
  bool word(std::string_view w) {
    if (std::size_t(end - p) < w.size() || std::memcmp(p, w.data(), w.size()) != 0) return false;
    p += w.size();
    return true;
  }

  bool digits() {
    if (p == end || *p < '0' || *p > '9') return false;
    while (p != end && *p >= '0' && *p <= '9') ++p;
    return true;
  }

  bool number() {
    char* const start = p;
    take('-');
    if (!take('0') && !digits()) return false;
    if (take('.') && !digits()) return false;
    bool exponent = false;
    if (at('e') || at('E')) {
      exponent = true;
      ++p;
      if (!take('+')) take('-');
      if (!digits()) return false;
    }
    // The library refuses a number whose value overflows a double; without an exponent, 300
    // characters cannot reach that.
    if (!exponent && p - start <= 300) return true;
    std::string text(start, p);
    // strtod reads the decimal point of the current locale; the library swaps it in too.
    if (auto dot = text.find('.'); dot != std::string::npos) {
      const char* point = std::localeconv()->decimal_point;
      text[dot] = point && *point ? *point : '.';
    }
    return std::isfinite(std::strtod(text.c_str(), nullptr));
  }

  // The escape at P (a backslash), written at OUT.
  bool escape(char*& out) {
    if (end - p < 2) return false;
    char plain;
    switch (p[1]) {
      case '"':
      case '\\':
      case '/':
        plain = p[1];
        break;
      case 'b':
        plain = '\b';
        break;
      case 'f':
        plain = '\f';
        break;
      case 'n':
        plain = '\n';
        break;
      case 'r':
        plain = '\r';
        break;
      case 't':
        plain = '\t';
        break;
      case 'u':
        return unicode(out);
      default:
        return false;
    }
    *out++ = plain;
    p += 2;
    return true;
  }

  // "\uXXXX" at P, or two of them for a surrogate pair, written at OUT in UTF-8: at most 3
  // bytes for 6 and 4 for 12, so OUT stays behind P.
  bool unicode(char*& out) {
    const long first = hex4();
    if (first < 0) return false;
    std::uint32_t code = std::uint32_t(first);
    if (code >= 0xDC00 && code <= 0xDFFF) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (!at('\\') || end - p < 2 || p[1] != 'u') return false;
      const long second = hex4();
      if (second < 0xDC00 || second > 0xDFFF) return false;
      code = 0x10000 + ((code - 0xD800) << 10) + (std::uint32_t(second) - 0xDC00);
    }
    auto put = [&out](std::uint32_t byte) { *out++ = static_cast<char>(byte); };
    if (code < 0x80) {
      put(code);
    } else if (code < 0x800) {
      put(0xC0 | code >> 6);
      put(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      put(0xE0 | code >> 12);
      put(0x80 | (code >> 6 & 0x3F));
      put(0x80 | (code & 0x3F));
    } else {
      put(0xF0 | code >> 18);
      put(0x80 | (code >> 12 & 0x3F));
      put(0x80 | (code >> 6 & 0x3F));
      put(0x80 | (code & 0x3F));
    }
    return true;
  }

  // The four hexadecimal digits of "\uXXXX" at P, which it passes; -1 when malformed.
  long hex4() {
    if (end - p < 6) return -1;
    long v = 0;
    for (int i = 2; i < 6; ++i) {
      const int d = hexDigit(p[i]);
      if (d < 0) return -1;
      v = v * 16 + d;
    }
    p += 6;
    return v;
  }
};

}  // namespace

std::optional<SaveMembers> scanSaveMembers(std::string& body) {
  Scanner s(body.data(), body.data() + body.size());
  // The library passes a byte order mark at the very start, and only there.
  if (body.compare(0, 3, "\xEF\xBB\xBF") == 0) s.p += 3;
  s.space();
  if (!s.take('{')) return std::nullopt;
  SaveMembers members;
  s.space();
  if (!s.take('}')) {
    do {
      s.space();
      std::string_view name, text;
      if (!s.memberName(&name)) return std::nullopt;
      const bool isString = s.at('"');
      if (isString ? !s.string(text) : !s.skipValue()) return std::nullopt;
      // As in a parsed document, a repeated name keeps its last value.
      std::optional<std::string_view> value;
      if (isString) value = text;
      if (name == "data") members.data = value;
      if (name == "label") members.label = value;
      s.space();
    } while (s.take(','));
    if (!s.take('}')) return std::nullopt;
  }
  s.space();
  // The library takes a zero byte for the end of the text, and reads nothing after it.
  if (s.p != s.end && *s.p != '\0') return std::nullopt;
  return members;
}

}  // namespace qv::backup
