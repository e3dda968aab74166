// The QR encoder: codes of every version it makes, read back by a decoder of its own (zbarimg,
// natively) from a picture of the matrix and from the terminal's text as serve prints it.

#include "host/base/qr_code.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "host/serve/png.h"
#include "support/scratch_dir.h"

namespace gaugehost {
namespace {

constexpr int kQuiet = 4;
constexpr int kPixelsPerModule = 4;

// A square matrix of modules, rows top-down, with its quiet zone (as the terminal shows it).
using Modules = std::vector<std::vector<bool>>;

Modules with_quiet_zone(const QrCode& code) {
  const int n = code.size + 2 * kQuiet;
  Modules m(static_cast<std::size_t>(n), std::vector<bool>(static_cast<std::size_t>(n), false));
  for (int y = 0; y < code.size; ++y) {
    for (int x = 0; x < code.size; ++x) m[y + kQuiet][x + kQuiet] = code.at(x, y);
  }
  return m;
}

// The modules the terminal's lines show: a half block's ink is a light module. Colour codes
// are read past.
Modules from_terminal(const std::string& text) {
  Modules m;
  std::size_t at = 0;
  while (at < text.size()) {
    std::vector<bool> top;
    std::vector<bool> bottom;
    for (; at < text.size() && text[at] != '\n';) {
      if (text[at] == '\x1b') {
        at = text.find('m', at) + 1;
        continue;
      }
      const std::string cell = text[at] == ' ' ? " " : text.substr(at, 3);
      at += cell.size();
      const bool top_ink = cell == "\u2580" || cell == "\u2588";
      const bool bottom_ink = cell == "\u2584" || cell == "\u2588";
      top.push_back(!top_ink);
      bottom.push_back(!bottom_ink);
    }
    ++at;
    m.push_back(top);
    m.push_back(bottom);
  }
  return m;
}

#ifndef _WIN32  // the Windows build's run skips the decoder's test
// What zbarimg reads in a picture of the modules; "" if it reads nothing.
std::string decoded(const Modules& m, const std::filesystem::path& file) {
  const int n = static_cast<int>(m.size());
  const int side = n * kPixelsPerModule;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(side * side));
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const bool dark = m[y / kPixelsPerModule][x / kPixelsPerModule];
      pixels[static_cast<std::size_t>(y * side + x)] = dark ? 0x000000 : 0xFFFFFF;
    }
  }
  std::ofstream(file, std::ios::binary) << serve::encode_png(side, side, pixels);
  const std::string command =
      "zbarimg --raw -q -Sdisable -Sqrcode.enable -Sbinary '" + file.string() + "' 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string out;
  char buffer[512];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  pclose(pipe);
  return out;
}

bool have_zbarimg() { return std::system("command -v zbarimg >/dev/null 2>&1") == 0; }
#endif

// An address as serve prints it, `length` bytes long.
std::string address_of_length(std::size_t length, int variant) {
  std::string text = "http://192.0.2." + std::to_string(variant % 250) + ":8123/cockpit?key=";
  for (std::size_t i = 0; text.size() < length; ++i)
    text += "0123456789abcdef"[(i * 7 + variant) % 16];
  return text.substr(0, length);
}

TEST(QrCode, EachVersionHoldsItsCapacityAndNoMore) {
  const std::size_t capacities[] = {14, 26, 42, 62, 84, 106, 122, 152, 180, 213};
  for (int version = 1; version <= kQrLargestVersion; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    const std::size_t capacity = capacities[version - 1];
    EXPECT_EQ(qr_capacity(version), capacity);
    const auto full = qr_encode(address_of_length(capacity, version));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->version, version);
    EXPECT_EQ(full->size, 17 + 4 * version);
    const auto more = qr_encode(address_of_length(capacity + 1, version));
    if (version < kQrLargestVersion) {
      ASSERT_TRUE(more);
      EXPECT_EQ(more->version, version + 1);
    } else {
      EXPECT_FALSE(more) << "a text longer than version 10 holds";
    }
  }
  EXPECT_EQ(qr_encode("")->version, 1);
}

// A decoder may take the version from the code's size and read past its version information,
// so the two blocks of it are held to the published values: bit i beside the top right finder
// at column size-11+i%3, row i/3, and mirrored beside the bottom left one.
TEST(QrCode, VersionInformationStandsInBothBlocks) {
  const int published[] = {0x07C94, 0x085BC, 0x09A99, 0x0A4D3};  // versions 7 to 10
  for (int version = 7; version <= kQrLargestVersion; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    const auto code = qr_encode(address_of_length(qr_capacity(version), version));
    ASSERT_TRUE(code);
    int top_right = 0;
    int bottom_left = 0;
    for (int i = 0; i < 18; ++i) {
      const int a = code->size - 11 + i % 3;
      top_right |= (code->at(a, i / 3) ? 1 : 0) << i;
      bottom_left |= (code->at(i / 3, a) ? 1 : 0) << i;
    }
    EXPECT_EQ(top_right, published[version - 7]);
    EXPECT_EQ(bottom_left, published[version - 7]);
  }
}

// The terminal's text shows the very modules of the code, colour codes or none.
TEST(QrCode, TheTerminalShowsEveryModuleWithItsQuietZone) {
  const auto code = qr_encode("http://192.0.2.2:8123/cockpit?key=0123456789abcdef0123456789abcdef");
  ASSERT_TRUE(code);
  const Modules expected = with_quiet_zone(*code);
  for (const bool colours : {false, true}) {
    SCOPED_TRACE(colours ? "with colour codes" : "plain");
    const std::string text = qr_terminal_text(*code, colours);
    Modules shown = from_terminal(text);
    ASSERT_EQ(shown.size(), expected.size() + 1) << "the last line's lower half lies past the zone";
    shown.pop_back();
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(text.find("\x1b") != std::string::npos, colours);
  }
}

// Codes of every version, each with every mask, read back by zbarimg to the very bytes
// encoded: from a picture of the matrix, and from the terminal's text.
TEST(QrCode, ADecoderReadsEveryVersionWithEveryMaskBack) {
#ifdef _WIN32
  GTEST_SKIP()
      << "zbarimg is a program of the native system: the native build's run reads the codes";
#else
  if (!have_zbarimg()) GTEST_SKIP() << "no zbarimg (Debian's zbar-tools; make setup installs it)";
  ScratchDir scratch("qr-code");
  std::vector<std::string> texts;
  for (int version = 1; version <= kQrLargestVersion; ++version) {
    texts.push_back(address_of_length(qr_capacity(version), version));
  }
  texts.push_back("bytes beyond ASCII: \xc3\xa9\xe2\x82\xac\x01\x7f\xff");
  for (std::size_t i = 0; i < texts.size(); ++i) {
    for (int mask = 0; mask < 8; ++mask) {
      SCOPED_TRACE("text " + std::to_string(i) + " mask " + std::to_string(mask) + ": " + texts[i]);
      const auto code = qr_encode(texts[i], mask);
      ASSERT_TRUE(code);
      EXPECT_EQ(code->mask, mask);
      EXPECT_EQ(decoded(with_quiet_zone(*code), scratch.path() / "matrix.png"), texts[i]);
    }
    const auto best = qr_encode(texts[i]);
    Modules shown = from_terminal(qr_terminal_text(*best, i % 2 == 0));
    shown.pop_back();
    EXPECT_EQ(decoded(shown, scratch.path() / "terminal.png"), texts[i]);
  }
#endif
}

}  // namespace
}  // namespace gaugehost
