// The version resource reader: the string table the Translation names,
// the fall-back table, the version text's commas and blanks, the resource
// tree of the PE image, damaged input, and DLLs whose resource the real
// MinGW resource compiler made.
#include <unistd.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "support/pe_builder.h"
#include "support/pe_image.h"
#include "support/text.h"
#include "support/version_probe.h"
#include "support/version_resource.h"

namespace hs::support {
namespace {

using test::version_info;
using Tables = std::vector<std::pair<std::u16string, std::u16string>>;
using Translations = std::vector<std::pair<std::uint16_t, std::uint16_t>>;

// Converts to UTF-8 so that gtest failure messages print readable text.
std::string u8(std::u16string_view text) { return utf16_to_utf8(text); }

// Builds a PE image with one small code section and the given bytes stored as a resource of the
// given type and id under language 0x409. By default this is a 32-bit image holding a version
// resource with id 1.
std::vector<std::uint8_t> image_with(std::span<const std::uint8_t> resource, bool pe32_plus = false,
                                     std::uint32_t type = kVersionResourceType, std::uint32_t id = 1) {
  test::PeBuilder pe(test::PeOptions{.pe32_plus = pe32_plus});
  pe.section(".text", 0x40, 0xC3);
  pe.resource(type, id, 0x409, resource);
  return pe.bytes();
}

TEST(VersionBlock, TakesTheTableTheTranslationNamesElseTheFirstThatHasOne) {
  struct Case {
    const char* what;
    Tables tables;
    Translations translations;
    std::u16string expected;
  };
  const Case cases[] = {
      {"Translation names the second table", {{u"040904b0", u"1.0"}, {u"040704e4", u"2.0"}}, {{0x407, 1252}}, u"2.0"},
      {"only the first Translation entry counts", {{u"040904b0", u"1.0"}, {u"040704e4", u"2.0"}},
       {{0x409, 1200}, {0x407, 1252}}, u"1.0"},
      {"table names match without regard to case", {{u"040C04E4", u"4.1"}}, {{0x40C, 1252}}, u"4.1"},
      {"no Translation: the first table", {{u"000004b0", u"3.0"}, {u"040904b0", u"3.5"}}, {}, u"3.0"},
      {"Translation names no table: the first table", {{u"040904b0", u"5.0"}}, {{0x411, 932}}, u"5.0"},
      {"the named table has an empty FileVersion: the first that has one", {{u"040904b0", u"6.0"}, {u"040704e4", u""}},
       {{0x407, 1252}}, u"6.0"},
      {"commas read as dots, blanks around dropped", {{u"040904b0", u" 1, 2, 0, 4 \t"}}, {{0x409, 1200}}, u"1. 2. 0. 4"},
      {"no FileVersion anywhere", {{u"040904b0", u""}}, {{0x409, 1200}}, u""},
      {"no string table", {}, {{0x409, 1200}}, u""},
  };
  // Each block is checked both on its own and inside an image, so the resource tree walk and the
  // block parser must agree.
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> block = version_info(c.tables, c.translations);
    EXPECT_EQ(u8(c.expected), u8(version_block_file_version(block))) << c.what;
    EXPECT_EQ(u8(c.expected), u8(pe_file_version(image_with(block)))) << c.what << " (in an image)";
  }
}

TEST(VersionBlock, TranslationAndTableNames) {
  // The table name is the language and the code page, each as four lowercase hex digits: 0x409 and
  // 1200 (0x4B0) give 040904b0.
  EXPECT_EQ("040904b0", u8(string_table_name(0x409, 1200)));
  EXPECT_EQ("000004e4", u8(string_table_name(0, 1252)));
  // first_translation packs the code page in the high 16 bits and the language in the low 16: 1252
  // (0x4E4) and 0x407 give 0x04E40407.
  EXPECT_EQ(0x04E40407u, first_translation(version_info({}, {{0x407, 1252}})));
  EXPECT_EQ(kNoTranslation, first_translation(version_info({}, {})));
  EXPECT_EQ(u8(u"1.2.3"), u8(normalize_version_text(u"1,2,3")));
  // Text made only of blanks normalizes to empty.
  EXPECT_EQ("", u8(normalize_version_text(u"  ")));
}

TEST(VersionBlock, TheRootMustBeAVersionInfo) {
  // The root key differs from VS_VERSION_INFO in its last character, so the whole tree is
  // rejected. Correcting only the key makes the same tree yield 1.0.
  test::VersionNode root = test::VersionNode::block(u"VS_VERSION_INF0", {test::VersionNode::block(
      u"StringFileInfo", {test::VersionNode::block(u"040904b0", {test::VersionNode::string(u"FileVersion", u"1.0")})})});
  EXPECT_EQ("", u8(version_block_file_version(root.bytes())));
  root.key = u"VS_VERSION_INFO";
  EXPECT_EQ("1.0", u8(version_block_file_version(root.bytes())));
}

TEST(VersionImage, FindsTheVersionResourceInTheResourceTree) {
  const std::vector<std::uint8_t> block = version_info({{u"040904b0", u"7.0.1"}}, {{0x409, 1200}});
  // A PE32+ image is read as well.
  EXPECT_EQ("7.0.1", u8(pe_file_version(image_with(block, true))));          // PE32+
  // The lookup goes by resource type, and any id under it is accepted.
  EXPECT_EQ("7.0.1", u8(pe_file_version(image_with(block, false, 16, 3))));  // another id than 1
  EXPECT_EQ("", u8(pe_file_version(image_with(block, false, 3))));           // an icon, not a version
  const std::vector<std::uint8_t> image = image_with(block);
  // find_version_resource returns exactly the stored block, no more and no less.
  EXPECT_EQ(block.size(), find_version_resource(image).size());

  test::PeBuilder plain;
  plain.section(".text", 0x40, 0xC3);
  // An image without a resource directory, bytes that are not an image, and an empty span all give
  // empty text rather than an error.
  EXPECT_EQ("", u8(pe_file_version(plain.bytes())));  // no resource directory
  const std::string text = "Just a text file, not an image.";
  EXPECT_EQ("", u8(pe_file_version(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))));
  EXPECT_EQ("", u8(pe_file_version({})));
}

