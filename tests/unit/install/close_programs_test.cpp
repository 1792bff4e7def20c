/*
 * Tests the window-closing matchers at three levels: pattern_matches on one string, rule_matches
 * joining a class pattern and a title pattern against a TopWindow, and rule_for_window choosing
 * the index of a rule for a close phase. Each test is a table of cases, and each case streams its
 * inputs into the failure message so the failing row can be found. rule_for_window is also checked
 * against the engine's own process id, and windows of that process never get a rule.
 */
#include "install/close_programs.h"

#include <gtest/gtest.h>

#include "support/text.h"

namespace hs::install {
namespace {

using package::AutoCloseRule;
using platform::TopWindow;

// Converts UTF-16 patterns and texts to UTF-8 so that failing cases print as readable text.
std::string u8(std::u16string_view text) { return support::utf16_to_utf8(text); }

// The table fixes these rules. Matching is case-sensitive. A pattern with no leading "*" must
// equal the whole text. A leading "*" turns the rest into a substring search. "*" alone has
// nothing to search for and matches nothing, and a "*" anywhere else is an ordinary character.
TEST(ClosePrograms, Patterns) {
  struct Case {
    const char16_t* pattern;
    const char16_t* text;
    bool matches;
  } cases[] = {
      {u"Notepad", u"Notepad", true},
      {u"Notepad", u"notepad", false},  // case-sensitive
      {u"Notepad", u"Notepad2", false},  // exact without "*"
      {u"*pad", u"Notepad2", true},     // contains
      {u"*Pad", u"Notepad", false},
      {u"*", u"anything", false},       // "*" alone never matches
      {u"*", u"", false},
      {u"**", u"a*b", true},            // the rest is "*", searched as text
      {u"a*", u"a*", true},             // "*" only counts in front
      {u"a*", u"ab", false},
  };
  for (const Case& c : cases) EXPECT_EQ(pattern_matches(c.pattern, c.text), c.matches) << u8(c.pattern) << " / " << u8(c.text);
}

TEST(ClosePrograms, RuleMatching) {
  // The fourth field is compared with the engine's process id (1000 below), so 2000 stands for any
  // foreign process; the second field is optional, and nullopt means the class could not be read.
  const TopWindow notepad{0x10, u"Notepad", u"readme.txt - Notepad", 2000};
  const TopWindow unreadable{0x14, std::nullopt, u"readme.txt - Notepad", 2000};
  const TopWindow untitled{0x18, u"Notepad", u"", 2000};
  struct Case {
    const char* name;
    AutoCloseRule rule;
    const TopWindow& window;
    bool matches;
  } cases[] = {
      {"class only", {u"Notepad", u"", "", 0, 1}, notepad, true},
      {"title only", {u"", u"*readme", "", 0, 1}, notepad, true},
      {"both must match", {u"Notepad", u"*other", "", 0, 1}, notepad, false},
      {"no pattern never matches", {u"", u"", "", 0, 1}, notepad, false},
      {"unreadable class does not fail", {u"Edit", u"*readme", "", 0, 1}, unreadable, true},
      {"unreadable class alone", {u"Edit", u"", "", 0, 1}, unreadable, true},
      {"empty title never matches", {u"Notepad", u"*", "", 0, 1}, untitled, false},
      {"empty title, class only", {u"Notepad", u"", "", 0, 1}, untitled, true},
  };
  for (const Case& c : cases) EXPECT_EQ(rule_matches(c.rule, c.window), c.matches) << c.name;
}

TEST(ClosePrograms, FirstValidRuleNotOnTheEnginesOwnWindows) {
  // For the same Notepad window the phase changes the answer. Install skips index 0 and takes
  // index 2. Uninstall before confirmation takes index 0. After confirmation, indexes 0 and 2 are
  // passed over and index 3 is taken.
  const std::vector<AutoCloseRule> rules = {
      {u"Notepad", u"", "uninstall only", 3, 2},
      {u"*Backdrop", u"", "own windows", 0, 1},
      {u"Notepad", u"", "Notepad", 2, 1},
      {u"Notepad", u"", "later", 0, 5},
  };
  const std::uint32_t own = 1000;
  EXPECT_EQ(rule_for_window(rules, ClosePhase::kInstall, TopWindow{1, u"Notepad", u"x", 2000}, own), 2u);
  EXPECT_EQ(rule_for_window(rules, ClosePhase::kUninstallBeforeConfirm, TopWindow{1, u"Notepad", u"x", 2000}, own), 0u);
  EXPECT_EQ(rule_for_window(rules, ClosePhase::kUninstallAfterConfirm, TopWindow{1, u"Notepad", u"x", 2000}, own), 3u);
  // "*Backdrop" matches the backdrop class by substring, and this window belongs to a foreign
  // process, so index 1 is returned.
  EXPECT_EQ(rule_for_window(rules, ClosePhase::kInstall, TopWindow{2, u"HalvorendBackdrop", u"Setup", 2000}, own), 1u);
  // The same window of the engine's own process: no rule is ever taken.
  EXPECT_EQ(rule_for_window(rules, ClosePhase::kInstall, TopWindow{2, u"HalvorendBackdrop", u"Setup", own}, own),
            std::nullopt);
  // No rule names the Edit class, so the result is nullopt rather than an index.
  EXPECT_EQ(rule_for_window(rules, ClosePhase::kInstall, TopWindow{3, u"Edit", u"x", 2000}, own), std::nullopt);
}

}  // namespace
}  // namespace hs::install
