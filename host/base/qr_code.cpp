// The QR encoder: the text's bits and their Reed-Solomon codewords, laid into the matrix around
// the function patterns (finders, timing, alignment, format and version information), masked by
// the pattern of the lowest penalty.
//
// Sections: the versions' tables; bits and codewords; the matrix; masks and their penalty;
// the terminal.

#include "qr_code.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace gaugehost {
namespace {

// ---- The versions at level M ----------------------------------------------------------------

struct VersionRow {
  int total_codewords;  // data and error correction together
  int ec_per_block;
  int short_blocks;  // blocks of `short_data` data codewords
  int short_data;
  int long_blocks;               // blocks of one data codeword more
  std::array<int, 3> alignment;  // the centres' coordinates after 6; 0: none
};

// clang-format off
constexpr std::array<VersionRow, kQrLargestVersion> kVersions = {{
  { 26, 10, 1, 16, 0, {0, 0, 0}},    // 1
  { 44, 16, 1, 28, 0, {18, 0, 0}},   // 2
  { 70, 26, 1, 44, 0, {22, 0, 0}},   // 3
  {100, 18, 2, 32, 0, {26, 0, 0}},   // 4
  {134, 24, 2, 43, 0, {30, 0, 0}},   // 5
  {172, 16, 4, 27, 0, {34, 0, 0}},   // 6
  {196, 18, 4, 31, 0, {22, 38, 0}},  // 7
  {242, 22, 2, 38, 2, {24, 42, 0}},  // 8
  {292, 22, 3, 36, 2, {26, 46, 0}},  // 9
  {346, 26, 4, 43, 1, {28, 50, 0}},  // 10
}};
// clang-format on

const VersionRow& row_of(int version) { return kVersions[static_cast<std::size_t>(version - 1)]; }

int data_codewords(int version) {
  const VersionRow& r = row_of(version);
  return r.short_blocks * r.short_data + r.long_blocks * (r.short_data + 1);
}

// The character count takes 8 bits up to version 9, 16 from version 10.
int count_bits(int version) { return version < 10 ? 8 : 16; }

constexpr int kLevelM = 0;  // the level's two bits in the format information

// ---- Bits and codewords ----------------------------------------------------------------------

struct BitWriter {
  std::vector<std::uint8_t> bytes;
  int used = 0;  // bits of the stream
  void put(std::uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (used % 8 == 0) bytes.push_back(0);
      if ((value >> i) & 1) bytes.back() |= static_cast<std::uint8_t>(0x80 >> (used % 8));
      ++used;
    }
  }
};

// Mode, count, the bytes, the terminator, and pad codewords up to the version's data capacity.
std::vector<std::uint8_t> data_stream(std::string_view text, int version) {
  const int capacity_bits = data_codewords(version) * 8;
  BitWriter w;
  w.put(0x4, 4);  // byte mode
  w.put(static_cast<std::uint32_t>(text.size()), count_bits(version));
  for (const char c : text) w.put(static_cast<unsigned char>(c), 8);
  w.put(0, std::min(4, capacity_bits - w.used));
  if (w.used % 8 != 0) w.put(0, 8 - w.used % 8);
  for (std::uint8_t pad = 0xEC; w.used < capacity_bits; pad ^= 0xEC ^ 0x11) w.put(pad, 8);
  return w.bytes;
}

// Multiplication in GF(256) over x^8 + x^4 + x^3 + x^2 + 1.
std::uint8_t gf_multiply(std::uint8_t a, std::uint8_t b) {
  unsigned product = 0;
  for (int i = 7; i >= 0; --i) {
    product = (product << 1) ^ ((product >> 7) * 0x11D);
    product ^= ((b >> i) & 1u) * a;
  }
  return static_cast<std::uint8_t>(product);
}

// The generator polynomial of `degree` error-correction codewords, (x - 2^0)...(x - 2^(degree-1)),
// its coefficients from the highest power down, the leading 1 left out.
std::vector<std::uint8_t> generator(int degree) {
  std::vector<std::uint8_t> g(static_cast<std::size_t>(degree), 0);
  g.back() = 1;
  std::uint8_t root = 1;
  for (int i = 0; i < degree; ++i) {
    for (std::size_t j = 0; j < g.size(); ++j) {
      g[j] = gf_multiply(g[j], root);
      if (j + 1 < g.size()) g[j] ^= g[j + 1];
    }
    root = gf_multiply(root, 0x02);
  }
  return g;
}

