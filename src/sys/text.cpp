#include "sys/text.h"

#include <cstdint>
#include <utility>

#include <fmt/format.h>

namespace qv {
namespace {

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One step of decoding at text[i]: the length of the valid sequence there, or, when it is not
// valid, the length of its longest start that could still have become valid (at least 1). A lossy
// decoder replaces that whole start with one U+FFFD, so a cut-short character is one error.
struct Utf8Step {
  size_t length;
  bool valid;
};

Utf8Step utf8_step(std::string_view text, size_t i) {
  auto byte = [&](size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t b = byte(i);
  if (b < 0x80) return {1, true};
  size_t len;
  std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (b >= 0xC2 && b <= 0xDF)
    len = 2;
  else if (b >= 0xE0 && b <= 0xEF)
    len = 3;
  else if (b >= 0xF0 && b <= 0xF4)
    len = 4;
  else
    return {1, false};
  // These ranges leave out overlong forms, surrogates and code points above U+10FFFF.
  if (b == 0xE0) low = 0xA0;
  if (b == 0xED) high = 0x9F;
  if (b == 0xF0) low = 0x90;
  if (b == 0xF4) high = 0x8F;
  for (size_t k = 1; k < len; ++k) {
    if (i + k >= text.size()) return {k, false};
    const std::uint8_t c = byte(i + k);
    const bool fits = k == 1 ? (c >= low && c <= high) : ((c & 0xC0) == 0x80);
    if (!fits) return {k, false};
  }
  return {len, true};
}

}  // namespace

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<std::string_view> split_words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

bool is_valid_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const Utf8Step step = utf8_step(text, i);
    if (!step.valid) return false;
    i += step.length;
  }
  return true;
}

std::string utf8_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const Utf8Step step = utf8_step(text, i);
    if (step.valid)
      out.append(text.substr(i, step.length));
    else
      out += "\xEF\xBF\xBD";
    i += step.length;
  }
  return out;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (std::size_t hit; (hit = text.find(from, pos)) != std::string_view::npos;
       pos = hit + from.size()) {
    out.append(text, pos, hit - pos);
    out += to;
  }
  out.append(text, pos);
  return out;
}

namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_hex_byte(std::string& out, unsigned char byte) {
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xf];
}

// The code point a two- or three-byte UTF-8 sequence at text[i] encodes, with its length; 0 when
// none starts there. Only the ranges escape_controls looks for need decoding.
std::pair<char32_t, std::size_t> decode_short(std::string_view text, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const auto cont = [&](std::size_t k) { return i + k < text.size() && (b(k) & 0xc0) == 0x80; };
  if ((b(0) & 0xe0) == 0xc0 && b(0) >= 0xc2 && cont(1))
    return {static_cast<char32_t>(((b(0) & 0x1f) << 6) | (b(1) & 0x3f)), 2};
  if ((b(0) & 0xf0) == 0xe0 && cont(1) && cont(2)) {
    const char32_t cp = ((b(0) & 0x0f) << 12) | ((b(1) & 0x3f) << 6) | (b(2) & 0x3f);
    if (cp >= 0x800) return {cp, 3};
  }
  return {0, 0};
}

// C1 controls (a terminal takes U+009B as the start of an escape sequence) and the marks that
// reorder the text around them, so that a name cannot show as something it is not.
bool is_hidden_control(char32_t cp) {
  return (cp >= 0x80 && cp <= 0x9f) || cp == 0x061c || cp == 0x200e || cp == 0x200f ||
         (cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f) {
      if (byte == '\n')
        out += "\\n";
      else if (byte == '\r')
        out += "\\r";
      else if (byte == '\t')
        out += "\\t";
      else
        append_hex_byte(out, byte);
      ++i;
      continue;
    }
    if (byte < 0x80) {
      out += text[i++];
      continue;
    }
    const auto [cp, size] = decode_short(text, i);
    if (size != 0) {
      if (is_hidden_control(cp))
        out += fmt::format("\\u{:04x}", static_cast<std::uint32_t>(cp));
      else
        out.append(text.substr(i, size));
      i += size;
    } else if (byte <= 0x9f) {
      // A lone byte of the C1 range, which an eight-bit terminal takes as a control.
      append_hex_byte(out, byte);
      ++i;
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace qv
