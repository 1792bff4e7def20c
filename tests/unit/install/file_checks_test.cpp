/*
 * Tests the per-file decisions of an install. FileDate values are compared with a small tolerance
 * and converted to and from FILETIME ticks. Existence rules turn into verdicts. The
 * version-then-date and date-only checks decide whether to write and produce the log text for that
 * choice. The path helpers build install names, absolute paths, portable shared destinations,
 * shared markers and recorded kinds. The date helpers defined first are used to build the expected
 * values of the later checks.
 */
#include "install/file_checks.h"

#include <gtest/gtest.h>

#include "install/file_phase.h"
#include "install/version_compare.h"
#include "support/text.h"

namespace hs::install {
namespace {

// Gives UTF-8 copies of UTF-16 results so that comparisons and failure output use plain strings.
std::string u8(std::u16string_view s) { return support::utf16_to_utf8(s); }

// Fields are in the order year, month, day, hour, minute, second. A month of 0 marks a date that
// is not set.
FileDate date(int y, int mo, int d, int h, int mi, int s) { return FileDate{y, mo, d, h, mi, s}; }

TEST(FileDates, CompareWithTwoSecondsTolerance) {
  const FileDate base = date(2024, 5, 6, 7, 8, 9);
  struct Case {
    FileDate other;
    // The cases pin the tolerance. With base second 9, seconds 8 and 10 compare equal, while 7 and
    // 11 already differ, so one second apart is equal and two seconds apart is not.
    int sign;  // of compare(other, base)
  } cases[] = {
      {date(2024, 5, 6, 7, 8, 9), 0},   {date(2024, 5, 6, 7, 8, 10), 0},  {date(2024, 5, 6, 7, 8, 8), 0},
      {date(2024, 5, 6, 7, 8, 11), 1},  {date(2024, 5, 6, 7, 8, 7), -1},  {date(2024, 5, 7, 0, 0, 0), 1},
      {date(2023, 12, 31, 23, 59, 59), -1}, {date(2024, 6, 1, 0, 0, 0), 1},
      // No month: newer than any date with one.
      {date(0, 0, 0, 0, 0, 0), 1},      {date(1990, 0, 1, 0, 0, 0), 1},
      // Across midnight the days differ, whatever the seconds say.
      {date(2024, 5, 5, 23, 59, 59), -1},
  };
  for (const auto& c : cases) {
    // (r > 0) - (r < 0) reduces any magnitude to -1, 0 or 1. Each case is also run reversed, so
    // the comparison must be antisymmetric: if other is newer than base, base must be older than
    // other.
    const int r = compare_file_dates(c.other, base);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << u8(format_file_date(c.other));
    const int back = compare_file_dates(base, c.other);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign) << u8(format_file_date(c.other)) << " reversed";
  }
  // Two dates without a month compare equal, even when their other fields differ.
  EXPECT_EQ(compare_file_dates(date(0, 0, 0, 0, 0, 0), date(2000, 0, 5, 1, 1, 1)), 0);
}

// FILETIME counts 100-nanosecond ticks from 1601-01-01 UTC, and the conversion involves no local
// time zone.
TEST(FileDates, FileTimesAreUtc) {
  // 2024-05-06 07:08:09 UTC is 133594528890000000 in FILETIME ticks.
  const auto time = file_time_of(date(2024, 5, 6, 7, 8, 9));
  ASSERT_TRUE(time);
  EXPECT_EQ(*time, 133594528890000000ULL);
  EXPECT_EQ(file_date_of(*time), date(2024, 5, 6, 7, 8, 9));
  // 9,999,999 ticks is one tick short of a second, and the fraction is truncated rather than
  // rounded up.
  EXPECT_EQ(file_date_of(*time + 9'999'999), date(2024, 5, 6, 7, 8, 9));  // parts of a second are dropped
  EXPECT_EQ(file_date_of(0), date(1601, 1, 1, 0, 0, 0));
  // Out-of-range fields, or a year before 1601, give an empty optional instead of a tick count.
  EXPECT_FALSE(file_time_of(date(2024, 0, 6, 7, 8, 9)));   // no month
  EXPECT_FALSE(file_time_of(date(2024, 5, 6, -1, 8, 9)));  // no hour
  EXPECT_FALSE(file_time_of(date(1500, 5, 6, 7, 8, 9)));   // before FILETIME
  EXPECT_FALSE(file_time_of(date(2024, 13, 6, 7, 8, 9)));
  EXPECT_EQ(u8(format_file_date(date(2024, 5, 6, 7, 8, 9))), "2024/05/06 07:08:09");
  // from_fields checks its fourth field. The out-of-range value there makes the date invalid,
  // while 0 is a valid hour.
  EXPECT_FALSE(FileDate::from_fields({2024, 5, 6, 0xFFFFFFFF, 0, 0}).valid());
  EXPECT_TRUE(FileDate::from_fields({2024, 5, 6, 0, 0, 0}).valid());
}

TEST(FileChecks, ExistenceRules) {
  const FileDate entry = date(2024, 5, 6, 7, 8, 9);
  const std::optional<FileDate> newer = date(2025, 1, 1, 0, 0, 0);
  const std::optional<FileDate> near = date(2024, 5, 6, 7, 8, 10);
  using V = ExistenceVerdict;
  // The rule is read from the bits above the two lowest. 3 shifted left by two, with other bits
  // set around it, still reads back as 3.
  EXPECT_EQ(existence_rule(3u << 2 | 0x23), 3);
  struct Case {
    int rule;
    bool exists;
    std::optional<FileDate> existing;
    V verdict;
  } cases[] = {
      {0, true, newer, V::kWrite},        {1, false, {}, V::kSkipSilently}, {5, true, newer, V::kSkipSilently},
      {2, false, {}, V::kRefuseMissing},  {2, true, newer, V::kWrite},      {3, true, newer, V::kRefuseExists},
      {3, false, {}, V::kWrite},          {4, true, newer, V::kRefuseNewer}, {4, true, near, V::kWrite},
      {4, true, std::nullopt, V::kWrite}, {4, false, {}, V::kWrite},        {6, true, newer, V::kWrite},
      {7, true, newer, V::kWrite},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(apply_existence_rule(c.rule, c.exists, entry, c.existing), c.verdict) << "rule " << c.rule;
  }
  // Refusal texts end in CR LF so they can be appended to the log as they are.
  EXPECT_EQ(u8(existence_refusal_line(V::kRefuseNewer, u"C:\\P\\a")),
            "C:\\P\\a was not installed because the existing file is newer.\r\n");
}

TEST(FileChecks, VersionThenDate) {
  const FileDate entry = date(2024, 5, 6, 7, 8, 9);
  const std::optional<FileDate> older = date(2023, 1, 2, 3, 4, 5);
  struct Case {
    const char16_t* packaged;
    const char16_t* installed;
    std::optional<FileDate> existing;
    bool write;
    const char* line;
  } cases[] = {
      {u"2.0.0", u"2.0", older, true,
       "T needs replacement because its version (2.0.0) is newer than 2.0 and its date (2024/05/06 07:08:09) is newer "
       "than 2023/01/02 03:04:05\r\n"},
      {u"2.0", u"2.0", older, false, "T was not installed because its version (2.0) is not newer than 2.0\r\n"},
      {u"1.9", u"2.0", older, false, "T was not installed because its version (1.9) is not newer than 2.0\r\n"},
      {u"2.1", u"2.0", date(2024, 5, 6, 7, 8, 10), false,
       "T was not installed because its date (2024/05/06 07:08:09) is not newer than 2024/05/06 07:08:10.\r\n"},
      {u"", u"2.0", older, true,
       "T needs replacement because its date (2024/05/06 07:08:09) is newer than 2023/01/02 03:04:05\r\n"},
      {u"2.1", u"", std::nullopt, true, "T is out of date and will be replaced.\r\n"},
      {u"2.1", u"2.0", std::nullopt, true, "T needs replacement because its version (2.1) is newer than 2.0\r\n"},
  };
  for (const auto& c : cases) {
    const CheckOutcome out = version_then_date_check(u"T", c.packaged, c.installed, entry, c.existing);
    EXPECT_EQ(out.write, c.write) << c.line;
    EXPECT_EQ(u8(out.line), c.line);
  }
  // "2.0.0" ranks above "2.0", so an extra zero part counts as newer; the first case above depends
  // on this.
  EXPECT_GT(compare_versions(u"2.0.0", u"2.0"), 0);
}

TEST(FileChecks, DateCheck) {
  const FileDate entry = date(2024, 5, 6, 7, 8, 9);
  // Seconds 9 against 8 are within tolerance and count as equal, so nothing is written; three
  // seconds apart (against 6) is written.
  EXPECT_FALSE(date_check(u"T", entry, date(2024, 5, 6, 7, 8, 8)).write);  // one second apart: up to date
  EXPECT_EQ(u8(date_check(u"T", entry, entry).line), "T is up to date.\r\n");
  EXPECT_TRUE(date_check(u"T", entry, date(2024, 5, 6, 7, 8, 6)).write);
  EXPECT_EQ(u8(date_check(u"T", entry, std::nullopt).line), "T is out of date and will be replaced.\r\n");
  // An entry without a month compares newer than any dated file, so it always replaces it.
  EXPECT_TRUE(date_check(u"T", date(0, 0, 0, 0, 0, 0), date(2030, 1, 1, 0, 0, 0)).write);  // no date: replaced
}

TEST(FilePaths, NamesDestinationsAndMarkers) {
  // An empty target name, or one ending in a backslash (a folder), keeps the source name. Any
  // other name replaces it.
  EXPECT_EQ(u8(install_name(u"a.dll", u"")), "a.dll");
  EXPECT_EQ(u8(install_name(u"a.dll", u"b.dll")), "b.dll");
  EXPECT_EQ(u8(install_name(u"a.dll", u"sub\\")), "a.dll");

  // A relative path is joined to the base, and "." and ".." are collapsed. ".." never climbs above
  // the drive root. A trailing backslash is dropped, except on a bare root. A drive path ignores
  // the base, a rooted path takes the base's drive, and a UNC path keeps \\srv\share as its root.
  EXPECT_EQ(u8(absolute_path(u"sub", u"C:\\P")), "C:\\P\\sub");
  EXPECT_EQ(u8(absolute_path(u"sub\\..\\x\\.\\y\\", u"C:\\P")), "C:\\P\\x\\y");
  EXPECT_EQ(u8(absolute_path(u"..\\..\\..\\x", u"C:\\P")), "C:\\x");
  EXPECT_EQ(u8(absolute_path(u"D:\\Data\\", u"C:\\P")), "D:\\Data");
  EXPECT_EQ(u8(absolute_path(u"\\Data", u"E:\\P")), "E:\\Data");
  EXPECT_EQ(u8(absolute_path(u"\\\\srv\\share\\a\\..\\b", u"C:\\P")), "\\\\srv\\share\\b");
  EXPECT_EQ(u8(absolute_path(u"C:\\", u"C:\\P")), "C:\\");

  // Only a relative folder is moved under the shared folder. An absolute path, a path starting
  // with a variable, or a file name gives an empty string.
  EXPECT_EQ(u8(portable_shared_destination(u"sub\\", u"Shared")), "Shared\\sub\\");
  EXPECT_EQ(u8(portable_shared_destination(u"C:\\abs\\", u"Shared")), "");
  EXPECT_EQ(u8(portable_shared_destination(u"%InstallDir%\\x\\", u"Shared")), "");
  EXPECT_EQ(u8(portable_shared_destination(u"renamed.dll", u"Shared")), "");

  using M = SharedMarker;
  // Expected outcomes by kind, attribute value and flag. Kind 1 gives kNone, or kBlank with 0x20,
  // and nothing when the flag is set. Kind 7 gives kComServer, but nothing when the flag is set.
  // Kind 8 gives kTypeLibrary, but kBlank with 0x20. Kind 0 gives nothing.
  EXPECT_EQ(shared_marker(1, 0, false), M::kNone);
  EXPECT_EQ(shared_marker(1, 0x20, false), M::kBlank);
  EXPECT_EQ(shared_marker(1, 0, true), std::nullopt);
  EXPECT_EQ(shared_marker(6, 0, true), M::kBlank);
  EXPECT_EQ(shared_marker(7, 0, false), M::kComServer);
  EXPECT_EQ(shared_marker(7, 0, true), std::nullopt);
  EXPECT_EQ(shared_marker(8, 0, true), M::kTypeLibrary);
  EXPECT_EQ(shared_marker(8, 0x20, false), M::kBlank);
  EXPECT_EQ(shared_marker(0, 0, false), std::nullopt);
  // bar_text marks type libraries with a leading bar and a trailing two-byte mark, and COM servers
  // with a trailing caret.
  EXPECT_EQ(SharedFile({u"C:\\a.tlb", M::kTypeLibrary}).bar_text(), "|C:\\a.tlb\xC2\xA9");
  EXPECT_EQ(SharedFile({u"C:\\a.dll", M::kComServer}).bar_text(), "C:\\a.dll^");

  // Kinds 0, 5 and 9 to 12 are recorded on their own. Kinds 1, 4, 6, 7 and 8 are not, but kind 1
  // is once the second argument is true.
  for (std::uint32_t kind : {0u, 5u, 9u, 10u, 11u, 12u}) EXPECT_TRUE(is_recorded_kind(kind, false)) << kind;
  for (std::uint32_t kind : {1u, 4u, 6u, 7u, 8u}) EXPECT_FALSE(is_recorded_kind(kind, false)) << kind;
  EXPECT_TRUE(is_recorded_kind(1, true));
}

}  // namespace
}  // namespace hs::install
