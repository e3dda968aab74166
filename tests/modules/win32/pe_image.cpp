/*
 * Loads a whole file into memory and walks its PE headers by fixed offsets to fill a PeImage.
 * Number and string reads go through Bytes, which answers zero or an empty string past the end of
 * the file. The section table is read before the exports, imports and resources, because these
 * hold addresses in the loaded image (RVAs) and it takes the sections to turn them into file
 * offsets. An RVA that lies in no section becomes the file size, so reads through it come back as
 * zero and the walks over it end.
 */
#include "pe_image.h"

#include <fstream>
#include <iterator>

namespace {

class Bytes {
 public:
  explicit Bytes(std::vector<std::uint8_t> data) : data_(std::move(data)) {}
  // Compares n with what is left after at instead of adding the two, so a huge offset cannot wrap
  // around and pass: with 12 bytes, has(10, 4) asks whether 4 <= 2 and says no.
  bool has(std::size_t at, std::size_t n) const {
    return at <= data_.size() && n <= data_.size() - at;
  }
  // Lowest byte first, as PE files store numbers: 50 45 00 00 reads as 0x00004550. Callers rely on
  // the zero past the end: signature checks fail on it and table walks stop at it.
  std::uint32_t u32(std::size_t at) const {
    return has(at, 4) ? data_[at] | (data_[at + 1] << 8) | (data_[at + 2] << 16) |
                            (static_cast<std::uint32_t>(data_[at + 3]) << 24)
                      : 0;
  }
  std::uint16_t u16(std::size_t at) const {
    return has(at, 2) ? static_cast<std::uint16_t>(data_[at] | (data_[at + 1] << 8)) : 0;
  }
  // Stops at the NUL, at the end of the file or after 256 characters, so a bad offset cannot pull
  // in a long run of bytes.
  std::string cstring(std::size_t at) const {
    std::string s;
    while (at < data_.size() && data_[at] != 0 && s.size() < 256)
      s += static_cast<char>(data_[at++]);
    return s;
  }
  const std::vector<std::uint8_t>& data() const { return data_; }

 private:
  std::vector<std::uint8_t> data_;
};

struct Section {
  std::string name;
  std::uint32_t rva, virtual_size, raw_offset, raw_size, flags;
};

constexpr std::uint32_t kExecute = 0x20000000;
constexpr std::uint32_t kWrite = 0x80000000;

}  // namespace