TEST(VersionImage, DamagedResourcesGiveNoVersion) {
  const std::vector<std::uint8_t> block = version_info({{u"040904b0", u"7.0.1"}}, {{0x409, 1200}});
  test::PeBuilder pe;
  pe.resource(kVersionResourceType, 1, 0x409, block);
  // Offsets follow the builder's layout of one entry per level. The root directory is at base,
  // with its entry count at +14 and its entry at +16, whose offset is at +20. The name-level
  // entry's offset is at +44 and the language-level entry's offset at +68. The data entry holds
  // its address at +72 and its size at +76, and the version block starts at +88.
  const PeSection rsrc = pe.entry(0);
  const std::size_t base = rsrc.pointer_to_raw_data;
  ASSERT_EQ("7.0.1", u8(pe_file_version(pe.bytes())));  // undamaged
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"directory address outside every section", [&](auto& b) { store_u32(b, *data_directory_field(b, pe.headers(), kResourceDirectory), 0x90000); }},
      {"entry count past the section", [&](auto& b) { store_u16(b, base + 14, 0xFFFF), store_u32(b, base + 16, 3); }},
      {"subdirectory offset past the section", [&](auto& b) { store_u32(b, base + 20, 0x8000FFF0u); }},
      {"language level leads to a directory", [&](auto& b) { store_u32(b, base + 68, 0x80000000u); }},
      {"name level leads to a data entry", [&](auto& b) { store_u32(b, base + 44, 72); }},
      {"data address outside every section", [&](auto& b) { store_u32(b, base + 72, 0x7FFFFFF0u); }},
      {"data larger than the section", [&](auto& b) { store_u32(b, base + 76, 0x100000); }},
      {"block length below a header", [&](auto& b) { store_u16(b, base + 88, 4); }},
      {"key without its end", [&](auto& b) { store_u16(b, base + 88, 10); }},
  };
  // Each case damages a fresh copy of the image, and every kind of damage must give empty text.
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = pe.bytes();
    c.damage(bytes);
    EXPECT_EQ("", u8(pe_file_version(bytes))) << c.what;
  }
}

TEST(VersionImage, ACutOrScrambledBlockGivesTheVersionOrNone) {
  // Every cut of the image gives the right text or none; every byte of the
  // block set to 0xFF keeps the reader inside the bytes (the sanitizer
  // build and the fuzzer watch that).
  const std::vector<std::uint8_t> block =
      version_info({{u"040904b0", u"1.0"}, {u"040704e4", u"8.8.8"}}, {{0x407, 1252}});
  const std::vector<std::uint8_t> image = image_with(block);
  // Cuts run from 0 up to the full size inclusive. Each must give either nothing or the named
  // table's 8.8.8, never the other table's 1.0.
  for (std::size_t cut = 0; cut <= image.size(); ++cut) {
    const std::string got = u8(pe_file_version(std::span(image).first(cut)));
    EXPECT_TRUE(got.empty() || got == "8.8.8") << "cut at " << cut << ": " << got;
  }
  for (std::size_t at = 0; at < block.size(); ++at) {
    std::vector<std::uint8_t> scrambled = block;
    scrambled[at] = 0xFF;
    (void)version_block_file_version(scrambled);  // any text, or none: only the bounds are checked here
  }
}

class WindresProbes : public ::testing::Test {
 protected:
  // Reads the whole file as binary; a file that cannot be opened gives an empty vector.
  static std::vector<std::uint8_t> read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(WindresProbes, ReadsTheResourcesTheMinGWResourceCompilerWrites) {
  // The folder lives under the build directory and carries the process id, so concurrent runs do
  // not share files. GTEST_SKIP returns from the test, so a missing 64-bit toolchain also skips
  // the 32-bit one.
  for (const std::string triple : {"x86_64-w64-mingw32", "i686-w64-mingw32"}) {
    test::VersionProbes probes;
    const auto dir = std::filesystem::path(HS_BINARY_DIR) / ("test-version-probes-" + std::to_string(::getpid())) / triple;
    if (!test::build_version_probes(triple, dir, probes)) GTEST_SKIP() << triple << " windres or gcc not installed";
    // Three probes are checked: with a Translation, the named table's version; without one, the
    // fall-back table's version; without a version resource, empty text.
    EXPECT_EQ(u8(test::kProbeVersion), u8(pe_file_version(read(probes.with_translation)))) << triple;
    EXPECT_EQ(u8(test::kProbeFallbackVersion), u8(pe_file_version(read(probes.without_translation)))) << triple;
    EXPECT_EQ("", u8(pe_file_version(read(probes.without_version)))) << triple;
    // Removes the per-process folder, and the next triple builds into it afresh.
    std::filesystem::remove_all(dir.parent_path());
  }
}

}  // namespace
}  // namespace hs::support
