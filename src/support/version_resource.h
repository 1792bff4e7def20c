// The version resource of a Windows executable or DLL: the "FileVersion"
// text that the file phase compares with a packaged file's version.
//
// Pure code on bytes, read the way Windows' version API reads them: the
// RT_VERSION resource of the PE image holds a VS_VERSIONINFO block; its
// \VarFileInfo\Translation value names the language and code page of the
// StringFileInfo table whose "FileVersion" string is taken. Every read is
// checked against the bytes given: a damaged image or block gives "no
// version" (an empty text), never a read outside them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace hs::support {

// Resource type of a version resource (RT_VERSION).
inline constexpr std::uint32_t kVersionResourceType = 16;

// The bytes of the image's version resource (the VS_VERSIONINFO block as
// GetFileVersionInfo gives it); empty when the image has none or its
// resource directory is damaged. Of several version resources the one with
// id 1 is taken, else the first; of several languages the neutral one,
// else the first.
std::span<const std::uint8_t> find_version_resource(std::span<const std::uint8_t> image);

// The name of a StringFileInfo table for a Translation entry: language and
// code page as eight hexadecimal digits ("040904b0").
std::u16string string_table_name(std::uint16_t language, std::uint16_t code_page);

// The first Translation entry of a VS_VERSIONINFO block as language (low
// 16 bits) and code page (high 16 bits); 0xFFFFFFFF when the block has none.
inline constexpr std::uint32_t kNoTranslation = 0xFFFFFFFFu;
std::uint32_t first_translation(std::span<const std::uint8_t> block);

// The raw "FileVersion" string of the StringFileInfo table `table` (matched
// without regard to letter case); when `table` is empty, of the first table
// that has one. "" when there is none.
std::u16string string_table_file_version(std::span<const std::uint8_t> block, std::u16string_view table);

// A version text as the engine compares it: "," read as "." and the blanks
// around it dropped ("1, 2, 0, 4 " gives "1. 2. 0. 4").
std::u16string normalize_version_text(std::u16string_view text);

// The file version of a VS_VERSIONINFO block: the FileVersion of the table
// that the first Translation entry names; when the block has no
// Translation, or no such table, the FileVersion of the first table that
// has one. Normalized; "" when there is none.
std::u16string version_block_file_version(std::span<const std::uint8_t> block);

// The file version of a PE image (find_version_resource, then
// version_block_file_version); "" when it has none or cannot be read.
std::u16string pe_file_version(std::span<const std::uint8_t> image);

}  // namespace hs::support