// The remainder of the block's polynomial divided by the generator: its error correction.
std::vector<std::uint8_t> error_correction(const std::vector<std::uint8_t>& block,
                                           const std::vector<std::uint8_t>& g) {
  std::vector<std::uint8_t> rest(g.size(), 0);
  for (const std::uint8_t b : block) {
    const std::uint8_t factor = b ^ rest.front();
    rest.erase(rest.begin());
    rest.push_back(0);
    for (std::size_t i = 0; i < rest.size(); ++i) rest[i] ^= gf_multiply(g[i], factor);
  }
  return rest;
}

// The data split into the version's blocks, each with its error correction, interleaved: the
// first codeword of every block, then the second, ...; then the error correction likewise.
std::vector<std::uint8_t> codewords(const std::vector<std::uint8_t>& data, int version) {
  const VersionRow& r = row_of(version);
  const std::vector<std::uint8_t> g = generator(r.ec_per_block);
  std::vector<std::vector<std::uint8_t>> blocks;
  std::vector<std::vector<std::uint8_t>> ecs;
  std::size_t at = 0;
  for (int b = 0; b < r.short_blocks + r.long_blocks; ++b) {
    const std::size_t length =
        static_cast<std::size_t>(r.short_data + (b < r.short_blocks ? 0 : 1));
    blocks.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at),
                        data.begin() + static_cast<std::ptrdiff_t>(at + length));
    ecs.push_back(error_correction(blocks.back(), g));
    at += length;
  }
  std::vector<std::uint8_t> out;
  for (int i = 0; i <= r.short_data; ++i) {
    for (const auto& block : blocks) {
      if (static_cast<std::size_t>(i) < block.size())
        out.push_back(block[static_cast<std::size_t>(i)]);
    }
  }
  for (int i = 0; i < r.ec_per_block; ++i) {
    for (const auto& ec : ecs) out.push_back(ec[static_cast<std::size_t>(i)]);
  }
  return out;
}

// ---- The matrix --------------------------------------------------------------------------------

struct Matrix {
  int size;
  std::vector<bool> dark;
  std::vector<bool> reserved;  // function patterns: no data and no mask there
  explicit Matrix(int n)
      : size(n), dark(static_cast<std::size_t>(n * n)), reserved(static_cast<std::size_t>(n * n)) {}
  std::size_t index(int x, int y) const { return static_cast<std::size_t>(y * size + x); }
  void set(int x, int y, bool is_dark) {
    dark[index(x, y)] = is_dark;
    reserved[index(x, y)] = true;
  }
};

// A finder at the corner (x, y), with its light separator where it lies inside the matrix.
void finder(Matrix& m, int x, int y) {
  for (int dy = -1; dy <= 7; ++dy) {
    for (int dx = -1; dx <= 7; ++dx) {
      const int px = x + dx;
      const int py = y + dy;
      if (px < 0 || py < 0 || px >= m.size || py >= m.size) continue;
      const int ring = std::max(std::abs(dx - 3), std::abs(dy - 3));  // 0 centre ... 4 separator
      m.set(px, py, ring != 2 && ring != 4);
    }
  }
}

void alignment(Matrix& m, int cx, int cy) {
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx)
      m.set(cx + dx, cy + dy, std::max(std::abs(dx), std::abs(dy)) != 1);
  }
}

void alignments(Matrix& m, int version) {
  std::vector<int> centres = {6};
  for (const int c : row_of(version).alignment) {
    if (c != 0) centres.push_back(c);
  }
  if (centres.size() < 2) return;
  const int last = centres.back();
  for (const int cy : centres) {
    for (const int cx : centres) {
      const bool on_finder =
          (cx == 6 && cy == 6) || (cx == 6 && cy == last) || (cx == last && cy == 6);
      if (!on_finder) alignment(m, cx, cy);
    }
  }
}

// BCH code of `data` (its bits above `degree`) by the generator polynomial `poly`.
int bch(int data, int poly, int degree) {
  int value = data << degree;
  for (int i = 30; i >= degree; --i) {
    if ((value >> i) & 1) value ^= poly << (i - degree);
  }
  return (data << degree) | value;
}

