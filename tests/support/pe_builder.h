// The tests' one way to make a PE executable: headers as a linker writes
// them, and sections added one by one by the same code that attaches the
// package to the engine (support::add_pe_section), so the tests exercise that code
// instead of restating section-table offsets by hand.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/pe_image.h"

namespace hs::test {

struct PeOptions {
  std::uint32_t new_header_offset = 0x40;  // e_lfanew
  bool pe32_plus = false;                  // PE32+ (x86-64) instead of PE32 (i386)
  std::uint32_t size_of_headers = 0x200;   // SizeOfHeaders: where the first section's data may start
  std::uint32_t file_alignment = 0x200;
  std::uint32_t section_alignment = 0x1000;
};

class PeBuilder {
 public:
  explicit PeBuilder(PeOptions options = {}) : bytes_(options.size_of_headers, 0) {
    const std::size_t pe = options.new_header_offset;
    const std::uint16_t optional_size = options.pe32_plus ? 0xF0 : 0xE0;
    bytes_[0] = 'M';
    bytes_[1] = 'Z';
    support::store_u32(bytes_, support::kNewHeaderOffsetField, options.new_header_offset);
    std::memcpy(&bytes_[pe], "PE\0\0", 4);
    support::store_u16(bytes_, pe + support::kMachineField, options.pe32_plus ? 0x8664 : 0x14C);
    support::store_u16(bytes_, pe + support::kSizeOfOptionalHeaderField, optional_size);
    support::store_u16(bytes_, pe + support::kCharacteristicsField, options.pe32_plus ? 0x22 : 0x102);  // executable
    const std::size_t opt = pe + support::kSignatureAndFileHeaderSize;
    support::store_u16(bytes_, opt + support::kMagicField, options.pe32_plus ? support::kMagicPe32Plus : support::kMagicPe32);
    support::store_u32(bytes_, opt + support::kSectionAlignmentField, options.section_alignment);
    support::store_u32(bytes_, opt + support::kFileAlignmentField, options.file_alignment);
    support::store_u32(bytes_, opt + support::kSizeOfImageField, options.size_of_headers);
    support::store_u32(bytes_, opt + support::kSizeOfHeadersField, options.size_of_headers);
    support::store_u16(bytes_, opt + support::kSubsystemField, 2);  // Windows GUI
    support::store_u32(bytes_, opt + (options.pe32_plus ? support::kDirectoryCountPe32Plus : support::kDirectoryCountPe32), 16);
  }

  // Adds a section behind the others (support::add_pe_section); `data` is its
  // content in memory, zero-padded in the file to the file alignment.
  PeBuilder& section(std::string_view name, std::span<const std::uint8_t> data,
                     std::uint32_t characteristics = support::kInitializedData | support::kMemoryRead) {
    if (!support::add_pe_section(bytes_, name, data, characteristics)) throw std::logic_error("PeBuilder: no room for a section");
    return *this;
  }
  // A section of `size` bytes, each `fill`.
  PeBuilder& section(std::string_view name, std::size_t size, std::uint8_t fill) {
    const std::vector<std::uint8_t> data(size, fill);
    return section(name, data);
  }

  // A resource section holding one resource of type `type`, name `id` and
  // language `language` with the bytes `data`, named by the resource data
  // directory: the three-level tree (type, name, language) a resource
  // compiler writes, then the data entry and the data.
  PeBuilder& resource(std::uint32_t type, std::uint32_t id, std::uint16_t language, std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> rsrc(3 * 24 + 16, 0);
    // Each directory: a 16-byte header with one numbered entry, then the entry.
    for (std::size_t level = 0; level < 3; ++level) {
      const std::size_t at = level * 24;
      support::store_u16(rsrc, at + 14, 1);
      support::store_u32(rsrc, at + 16, level == 0 ? type : level == 1 ? id : language);
      support::store_u32(rsrc, at + 20, level < 2 ? (0x80000000u | static_cast<std::uint32_t>(at + 24)) : 72u);
    }
    const std::size_t data_at = rsrc.size();
    support::store_u32(rsrc, 76, static_cast<std::uint32_t>(data.size()));
    rsrc.insert(rsrc.end(), data.begin(), data.end());
    section(".rsrc", rsrc);
    const support::PeSection added = entry(headers().section_count - 1);
    // The data entry holds an address of the loaded image.
    support::store_u32(bytes_, added.pointer_to_raw_data + 72, added.virtual_address + static_cast<std::uint32_t>(data_at));
    set_directory(support::kResourceDirectory, added.virtual_address, static_cast<std::uint32_t>(rsrc.size()));
    return *this;
  }
  // Sets data directory entry `index`.
  PeBuilder& set_directory(std::size_t index, std::uint32_t address, std::uint32_t size) {
    const std::size_t field = *support::data_directory_field(bytes_, headers(), index);
    support::store_u32(bytes_, field, address);
    support::store_u32(bytes_, field + 4, size);
    return *this;
  }

