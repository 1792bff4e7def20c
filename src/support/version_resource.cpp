#include "support/version_resource.h"

#include <optional>

#include "support/pe_image.h"
#include "support/text.h"

namespace hs::support {
namespace {

// ----- Resource directory -------------------------------------------------

// IMAGE_RESOURCE_DIRECTORY: 16 bytes, the counts of named and numbered
// entries at 12 and 14, then the 8-byte entries.
constexpr std::size_t kDirectoryHeaderSize = 16;
constexpr std::size_t kDirectoryEntrySize = 8;
constexpr std::size_t kDataEntrySize = 16;  // IMAGE_RESOURCE_DATA_ENTRY
constexpr std::uint32_t kHighBit = 0x80000000u;

struct DirectoryEntry {
  std::uint32_t name = 0;    // a number, or kHighBit | offset of a name
  std::uint32_t target = 0;  // kHighBit | offset of a subdirectory, or offset of a data entry
};

// Chooses an entry of the directory at `offset` of `resources`: the entry
// numbered `wanted` when there is one, else (when `first_otherwise`) the
// first entry. Nothing when the directory does not fit.
std::optional<DirectoryEntry> choose_entry(std::span<const std::uint8_t> resources, std::uint32_t offset,
                                           std::uint32_t wanted, bool first_otherwise) {
  if (offset > resources.size() || resources.size() - offset < kDirectoryHeaderSize) return std::nullopt;
  const std::size_t count = std::size_t{load_le16(resources, offset + 12)} + load_le16(resources, offset + 14);
  std::optional<DirectoryEntry> first;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = offset + kDirectoryHeaderSize + i * kDirectoryEntrySize;
    if (at + kDirectoryEntrySize > resources.size()) break;
    const DirectoryEntry entry{load_le32(resources, at), load_le32(resources, at + 4)};
    if (entry.name == wanted) return entry;
    if (!first) first = entry;
  }
  if (first_otherwise) return first;
  return std::nullopt;
}

// The offset of the subdirectory an entry leads to; nothing for a data entry.
std::optional<std::uint32_t> subdirectory(const std::optional<DirectoryEntry>& entry) {
  if (!entry || (entry->target & kHighBit) == 0) return std::nullopt;
  return entry->target & ~kHighBit;
}

// ----- VS_VERSIONINFO blocks ----------------------------------------------

std::size_t align4(std::size_t at) { return (at + 3) & ~std::size_t{3}; }

// One block: wLength, wValueLength, wType, the key (UTF-16, NUL-ended),
// padding to 4 bytes, the value, padding, the children. Offsets are into
// the whole version block, whose start is 4-byte aligned.
struct Block {
  std::size_t end = 0;             // behind the block (its wLength, kept inside its parent)
  std::u16string key;
  bool text = false;               // wType 1: the value is UTF-16 text
  std::size_t value = 0;           // offset of the value
  std::size_t value_length = 0;    // wValueLength: characters for text, else bytes
  std::size_t children = 0;        // offset of the first child
};

std::optional<Block> read_block(std::span<const std::uint8_t> data, std::size_t at, std::size_t limit) {
  if (at > limit || limit - at < 6) return std::nullopt;
  const std::size_t length = load_le16(data, at);
  if (length < 6) return std::nullopt;
  Block block;
  block.end = std::min(at + length, limit);  // a block that claims more than its parent holds is cut there
  block.value_length = load_le16(data, at + 2);
  block.text = load_le16(data, at + 4) == 1;
  std::size_t p = at + 6;
  for (;;) {
    if (p + 2 > block.end) return std::nullopt;  // the key must end inside the block
    const char16_t c = load_le16(data, p);
    p += 2;
    if (c == 0) break;
    block.key.push_back(c);
  }
  block.value = std::min(align4(p), block.end);
  const std::size_t value_bytes = block.text ? block.value_length * 2 : block.value_length;
  block.children = std::min(align4(std::min(block.value + value_bytes, block.end)), block.end);
  return block;
}

// Calls `visit(child)` for each child of `parent` until it returns true.
template <typename Visit>
bool each_child(std::span<const std::uint8_t> data, const Block& parent, Visit&& visit) {
  std::size_t at = parent.children;
  while (at < parent.end) {
    const std::optional<Block> child = read_block(data, at, parent.end);
    if (!child) return false;
    if (visit(*child)) return true;
    at = align4(child->end);  // wLength is at least 6: always moves on
  }
  return false;
}

std::optional<Block> root_block(std::span<const std::uint8_t> data) {
  std::optional<Block> root = read_block(data, 0, data.size());
  if (!root || !iequals(root->key, u"VS_VERSION_INFO")) return std::nullopt;
  return root;
}

// A text value: at most wValueLength characters, up to the first NUL,
// inside the block.
std::u16string text_value(std::span<const std::uint8_t> data, const Block& block) {
  std::u16string out;
  for (std::size_t i = 0; i < block.value_length; ++i) {
    const std::size_t at = block.value + 2 * i;
    if (at + 2 > block.end) break;
    const char16_t c = load_le16(data, at);
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}

bool is_blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

}  // namespace

std::span<const std::uint8_t> find_version_resource(std::span<const std::uint8_t> image) {
  const std::optional<PeHeaders> headers = read_pe_headers(image);
  if (!headers) return {};
  const PeDataDirectory directory = pe_data_directory(image, *headers, kResourceDirectory);
  if (directory.address == 0 || directory.size == 0) return {};
  const std::span<const std::uint8_t> resources = pe_bytes_from_rva(image, *headers, directory.address);
  // Type, then name (id 1 as Windows' version API asks for it), then language
  // (neutral first).
  const std::optional<std::uint32_t> names = subdirectory(choose_entry(resources, 0, kVersionResourceType, false));
  if (!names) return {};
  const std::optional<std::uint32_t> languages = subdirectory(choose_entry(resources, *names, 1, true));
  if (!languages) return {};
  const std::optional<DirectoryEntry> language = choose_entry(resources, *languages, 0, true);
  if (!language || (language->target & kHighBit) != 0) return {};
  const std::uint32_t entry = language->target;
  if (entry > resources.size() || resources.size() - entry < kDataEntrySize) return {};
  const std::uint32_t data_rva = load_le32(resources, entry);
  const std::uint32_t size = load_le32(resources, entry + 4);
  const std::span<const std::uint8_t> data = pe_bytes_from_rva(image, *headers, data_rva);
  if (size == 0 || data.size() < size) return {};
  return data.first(size);
}

std::u16string string_table_name(std::uint16_t language, std::uint16_t code_page) {
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  const std::uint32_t both = (std::uint32_t{language} << 16) | code_page;
  std::u16string out(8, u'0');
  for (int i = 0; i < 8; ++i) out[7 - i] = kHex[(both >> (4 * i)) & 0xF];
  return out;
}

std::uint32_t first_translation(std::span<const std::uint8_t> block) {
  const std::optional<Block> root = root_block(block);
  if (!root) return kNoTranslation;
  std::uint32_t found = kNoTranslation;
  each_child(block, *root, [&](const Block& info) {
    if (!iequals(info.key, u"VarFileInfo")) return false;
    return each_child(block, info, [&](const Block& var) {
      if (!iequals(var.key, u"Translation") || var.text || var.value_length < 4 || var.value + 4 > var.end) return false;
      found = load_le32(block, var.value);
      return true;
    });
  });
  return found;
}

std::u16string string_table_file_version(std::span<const std::uint8_t> block, std::u16string_view table) {
  const std::optional<Block> root = root_block(block);
  if (!root) return {};
  std::u16string found;
  each_child(block, *root, [&](const Block& info) {
    if (!iequals(info.key, u"StringFileInfo")) return false;
    return each_child(block, info, [&](const Block& strings) {
      if (!table.empty() && !iequals(strings.key, table)) return false;
      return each_child(block, strings, [&](const Block& string) {
        if (!iequals(string.key, u"FileVersion")) return false;
        found = text_value(block, string);
        return !found.empty();
      });
    });
  });
  return found;
}

std::u16string normalize_version_text(std::u16string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  std::u16string out(text);
  for (char16_t& c : out) {
    if (c == u',') c = u'.';
  }
  return out;
}

std::u16string version_block_file_version(std::span<const std::uint8_t> block) {
  std::u16string raw;
  const std::uint32_t translation = first_translation(block);
  if (translation != kNoTranslation) {
    raw = string_table_file_version(
        block, string_table_name(static_cast<std::uint16_t>(translation), static_cast<std::uint16_t>(translation >> 16)));
  }
  if (raw.empty()) raw = string_table_file_version(block, u"");
  return normalize_version_text(raw);
}

std::u16string pe_file_version(std::span<const std::uint8_t> image) {
  return version_block_file_version(find_version_resource(image));
}

}  // namespace hs::support
