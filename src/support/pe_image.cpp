/*
 * Reads and edits PE images held as bytes. It covers the header offsets, section table entries,
 * data directories, the checksum, and adding or removing a section. read_pe_headers comes first;
 * its PeHeaders gives the offsets every other function uses. The little-endian loaders return 0
 * past the end, and the readers return nullopt for structures that lie outside the bytes.
 * add_pe_section grows the image in place. remove_pe_section builds a new image from a head and a
 * tail.
 */
#include "support/pe_image.h"

#include <algorithm>
#include <cstring>

namespace hs::support {
namespace {

// Rounds up to a multiple of alignment: 0x1234 on 0x200 gives 0x1400. An alignment of 0 leaves the
// value as it is.
std::uint64_t align_up(std::uint64_t value, std::uint32_t alignment) {
  if (alignment == 0) return value;
  return (value + alignment - 1) / alignment * alignment;
}

// Saturates at 0xFFFFFFFF instead of wrapping.
std::uint32_t clamp32(std::uint64_t value) { return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value); }

}  // namespace

std::uint16_t load_le16(std::span<const std::uint8_t> bytes, std::size_t at) {
  // The bound is tested as size - at so that at + 2 cannot overflow. Any read that does not fit
  // gives 0.
  if (at > bytes.size() || bytes.size() - at < 2) return 0;
  return load_u16(bytes, at);
}

std::uint32_t load_le32(std::span<const std::uint8_t> bytes, std::size_t at) {
  if (at > bytes.size() || bytes.size() - at < 4) return 0;
  return load_u32(bytes, at);
}

std::optional<PeHeaders> read_pe_headers(std::span<const std::uint8_t> file) {
  if (file.size() < kNewHeaderOffsetField + 2) return std::nullopt;
  PeHeaders headers;
  headers.new_header_offset = load_le16(file, kNewHeaderOffsetField);
  // Section count and optional header size are read only when the file reaches the optional
  // header.
  if (file.size() < headers.optional_header()) return std::nullopt;
  headers.section_count = load_le16(file, headers.new_header_offset + kNumberOfSectionsField);
  headers.optional_header_size = load_le16(file, headers.new_header_offset + kSizeOfOptionalHeaderField);
  return headers;
}

std::optional<PeSection> read_pe_section(std::span<const std::uint8_t> file, const PeHeaders& headers, std::size_t index) {
  const std::size_t entry = headers.section_entry(index);
  // The whole table entry must lie in the file.
  if (entry > file.size() || file.size() - entry < kSectionEntrySize) return std::nullopt;
  PeSection section;
  const char* name = reinterpret_cast<const char*>(&file[entry]);
  // A name that fills all kSectionNameSize bytes has no terminator, so strnlen stops at the
  // field's end.
  section.name.assign(name, strnlen(name, kSectionNameSize));
  section.virtual_size = load_le32(file, entry + kVirtualSizeField);
  section.virtual_address = load_le32(file, entry + kVirtualAddressField);
  section.size_of_raw_data = load_le32(file, entry + kSizeOfRawDataField);
  section.pointer_to_raw_data = load_le32(file, entry + kPointerToRawDataField);
  section.characteristics = load_le32(file, entry + kSectionCharacteristicsField);
  return section;
}

std::optional<std::uint16_t> optional_header_magic(std::span<const std::uint8_t> file, const PeHeaders& headers) {
  if (headers.optional_header() + 2 > file.size()) return std::nullopt;
  const std::uint16_t magic = load_le16(file, headers.optional_header() + kMagicField);
  // Only the PE32 and PE32+ magics are accepted; any other value gives nullopt.
  if (magic != kMagicPe32 && magic != kMagicPe32Plus) return std::nullopt;
  return magic;
}

std::optional<std::size_t> data_directory_field(std::span<const std::uint8_t> file, const PeHeaders& headers,
                                                std::size_t index) {
  const std::optional<std::uint16_t> magic = optional_header_magic(file, headers);
  if (!magic) return std::nullopt;
  // The directory table lies 4 bytes past the kDirectoryCount offset of the format the magic
  // names, with index entries of kDataDirectorySize bytes before the one wanted.
  const std::size_t directories =
      (*magic == kMagicPe32 ? kDirectoryCountPe32 : kDirectoryCountPe32Plus) + 4 + index * kDataDirectorySize;
  // The entry must fall inside the declared optional header size and inside the file, so an index
  // past either gives nullopt.
  if (directories + kDataDirectorySize > headers.optional_header_size) return std::nullopt;
  const std::size_t field = headers.optional_header() + directories;
  if (field + kDataDirectorySize > file.size()) return std::nullopt;
  return field;
}