// Both copies of the format information, and the module that is always dark.
void format_information(Matrix& m, int mask) {
  const int bits = qr_format_bits(mask);
  const auto bit = [bits](int i) { return ((bits >> i) & 1) != 0; };
  const int n = m.size;
  for (int i = 0; i <= 5; ++i) m.set(8, i, bit(i));
  m.set(8, 7, bit(6));
  m.set(8, 8, bit(7));
  m.set(7, 8, bit(8));
  for (int i = 9; i < 15; ++i) m.set(14 - i, 8, bit(i));
  for (int i = 0; i < 8; ++i) m.set(n - 1 - i, 8, bit(i));
  for (int i = 8; i < 15; ++i) m.set(8, n - 15 + i, bit(i));
  m.set(8, n - 8, true);
}

// The version's 18 bits, in two blocks of 6 x 3 beside the top right and bottom left finders
// (version 7 on).
void version_information(Matrix& m, int version) {
  if (version < 7) return;
  const int bits = bch(version, 0x1F25, 12);
  for (int i = 0; i < 18; ++i) {
    const bool is_dark = ((bits >> i) & 1) != 0;
    const int a = m.size - 11 + i % 3;
    const int b = i / 3;
    m.set(a, b, is_dark);
    m.set(b, a, is_dark);
  }
}

Matrix function_patterns(int version) {
  Matrix m(17 + 4 * version);
  for (int i = 0; i < m.size; ++i) {
    m.set(6, i, i % 2 == 0);
    m.set(i, 6, i % 2 == 0);
  }
  finder(m, 0, 0);
  finder(m, m.size - 7, 0);
  finder(m, 0, m.size - 7);
  alignments(m, version);
  format_information(m, 0);  // reserves its modules; drawn again with the mask chosen
  version_information(m, version);
  return m;
}

// The codewords' bits, up and down two columns at a time from the bottom right, around the
// function patterns (the vertical timing column is skipped as a whole). Modules left over stay
// light: the remainder bits are zeros.
void place(Matrix& m, const std::vector<std::uint8_t>& words) {
  const std::size_t bits = words.size() * 8;
  std::size_t i = 0;
  for (int right = m.size - 1; right >= 1; right -= 2) {
    if (right == 6) right = 5;
    const bool upward = ((right + 1) & 2) == 0;
    for (int step = 0; step < m.size; ++step) {
      const int y = upward ? m.size - 1 - step : step;
      for (int x = right; x >= right - 1; --x) {
        if (m.reserved[m.index(x, y)] || i >= bits) continue;
        m.dark[m.index(x, y)] = ((words[i / 8] >> (7 - i % 8)) & 1) != 0;
        ++i;
      }
    }
  }
}

// ---- Masks and their penalty -------------------------------------------------------------------

bool mask_flips(int mask, int x, int y) {
  switch (mask) {
    case 0:
      return (x + y) % 2 == 0;
    case 1:
      return y % 2 == 0;
    case 2:
      return x % 3 == 0;
    case 3:
      return (x + y) % 3 == 0;
    case 4:
      return (y / 2 + x / 3) % 2 == 0;
    case 5:
      return (x * y) % 2 + (x * y) % 3 == 0;
    case 6:
      return ((x * y) % 2 + (x * y) % 3) % 2 == 0;
    default:
      return ((x + y) % 2 + (x * y) % 3) % 2 == 0;
  }
}

void apply_mask(Matrix& m, int mask) {
  for (int y = 0; y < m.size; ++y) {
    for (int x = 0; x < m.size; ++x) {
      if (!m.reserved[m.index(x, y)] && mask_flips(mask, x, y)) {
        m.dark[m.index(x, y)] = !m.dark[m.index(x, y)];
      }
    }
  }
}

