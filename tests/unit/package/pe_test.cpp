// The package in a real PE file: attached by the writer and by binutils'
// objcopy, read back, checked by objdump; the section lookup rules and the
// engine CRC; the hpack commands end to end.
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "package/engine_protection.h"
#include "package/package_section.h"
#include "support/package_fixture.h"
#include "support/pe_builder.h"
#include "packwriter/pe_image.h"

namespace hs::package::test {
namespace {

namespace fs = std::filesystem;

// One folder per test process: CTest runs the cases of this file side by side.
const fs::path kDir = fs::path(HS_BINARY_DIR) / ("package_test_pe-" + std::to_string(::getpid()));

// Reads a whole file as bytes. A missing file gives an empty result.
Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void write_file(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
// Both output streams go to out.txt so that a failing assertion can print them. The raw
// std::system status is returned, and WEXITSTATUS is needed to get the exit code.
int run(const std::string& command) { return std::system((command + " > " + (kDir / "out.txt").string() + " 2>&1").c_str()); }
std::string output() {
  const Bytes b = read_file(kDir / "out.txt");
  return std::string(b.begin(), b.end());
}
using support::load_le32;
// A little-endian 32-bit read, used for header fields.
const auto get_u32 = [](const Bytes& d, std::size_t at) { return load_le32(d, at); };

// What a search found, for tables of cases.
enum class Found { kSection, kMissing, kDamaged };
// An error means damaged. Otherwise an empty inner optional means the file has no package section.
Found found(const SectionSearch& search) {
  if (!search) return Found::kDamaged;
  return *search ? Found::kSection : Found::kMissing;
}

// The section of an installer as the engine reads it, and everything in it.
struct Opened {
  // The default is a search that found no section, so an Opened that was never searched reads as
  // missing, not damaged.
  SectionSearch search = std::optional<PackageSection>();
  ReadOutcome read;
};
Opened open_installer(const Bytes& file, bool compressed = true) {
  Opened o;
  // Only the first kPeHeaderReadSize bytes are searched, the same amount the engine reads for the
  // headers.
  o.search = find_package_section(std::span(file).first(std::min(file.size(), kPeHeaderReadSize)));
  if (found(o.search) == Found::kSection) {
    const auto& s = **o.search;
    // The raw data is cut at the end of the file, so a raw size larger than the file never makes
    // the span reach past it.
    o.read = read_section(std::span(file).subspan(s.pointer_to_raw_data, std::min<std::size_t>(s.size_of_raw_data, file.size() - s.pointer_to_raw_data)), compressed);
  }
  return o;
}

class PeFile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fs::create_directories(kDir);
    std::ofstream(kDir / "stub.c") << "int main(void) { return 0; }\n";
    // The same stub as the other suite, compiled once; its result decides whether each test runs.
    available_ = run("i686-w64-mingw32-gcc -s -O1 -o " + (kDir / "stub.exe").string() + " " + (kDir / "stub.c").string()) == 0;
  }
  void SetUp() override {
    if (!available_) GTEST_SKIP() << "i686-w64-mingw32-gcc not available";
    stub_ = read_file(kDir / "stub.exe");
    entries_ = {entry("readme.txt", to_bytes("Read me.\r\n")), entry("app.exe", pattern(20000, 5), 9)};
    // A version text on the second entry, which the hpack listing later shows beside the file's
    // own version.
    entries_[1].first_argument = "1.0.2";
    package_ = tools::build_package(settings_bytes(true, 1), entries_, {});
  }
  static inline bool available_ = false;
  Bytes stub_, package_;
  std::vector<tools::WriterEntry> entries_;
};

TEST_F(PeFile, AttachedPackageReadsBackWithItsEngineCrc) {
  const Bytes installer = tools::attach_package(stub_, package_);
  const Opened o = open_installer(installer);
  ASSERT_EQ(found(o.search), Found::kSection);
  ASSERT_EQ(o.read.damage, damage::kNone);
  ASSERT_EQ(o.read.data.size(), 2u);
  EXPECT_EQ(o.read.data[1], entries_[1].data);

  const auto& s = **o.search;
  const support::PeHeaders pe = tools::read_stub_headers(installer);
  const std::uint32_t file_alignment = get_u32(installer, pe.optional_header() + support::kFileAlignmentField);
  const std::uint32_t section_alignment = get_u32(installer, pe.optional_header() + support::kSectionAlignmentField);
  // Raw offset and raw size are multiples of FileAlignment. The virtual address and SizeOfImage
  // are multiples of SectionAlignment. The image covers the whole package, and the file ends
  // exactly where the section ends.
  EXPECT_EQ(s.pointer_to_raw_data % file_alignment, 0u);
  EXPECT_EQ(s.virtual_address % section_alignment, 0u);
  EXPECT_EQ(s.size_of_raw_data % file_alignment, 0u);
  EXPECT_EQ(get_u32(installer, pe.optional_header() + support::kSizeOfImageField) % section_alignment, 0u);
  EXPECT_GE(get_u32(installer, pe.optional_header() + support::kSizeOfImageField), s.virtual_address + package_.size());
  EXPECT_EQ(installer.size(), std::size_t{s.pointer_to_raw_data} + s.size_of_raw_data);
  // Same inputs, same bytes.
  EXPECT_EQ(tools::attach_package(stub_, package_), installer);

  const HeaderRead header = read_package_header(std::span(installer).subspan(s.pointer_to_raw_data));
  const auto prefix = std::span(installer).first(s.pointer_to_raw_data);
  // The CRC covers the bytes in front of the section and must equal the value stored in the
  // package header.
  EXPECT_EQ(check_engine_crc(prefix, s, *header), damage::kNone);
  // The PE checksum lies in front of the protected range and may change.
  Bytes resummed = installer;
  set_u32(resummed, pe.checksum_field(), 0x12345678);
  EXPECT_EQ(check_engine_crc(std::span(resummed).first(s.pointer_to_raw_data), s, *header), damage::kNone);
  // A changed byte of the engine code is damage code 40.
  Bytes patched = installer;
  patched[0x500] ^= 0xFF;
  // One flipped byte in that range gives kEngineCrc, code 40.
  EXPECT_EQ(check_engine_crc(std::span(patched).first(s.pointer_to_raw_data), s, *header), damage::kEngineCrc);
}

TEST_F(PeFile, ObjcopyAttachedPackageReadsTheSame) {
  write_file(kDir / "package.bin", package_);
  // objcopy adds a .setup section with the same package bytes. The loop below compares settings,
  // data, names and first arguments between the two installers.
  ASSERT_EQ(run("i686-w64-mingw32-objcopy --add-section .setup=" + (kDir / "package.bin").string() +
                " --set-section-flags .setup=contents,alloc,load,readonly,data " + (kDir / "stub.exe").string() + " " +
                (kDir / "objcopy.exe").string()),
            0)
      << output();
  const Opened theirs = open_installer(read_file(kDir / "objcopy.exe"));
  const Opened ours = open_installer(tools::attach_package(stub_, package_));
  ASSERT_EQ(found(theirs.search), Found::kSection);
  ASSERT_EQ(theirs.read.damage, damage::kNone);
  EXPECT_EQ(theirs.read.settings, ours.read.settings);
  EXPECT_EQ(theirs.read.data, ours.read.data);
  ASSERT_EQ(theirs.read.entries.size(), ours.read.entries.size());
  for (std::size_t i = 0; i < ours.read.entries.size(); ++i) {
    EXPECT_EQ(theirs.read.entries[i].name, ours.read.entries[i].name);
    EXPECT_EQ(theirs.read.entries[i].first_argument, ours.read.entries[i].first_argument);
  }
}

TEST_F(PeFile, ObjdumpAcceptsTheInstaller) {
  write_file(kDir / "ours.exe", tools::attach_package(stub_, package_));
  ASSERT_EQ(run("i686-w64-mingw32-objdump -h " + (kDir / "ours.exe").string()), 0) << output();
  char size[16];
  // objdump -h prints sizes as 8 hex digits, so a package of 0x1234 bytes must show up as
  // "00001234".
  std::snprintf(size, sizeof size, "%08zx", package_.size());
  const std::string text = output();
  EXPECT_NE(text.find(".setup"), std::string::npos) << text;
  EXPECT_NE(text.find(size), std::string::npos) << text;
}

TEST_F(PeFile, SectionLookupRules) {
  const Bytes installer = tools::attach_package(stub_, package_);
  const support::PeHeaders pe = tools::read_stub_headers(installer);
  // attach_package adds .setup as the last entry of the section table.
  const std::size_t setup_entry = pe.section_entry(pe.section_count - 1);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
    Found outcome;
    DamageCode damage;
  };
  // Each case changes one copy of the installer. e_lfanew (bytes 60 and 61) of 63 or 4097 is
  // damage. Section counts of 3 and 100 are damage. A zero PointerToRawData is damage. A seventh
  // name character makes the name differ, so the section is missing. A byte after the NUL is
  // ignored, so the section is still found.
  const Case cases[] = {
      {"as attached (.setup is not the first section)", [](Bytes&) {}, Found::kSection, 0},
      {"e_lfanew 63", [](Bytes& f) { f[60] = 63; f[61] = 0; }, Found::kDamaged, damage::kNewHeaderOffset},
      {"e_lfanew 4097", [](Bytes& f) { f[60] = 0x01; f[61] = 0x10; }, Found::kDamaged, damage::kNewHeaderOffset},
      {"3 sections", [&](Bytes& f) { f[pe.new_header_offset + 6] = 3; f[pe.new_header_offset + 7] = 0; },
       Found::kDamaged, damage::kSectionCount},
      {"100 sections", [&](Bytes& f) { f[pe.new_header_offset + 6] = 100; f[pe.new_header_offset + 7] = 0; },
       Found::kDamaged, damage::kSectionCount},
      {"PointerToRawData 0", [&](Bytes& f) { set_u32(f, setup_entry + 20, 0); }, Found::kDamaged,
       damage::kNoPointerToRawData},
      {"name .setupX", [&](Bytes& f) { f[setup_entry + 6] = 'X'; }, Found::kMissing, 0},
      {"name .setup then a NUL and more", [&](Bytes& f) { f[setup_entry + 7] = 'Z'; }, Found::kSection, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = installer;
    c.change(file);
    const SectionSearch s = find_package_section(file);
    EXPECT_EQ(found(s), c.outcome);
    EXPECT_EQ(s.error(), c.damage);
  }
  // A plain stub has no package section, which is reported as missing, not damaged.
  EXPECT_EQ(found(find_package_section(stub_)), Found::kMissing);
  // Cut short before the second section entry, the table no longer fits, and the result is
  // section-count damage.
  EXPECT_EQ(find_package_section(std::span(installer).first(pe.section_entry(1))).error(), damage::kSectionCount);
}

TEST_F(PeFile, AttachRefusesWhatItCannotDoCleanly) {
  const Bytes installer = tools::attach_package(stub_, package_);
  // Attaching is refused when the file already has .setup, when SizeOfHeaders leaves no room for
  // another section entry, when the certificate entry has a size, and when the bytes are not a PE
  // file.
  EXPECT_THROW(tools::attach_package(installer, package_), std::runtime_error);  // already has .setup
  const support::PeHeaders pe = tools::read_stub_headers(stub_);
  Bytes full = stub_;
  set_u32(full, pe.optional_header() + support::kSizeOfHeadersField, static_cast<std::uint32_t>(pe.section_entry(pe.section_count)));
  EXPECT_THROW(tools::attach_package(full, package_), std::runtime_error);  // no room for the entry
  Bytes signed_stub = stub_;
  set_u32(signed_stub, *support::data_directory_field(stub_, pe, support::kCertificateDirectory) + 4, 0x100);
  EXPECT_THROW(tools::attach_package(signed_stub, package_), std::runtime_error);
  EXPECT_THROW(tools::attach_package(Bytes(100, 0), package_), std::runtime_error);
}

// hpack on the command line: build from a settings file and a file list,
// then list, verify and extract; verify reports a damaged installer.
TEST_F(PeFile, HpackCommands) {
  const fs::path hpack = fs::path(HS_BINARY_DIR) / "tools" / "hpack";
  // The test is skipped rather than failed when the tool was not built.
  if (!fs::exists(hpack)) GTEST_SKIP() << "hpack not built";
  const fs::path work = kDir / "hpack";
  fs::remove_all(work);
  fs::create_directories(work / "src");
  write_file(work / "settings.bin", settings_bytes(true, 1));
  write_file(work / "src" / "a.txt", to_bytes("alpha"));
  // A DLL with a version resource of its own, beside the packaged version text.
  hs::test::PeBuilder dll;
  dll.section(".text", pattern(4000, 9));
  // Resource type 16 is the Windows version resource. Its version "4, 5, 7" differs from the 4.5.6
  // given with arg1, so the listing shows both.
  dll.resource(16, 1, 0x409, hs::test::version_info({{u"040904b0", u"4, 5, 7"}}, {{0x409, 1200}}));
  write_file(work / "src" / "b.dll", dll.bytes());
  // After a comment, one tab-separated entry per file, with key=value options for date,
  // destination, kind, first argument and install name.
  std::ofstream(work / "files.lst") << "# sources\nsrc/a.txt\tdate=2023-01-02 03:04:05\tdest=%APPDIR%\\docs\n"
                                    << "src/b.dll\tkind=7\targ1=4.5.6\tname=lib\\b.dll\n";
  const std::string h = hpack.string() + " ";
  // The key is 16 hex digits and the chunk size takes a K suffix.
  ASSERT_EQ(run(h + "build -s " + (work / "settings.bin").string() + " -f " + (work / "files.lst").string() +
                " --stub " + (kDir / "stub.exe").string() + " --key 0011223344556677 --chunk-size 1K -o " +
                (work / "setup.exe").string()),
            0)
      << output();
  ASSERT_EQ(run(h + "verify " + (work / "setup.exe").string()), 0) << output();
  // verify reports the number of entries it found when everything checks out.
  EXPECT_NE(output().find("OK: 2 entries"), std::string::npos) << output();
  ASSERT_EQ(run(h + "list " + (work / "setup.exe").string()), 0) << output();
  EXPECT_NE(output().find("2023-01-02 03:04:05"), std::string::npos) << output();
  // The listing shows the packaged version text next to the file's own version, and kind 7 is
  // written as com.
  EXPECT_NE(output().find("4.5.6          4. 5. 7        lib\\b.dll"), std::string::npos) << output();
  EXPECT_NE(output().find("kind = com, existence = always, attributes = unchanged, version = \"4.5.6\"\n"), std::string::npos)
      << output();
  EXPECT_NE(output().find("a.txt -> %APPDIR%\\docs"), std::string::npos) << output();
  ASSERT_EQ(run(h + "extract -d " + (work / "out").string() + " " + (work / "setup.exe").string()), 0) << output();
  // extract follows the name= option into a subfolder, and the bytes come out unchanged.
  EXPECT_EQ(read_file(work / "out" / "lib" / "b.dll"), dll.bytes());

  Bytes damaged = read_file(work / "setup.exe");
  damaged[damaged.size() - 600] ^= 0x01;  // inside the payload (or its zero padding)
  damaged[0x600] ^= 0x01;                 // engine code: damage code 40
  write_file(work / "damaged.exe", damaged);
  // verify ends with 2 on damage and names code 40.
  EXPECT_EQ(WEXITSTATUS(run(h + "verify " + (work / "damaged.exe").string())), 2);
  EXPECT_NE(output().find("damage code 40"), std::string::npos) << output();
  // The stub without a package gives 1 with --skip-engine-check and -q, and 2 without them, with
  // the reason given in the output.
  EXPECT_EQ(WEXITSTATUS(run(h + "verify --skip-engine-check -q " + (work / "stub.exe").string())), 1);
  EXPECT_EQ(WEXITSTATUS(run(h + "verify " + (kDir / "stub.exe").string())), 2);
  EXPECT_NE(output().find("no .setup section"), std::string::npos) << output();
  // Help for a command exits with 0.
  EXPECT_EQ(WEXITSTATUS(run(h + "build --help")), 0);
}

}  // namespace
}  // namespace hs::package::test