PeDataDirectory pe_data_directory(std::span<const std::uint8_t> file, const PeHeaders& headers, std::size_t index) {
  const std::optional<std::size_t> field = data_directory_field(file, headers, index);
  // A directory that cannot be found comes back as a default PeDataDirectory.
  if (!field) return {};
  return PeDataDirectory{load_le32(file, *field), load_le32(file, *field + 4)};
}

PeDataDirectory certificate_table(std::span<const std::uint8_t> file, const PeHeaders& headers) {
  return pe_data_directory(file, headers, kCertificateDirectory);
}

// Gives the file bytes from the rva to the end of the containing section's raw data, clipped to
// the file. For a section at 0x1000 with raw data at 0x400 of size 0x200, rva 0x1010 gives bytes
// 0x410 up to 0x600.
std::span<const std::uint8_t> pe_bytes_from_rva(std::span<const std::uint8_t> file, const PeHeaders& headers,
                                                std::uint32_t rva) {
  for (std::size_t i = 0; i < headers.section_count; ++i) {
    const std::optional<PeSection> s = read_pe_section(file, headers, i);
    // A table entry past the end of the file ends the search.
    if (!s) break;
    if (rva < s->virtual_address) continue;
    const std::uint64_t into = rva - s->virtual_address;
    // Only the bytes stored in the file: what lies past them is zero in
    // memory and holds no structure worth reading.
    if (into >= s->size_of_raw_data) continue;
    const std::uint64_t at = std::uint64_t{s->pointer_to_raw_data} + into;
    // A section whose raw data starts past the end of the file is skipped.
    if (at >= file.size()) continue;
    const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{s->pointer_to_raw_data} + s->size_of_raw_data, file.size());
    return file.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(end - at));
  }
  return {};
}