// Runs of five or more modules of one colour, and finder-like 1:1:3:1:1 patterns with four
// light modules on one side, along one line (a row, or a column with `column`).
int line_penalty(const Matrix& m, int line, bool column) {
  const auto at = [&](int i) {
    return column ? m.dark[m.index(line, i)] : m.dark[m.index(i, line)];
  };
  int penalty = 0;
  int run = 0;
  for (int i = 0; i < m.size; ++i) {
    run = (i > 0 && at(i) == at(i - 1)) ? run + 1 : 1;
    if (run == 5) penalty += 3;
    if (run > 5) penalty += 1;
  }
  static constexpr std::array<bool, 11> kPattern = {true, false, true,  true,  true, false,
                                                    true, false, false, false, false};
  for (int i = 0; i + 11 <= m.size; ++i) {
    bool forward = true;
    bool backward = true;
    for (int k = 0; k < 11; ++k) {
      forward = forward && at(i + k) == kPattern[static_cast<std::size_t>(k)];
      backward = backward && at(i + k) == kPattern[static_cast<std::size_t>(10 - k)];
    }
    penalty += (forward ? 40 : 0) + (backward ? 40 : 0);
  }
  return penalty;
}

int penalty(const Matrix& m) {
  int total = 0;
  int dark = 0;
  for (int i = 0; i < m.size; ++i) total += line_penalty(m, i, false) + line_penalty(m, i, true);
  for (int y = 0; y < m.size; ++y) {
    for (int x = 0; x < m.size; ++x) {
      dark += m.dark[m.index(x, y)] ? 1 : 0;
      if (x + 1 < m.size && y + 1 < m.size) {
        const bool c = m.dark[m.index(x, y)];
        if (c == m.dark[m.index(x + 1, y)] && c == m.dark[m.index(x, y + 1)] &&
            c == m.dark[m.index(x + 1, y + 1)]) {
          total += 3;
        }
      }
    }
  }
  // Ten for every five per cent that the share of dark modules strays from half.
  const int cells = m.size * m.size;
  total += 10 * (std::abs(dark * 20 - cells * 10) / cells);
  return total;
}

// ---- The terminal ------------------------------------------------------------------------------

constexpr int kQuietZone = 4;

}  // namespace

std::size_t qr_capacity(int version) {
  if (version < 1 || version > kQrLargestVersion) return 0;
  return static_cast<std::size_t>((data_codewords(version) * 8 - 4 - count_bits(version)) / 8);
}

int qr_format_bits(int mask) { return bch((kLevelM << 3) | mask, 0x537, 10) ^ 0x5412; }

std::optional<QrCode> qr_encode(std::string_view text, std::optional<int> only_mask) {
  int version = 1;
  while (version <= kQrLargestVersion && qr_capacity(version) < text.size()) ++version;
  if (version > kQrLargestVersion) return std::nullopt;
  const Matrix patterns = function_patterns(version);
  Matrix placed = patterns;
  place(placed, codewords(data_stream(text, version), version));
  QrCode best;
  int best_penalty = 0;
  for (int mask = 0; mask < 8; ++mask) {
    if (only_mask && mask != *only_mask) continue;
    Matrix m = placed;
    apply_mask(m, mask);
    format_information(m, mask);
    const int p = penalty(m);
    if (best.size == 0 || p < best_penalty) {
      best = {version, m.size, m.dark, mask};
      best_penalty = p;
    }
  }
  return best;
}

std::string qr_terminal_text(const QrCode& code, bool colours) {
  const int n = code.size + 2 * kQuietZone;
  const auto dark = [&](int x, int y) {
    x -= kQuietZone;
    y -= kQuietZone;
    return x >= 0 && y >= 0 && x < code.size && y < code.size && code.at(x, y);
  };
  // Each character shows two rows: the upper one in its top half, the lower in its bottom half.
  // Drawn as ink on a ground: the light modules are the ink.
  static constexpr const char* kCells[4] = {" ", "\u2584", "\u2580",
                                            "\u2588"};  // by top, bottom ink
  std::string out;
  for (int y = 0; y < n; y += 2) {
    if (colours) out += "\x1b[97;40m";  // bright white ink on black: light modules white
    for (int x = 0; x < n; ++x) {
      const bool top_ink = !dark(x, y);
      const bool bottom_ink = y + 1 < n ? !dark(x, y + 1) : false;
      out += kCells[(top_ink ? 2 : 0) + (bottom_ink ? 1 : 0)];
    }
    if (colours) out += "\x1b[0m";
    out += '\n';
  }
  return out;
}

}  // namespace gaugehost