  support::PeHeaders headers() const { return *support::read_pe_headers(bytes_); }
  // The section table entry `index` as written.
  support::PeSection entry(std::size_t index) const { return *support::read_pe_section(bytes_, headers(), index); }
  std::vector<std::uint8_t>& bytes() { return bytes_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// A VS_VERSIONINFO block as a resource compiler writes it: each node is
// wLength, wValueLength, wType, its key (UTF-16, NUL-ended), padding to 4
// bytes, its value, padding, its children.
struct VersionNode {
  std::u16string key;
  bool text = false;                 // wType 1: `value` holds UTF-16 text with its NUL
  std::vector<std::uint8_t> value;
  std::vector<VersionNode> children;

  // A string of a string table: the text and its NUL.
  static VersionNode string(std::u16string key, std::u16string_view text) {
    VersionNode node{std::move(key), true, {}, {}};
    for (char16_t c : text) node.value.insert(node.value.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8)});
    node.value.insert(node.value.end(), {0, 0});
    return node;
  }
  // A binary value (the Translation list, the fixed file information).
  static VersionNode binary(std::u16string key, std::vector<std::uint8_t> value) {
    return VersionNode{std::move(key), false, std::move(value), {}};
  }
  static VersionNode block(std::u16string key, std::vector<VersionNode> children) {
    return VersionNode{std::move(key), true, {}, std::move(children)};
  }

  std::vector<std::uint8_t> bytes() const {
    std::vector<std::uint8_t> out(6, 0);
    for (char16_t c : key) out.insert(out.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8)});
    out.insert(out.end(), {0, 0});
    out.resize((out.size() + 3) & ~std::size_t{3}, 0);
    out.insert(out.end(), value.begin(), value.end());
    for (const VersionNode& child : children) {
      out.resize((out.size() + 3) & ~std::size_t{3}, 0);
      const std::vector<std::uint8_t> c = child.bytes();
      out.insert(out.end(), c.begin(), c.end());
    }
    support::store_u16(out, 0, static_cast<std::uint16_t>(out.size()));
    support::store_u16(out, 2, static_cast<std::uint16_t>(text ? value.size() / 2 : value.size()));
    support::store_u16(out, 4, text ? 1 : 0);
    return out;
  }
};

// A version block with the fixed file information, one string table per
// (table name, FileVersion text) pair, and, unless `translations` is empty,
// a VarFileInfo whose Translation lists them (language, code page).
inline std::vector<std::uint8_t> version_info(const std::vector<std::pair<std::u16string, std::u16string>>& tables,
                                              const std::vector<std::pair<std::uint16_t, std::uint16_t>>& translations) {
  std::vector<std::uint8_t> fixed(52, 0);
  support::store_u32(fixed, 0, 0xFEEF04BDu);
  support::store_u32(fixed, 4, 0x00010000u);
  std::vector<VersionNode> string_tables;
  for (const auto& [name, version] : tables) {
    string_tables.push_back(VersionNode::block(name, {VersionNode::string(u"CompanyName", u"Maker"),
                                                      VersionNode::string(u"FileVersion", version)}));
  }
  VersionNode root = VersionNode::binary(u"VS_VERSION_INFO", fixed);
  root.children.push_back(VersionNode::block(u"StringFileInfo", string_tables));
  if (!translations.empty()) {
    std::vector<std::uint8_t> list;
    for (const auto& [language, code_page] : translations) {
      list.insert(list.end(), {static_cast<std::uint8_t>(language), static_cast<std::uint8_t>(language >> 8),
                               static_cast<std::uint8_t>(code_page), static_cast<std::uint8_t>(code_page >> 8)});
    }
    root.children.push_back(VersionNode::block(u"VarFileInfo", {VersionNode::binary(u"Translation", list)}));
  }
  return root.bytes();
}

}  // namespace hs::test