// Sums 16-bit little-endian words with end-around carry, skips the two words of the checksum
// field, then adds the image length. A final odd byte counts as a low byte. The skip matches only
// an even checksum_field.
std::uint32_t pe_checksum(std::span<const std::uint8_t> image, std::size_t checksum_field) {
  std::uint64_t sum = 0;
  for (std::size_t at = 0; at < image.size(); at += 2) {
    if (at == checksum_field || at == checksum_field + 2) continue;
    std::uint32_t word = image[at];
    if (at + 1 < image.size()) word |= std::uint32_t{image[at + 1]} << 8;
    sum += word;
    // Folding after each word keeps sum at most 0x10000, and the fold after the loop brings it
    // down to 16 bits.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint32_t>(sum + image.size());
}

void update_pe_checksum(std::vector<std::uint8_t>& image, const PeHeaders& headers) {
  // Nothing is written when the checksum field lies outside the image.
  if (headers.checksum_field() + 4 > image.size()) return;
  store_u32(image, headers.checksum_field(), pe_checksum(image, headers.checksum_field()));
}

// A new entry fits when its bytes lie inside both the image and SizeOfHeaders, end before every
// section's raw data, and are still all zero.
bool has_room_for_pe_section(std::span<const std::uint8_t> image, const PeHeaders& headers) {
  const std::size_t entry = headers.section_entry(headers.section_count);
  const std::size_t end = entry + kSectionEntrySize;
  if (end > image.size() || end > load_le32(image, headers.optional_header() + kSizeOfHeadersField)) return false;
  for (std::size_t i = 0; i < headers.section_count; ++i) {
    const std::optional<PeSection> s = read_pe_section(image, headers, i);
    if (!s) return false;
    if (s->size_of_raw_data != 0 && s->pointer_to_raw_data != 0 && end > s->pointer_to_raw_data) return false;
  }
  return std::all_of(image.begin() + static_cast<std::ptrdiff_t>(entry), image.begin() + static_cast<std::ptrdiff_t>(end),
                     [](std::uint8_t b) { return b == 0; });
}

std::optional<PeSection> add_pe_section(std::vector<std::uint8_t>& image, std::string_view name,
                                   std::span<const std::uint8_t> data, std::uint32_t characteristics) {
  const std::optional<PeHeaders> headers = read_pe_headers(image);
  if (!headers || name.size() > kSectionNameSize || !has_room_for_pe_section(image, *headers)) return std::nullopt;
  const std::size_t optional = headers->optional_header();
  const std::uint32_t section_alignment = load_le32(image, optional + kSectionAlignmentField);
  const std::uint32_t file_alignment = load_le32(image, optional + kFileAlignmentField);
  // A zero alignment cannot place the new section, so the image is refused.
  if (section_alignment == 0 || file_alignment == 0) return std::nullopt;

  // The new section goes behind the headers and every section, in the file
  // and in memory.
  std::uint64_t image_end = load_le32(image, optional + kSizeOfHeadersField);
  // file_end starts at the image size, so bytes past the last section are kept and the new data
  // goes after them.
  std::uint64_t file_end = image.size();
  for (std::size_t i = 0; i < headers->section_count; ++i) {
    // has_room_for_pe_section has already read every entry successfully, so each read here returns
    // a value.
    const PeSection s = *read_pe_section(image, *headers, i);
    // The memory extent takes the larger of virtual and raw size, so the new section lands past
    // both.
    image_end = std::max<std::uint64_t>(image_end, std::uint64_t{s.virtual_address} + std::max(s.virtual_size, s.size_of_raw_data));
    if (s.size_of_raw_data != 0 && s.pointer_to_raw_data != 0)
      file_end = std::max<std::uint64_t>(file_end, std::uint64_t{s.pointer_to_raw_data} + s.size_of_raw_data);
  }
  PeSection added;
  added.name = std::string(name);
  // Example: a file end of 0x2345 on a 0x200 file alignment gives raw pointer 0x2400, and 0x300
  // bytes of data take 0x400. An image end of 0x5100 on 0x1000 gives address 0x6000 and
  // SizeOfImage 0x7000.
  const std::uint64_t raw_pointer = align_up(file_end, file_alignment);
  const std::uint64_t raw_size = align_up(data.size(), file_alignment);
  const std::uint64_t virtual_address = align_up(image_end, section_alignment);
  const std::uint64_t image_size = align_up(virtual_address + data.size(), section_alignment);
  // Every field written below is 32 bits wide, so the section is refused when either end passes
  // 0xFFFFFFFF.
  if (raw_pointer + raw_size > 0xFFFFFFFFu || image_size > 0xFFFFFFFFu) return std::nullopt;
  added.virtual_size = static_cast<std::uint32_t>(data.size());
  added.virtual_address = static_cast<std::uint32_t>(virtual_address);
  added.size_of_raw_data = static_cast<std::uint32_t>(raw_size);
  added.pointer_to_raw_data = static_cast<std::uint32_t>(raw_pointer);
  added.characteristics = characteristics;

  // Pads with zeros up to the raw pointer, appends the data, then pads to the aligned raw size.
  image.resize(static_cast<std::size_t>(raw_pointer), 0);
  image.insert(image.end(), data.begin(), data.end());
  image.resize(static_cast<std::size_t>(raw_pointer + raw_size), 0);

  const std::size_t entry = headers->section_entry(headers->section_count);
  // The name field is zeroed before the copy, so a shorter name ends in zeros.
  std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(entry), kSectionNameSize, 0);
  std::copy(name.begin(), name.end(), image.begin() + static_cast<std::ptrdiff_t>(entry));
  store_u32(image, entry + kVirtualSizeField, added.virtual_size);
  store_u32(image, entry + kVirtualAddressField, added.virtual_address);
  store_u32(image, entry + kSizeOfRawDataField, added.size_of_raw_data);
  store_u32(image, entry + kPointerToRawDataField, added.pointer_to_raw_data);
  store_u32(image, entry + kSectionCharacteristicsField, characteristics);
  // Only the section count, SizeOfImage and SizeOfInitializedData change here; the checksum is not
  // recomputed.
  store_u16(image, headers->new_header_offset + kNumberOfSectionsField, static_cast<std::uint16_t>(headers->section_count + 1));
  store_u32(image, optional + kSizeOfImageField, static_cast<std::uint32_t>(image_size));
  const std::uint32_t initialized = load_le32(image, optional + kSizeOfInitializedDataField);
  // Saturates rather than wraps when the total passes 32 bits.
  store_u32(image, optional + kSizeOfInitializedDataField, clamp32(std::uint64_t{initialized} + raw_size));
  return added;
}