// Fills out as it goes: machine and characteristics are already set when the PE32 check refuses
// the file. Lists and totals are added to, so the caller passes a fresh PeImage.
bool read_pe_image(const std::string& path, PeImage& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  const Bytes b(std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>()));
  if (b.u16(0) != 0x5A4D) {
    error = "no DOS header";
    return false;
  }
  // The DOS header keeps the file offset of the PE signature at 0x3C; the file header follows the
  // signature's four bytes.
  const std::uint32_t pe = b.u32(0x3C);
  if (b.u32(pe) != 0x00004550) {
    error = "no PE signature";
    return false;
  }
  out.machine = b.u16(pe + 4);
  const std::uint16_t section_count = b.u16(pe + 6);
  const std::uint16_t optional_size = b.u16(pe + 20);
  out.characteristics = b.u16(pe + 22);
  const std::size_t optional = pe + 24;
  out.optional_magic = b.u16(optional);
  // A 64-bit image has 0x20B here and its data directories start further on, so the offset of 96
  // below would be wrong for it.
  if (out.optional_magic != 0x10B) {
    error = "not a PE32 image";
    return false;
  }
  const std::size_t directories = optional + 96;
  // Entry i is an RVA and a size, four bytes each: directory(1), the imports, is read at optional
  // + 104 and + 108.
  auto directory = [&](int i) {
    return std::make_pair(b.u32(directories + 8 * i), b.u32(directories + 8 * i + 4));
  };

  std::vector<Section> sections;
  // The section table starts after the optional header's stated size, not after a fixed one, as
  // the number of data directories can vary.
  const std::size_t table = optional + optional_size;
  for (int i = 0; i < section_count; ++i) {
    const std::size_t s = table + 40 * i;
    Section section;
    section.name = std::string(reinterpret_cast<const char*>(b.data().data() + s), 8).c_str();
    section.virtual_size = b.u32(s + 8);
    section.rva = b.u32(s + 12);
    section.raw_size = b.u32(s + 16);
    section.raw_offset = b.u32(s + 20);
    section.flags = b.u32(s + 36);
    sections.push_back(section);
  }
  const std::uint32_t resource_rva = directory(2).first;
  for (const Section& s : sections) {
    // The order of the tests decides: an executable section counts as code even if it also holds
    // the resources.
    if (s.flags & kExecute) {
      out.code_bytes += s.raw_size;
    } else if (resource_rva != 0 && resource_rva >= s.rva &&
               resource_rva < s.rva + s.virtual_size) {
      out.resource_bytes += s.raw_size;
    } else {
      out.data_bytes += s.raw_size;
    }
  }
  auto section_of = [&](std::uint32_t rva) -> const Section* {
    for (const Section& s : sections) {
      // The larger of the two sizes is used, since either the memory size or the file size of a
      // section may be the greater.
      if (rva >= s.rva && rva < s.rva + std::max(s.virtual_size, s.raw_size)) return &s;
    }
    return nullptr;
  };
  auto offset = [&](std::uint32_t rva) -> std::size_t {
    const Section* s = section_of(rva);
    return s ? rva - s->rva + s->raw_offset : b.data().size();
  };

  // Exports: names and where their addresses lie.
  if (const auto [rva, size] = directory(0); rva != 0) {
    const std::size_t e = offset(rva);
    const std::uint32_t name_count = b.u32(e + 24);
    const std::size_t functions = offset(b.u32(e + 28));
    const std::size_t names = offset(b.u32(e + 32));
    const std::size_t ordinals = offset(b.u32(e + 36));
    for (std::uint32_t i = 0; i < name_count && i < 1000; ++i) {
      PeExport x;
      x.name = b.cstring(offset(b.u32(names + 4 * i)));
      // A name's index leads to a 16-bit entry in the ordinals table, and that entry, not the
      // name's index, picks the address: if ordinals[0] is 3, the first name belongs to
      // functions[3].
      const std::uint32_t address = b.u32(functions + 4 * b.u16(ordinals + 2 * i));
      const Section* s = section_of(address);
      x.in_executable_section = s && (s->flags & kExecute);
      x.in_writable_section = s && (s->flags & kWrite);
      out.exports.push_back(x);
    }
  }

  // Imports: one descriptor of 20 bytes per library, ended by a zero descriptor.
  if (const auto [rva, size] = directory(1); rva != 0) {
    for (std::size_t d = offset(rva); b.has(d, 20) && b.u32(d + 12) != 0; d += 20) {
      const std::string library = b.cstring(offset(b.u32(d + 12)));
      out.imported_libraries.push_back(library);
      std::uint32_t thunks = b.u32(d);  // the import lookup table, or else the address table
      if (thunks == 0) thunks = b.u32(d + 16);
      for (std::size_t t = offset(thunks); b.has(t, 4) && b.u32(t) != 0; t += 4) {
        const std::uint32_t entry = b.u32(t);
        // With the top bit set the entry is an import by ordinal: 0x80000011 is listed as "#17".
        // Otherwise it is the RVA of a two-byte hint followed by the name, hence the + 2 below.
        if (entry & 0x80000000u) {
          out.imported_functions[library].push_back("#" + std::to_string(entry & 0xFFFF));
        } else {
          out.imported_functions[library].push_back(b.cstring(offset(entry) + 2));
        }
      }
    }
  }

  // Resources: type, then name, then language; bitmaps are type 2.
  if (resource_rva != 0) {
    // Targets inside the resource tree are offsets from this root, with the top bit marking a
    // subdirectory. The data entry at the end holds an RVA instead, which is why that one goes
    // through offset().
    const std::size_t root = offset(resource_rva);
    auto entries = [&](std::size_t dir) {
      std::vector<std::pair<std::uint32_t, std::uint32_t>> list;  // id, offset of target
      // Named entries and entries by id are counted apart but lie in one run of 8-byte pairs after
      // the 16-byte header.
      const int count = b.u16(dir + 12) + b.u16(dir + 14);
      for (int i = 0; i < count && i < 4096; ++i) {
        list.emplace_back(b.u32(dir + 16 + 8 * i), b.u32(dir + 20 + 8 * i));
      }
      return list;
    };
    for (const auto& [type, type_target] : entries(root)) {
      if (type != 2 || !(type_target & 0x80000000u)) continue;
      for (const auto& [id, name_target] : entries(root + (type_target & 0x7FFFFFFF))) {
        if (!(name_target & 0x80000000u)) continue;
        for (const auto& [language, data_target] : entries(root + (name_target & 0x7FFFFFFF))) {
          (void)language;
          const std::size_t data_entry = root + (data_target & 0x7FFFFFFF);
          const std::size_t at = offset(b.u32(data_entry));
          const std::uint32_t size = b.u32(data_entry + 4);
          if (!b.has(at, size)) continue;
          out.bitmaps.push_back(
              {id, std::vector<std::uint8_t>(b.data().begin() + at, b.data().begin() + at + size)});
        }
      }
    }
  }
  return true;
}
