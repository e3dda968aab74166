// QR codes of short texts, for a terminal: `gaugehost serve` shows the cockpit's address as one,
// so that a tablet's camera opens it. The text goes in byte mode at error-correction level M
// (15 % of the code may be lost), in the smallest of versions 1 to 10 that holds it (up to 213
// bytes: any address the server prints), with the mask of the lowest penalty.

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gaugehost {

struct QrCode {
  int version = 0;
  int size = 0;            // modules a side: 17 + 4 x version
  std::vector<bool> dark;  // size x size modules, rows top-down
  int mask = 0;            // the mask pattern chosen, 0 to 7
  bool at(int x, int y) const { return dark[static_cast<std::size_t>(y * size + x)]; }
};

constexpr int kQrLargestVersion = 10;
// The most bytes a code of version 1 to 10 holds at level M.
std::size_t qr_capacity(int version);

// The code of text, or nullopt when it is longer than the largest version holds. The mask is
// the one of the lowest penalty, unless one (0 to 7) is asked for.
std::optional<QrCode> qr_encode(std::string_view text, std::optional<int> mask = std::nullopt);

// The code as lines of a terminal, two module rows a line (the half blocks U+2580, U+2584, U+2588
// and a space), inside a quiet zone of four modules. With `colours` the code is drawn black on
// white with the terminal's colour codes, whatever the terminal's own colours; without, a block
// stands for a light module, as a terminal of light text on a dark ground shows it.
std::string qr_terminal_text(const QrCode& code, bool colours);

// The format information of a code (level and mask, 15 bits with their error correction), as
// it stands beside the top left finder: for tests that read a code back.
int qr_format_bits(int mask);

}  // namespace gaugehost