// The new image is head followed by tail, and later sections' data pointers drop by the removed
// size. Both hold only when the section's raw data was cut out between head and tail.
std::optional<std::vector<std::uint8_t>> remove_pe_section(std::span<const std::uint8_t> head,
                                                        std::span<const std::uint8_t> tail,
                                                        std::uint32_t pointer_to_raw_data,
                                                        std::uint32_t size_of_raw_data) {
  const std::optional<PeHeaders> headers = read_pe_headers(head);
  // The new-header offset must be at least 0x40, and its full 32-bit field must equal the 16 bits
  // read, so its high bytes are zero.
  if (!headers || headers->new_header_offset < 0x40) return std::nullopt;
  if (load_le32(head, kNewHeaderOffsetField) != headers->new_header_offset) return std::nullopt;
  const std::size_t count = headers->section_count;
  const std::size_t optional = headers->optional_header();
  // The table, the 40 bytes after it, and the optional header fields used.
  if (count == 0 || optional + kSizeOfHeadersField + 4 > head.size() ||
      headers->section_entry(count + 1) > head.size()) {
    // head must also hold the 40 bytes after the table, since they are copied into the slot the
    // table frees.
    return std::nullopt;
  }
  // The section's entry: the one whose data lies where the caller says.
  std::size_t index = count;
  // The entry is found by matching both the raw pointer and the raw size; with no match the result
  // is nullopt.
  for (std::size_t i = 0; i < count; ++i) {
    const PeSection s = *read_pe_section(head, *headers, i);
    if (s.pointer_to_raw_data == pointer_to_raw_data && s.size_of_raw_data == size_of_raw_data) {
      index = i;
      break;
    }
  }
  if (index == count) return std::nullopt;

  std::vector<std::uint8_t> image(head.begin(), head.end());
  image.insert(image.end(), tail.begin(), tail.end());
  const std::uint32_t removed = size_of_raw_data;

  store_u16(image, headers->new_header_offset + kNumberOfSectionsField, static_cast<std::uint16_t>(count - 1));
  const std::uint32_t initialized = load_le32(image, optional + kSizeOfInitializedDataField);
  // The subtraction stops at zero rather than wrapping.
  store_u32(image, optional + kSizeOfInitializedDataField, initialized - std::min(removed, initialized));

  // Later entries move one place up; their data moved up in the file by
  // the section's size.
  for (std::size_t i = index + 1; i < count; ++i) {
    const std::size_t from = headers->section_entry(i);
    const std::size_t to = headers->section_entry(i - 1);
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(from), kSectionEntrySize,
                image.begin() + static_cast<std::ptrdiff_t>(to));
    const std::uint32_t pointer = load_le32(image, to + kPointerToRawDataField);
    // Only sections whose data lay at or after the end of the removed data move up in the file.
    if (std::uint64_t{pointer} >= std::uint64_t{pointer_to_raw_data} + removed)
      store_u32(image, to + kPointerToRawDataField, pointer - removed);
  }
  // The freed last slot takes the 40 bytes that followed the table.
  std::copy_n(head.begin() + static_cast<std::ptrdiff_t>(headers->section_entry(count)), kSectionEntrySize,
              image.begin() + static_cast<std::ptrdiff_t>(headers->section_entry(count - 1)));

  // SizeOfImage becomes the virtual extent of the remaining sections, on
  // the section alignment: shrinking it by the section's file size alone
  // would leave it unaligned, or cut off sections that lie behind it in
  // memory, and the loader refuses such an image.
  const std::uint32_t alignment = load_le32(image, optional + kSectionAlignmentField);
  // Starts from SizeOfHeaders on the section alignment. With sections ending at 0x3100 and
  // alignment 0x1000 the result is 0x4000. An alignment of 0 leaves the sizes unaligned.
  std::uint32_t size_of_image = clamp32(align_up(load_le32(image, optional + kSizeOfHeadersField), alignment));
  // headers still holds the old section count, so the loop stops at count - 1, the number of
  // entries left.
  for (std::size_t i = 0; i + 1 < count; ++i) {
    const PeSection s = *read_pe_section(image, *headers, i);
    // The virtual size is used, or the raw size when the virtual size is 0.
    const std::uint64_t end = std::uint64_t{s.virtual_address} + (s.virtual_size ? s.virtual_size : s.size_of_raw_data);
    size_of_image = std::max(size_of_image, clamp32(align_up(std::min<std::uint64_t>(end, 0xFFFFFFFFu), alignment)));
  }
  store_u32(image, optional + kSizeOfImageField, size_of_image);
  return image;
}

}  // namespace hs::support
