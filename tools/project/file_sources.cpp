/*
 * Turns one [[files]] section of a project into WriterEntry values. read_files resolves the source
 * through find_sources to a sorted list of host files, checks which keys the kind allows and which
 * keys share a field, then builds one base entry from the section's flags, attributes and texts.
 * That base is copied once per matched file, and each copy gets its own stored name, date and
 * bytes. glob_match supplies the rules for wildcard sources, and each problem is reported through
 * the section's fail calls together with the offending node.
 */
#include "project/file_sources.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "project/file_entry_names.h"
#include "project/project_dates.h"
#include "support/text.h"
#include "support/version_resource.h"

namespace hs::tools {

namespace fs = std::filesystem;

bool glob_match(std::string_view pattern, std::string_view path) {
  while (!pattern.empty()) {
    if (pattern.starts_with("**")) {
      pattern.remove_prefix(2);
      if (pattern.starts_with("/")) pattern.remove_prefix(1);
      if (pattern.empty()) return true;
      for (std::size_t i = 0; i <= path.size(); ++i) {
        if ((i == 0 || path[i - 1] == '/') && glob_match(pattern, path.substr(i))) return true;
      }
      return false;
    }
    if (pattern.front() == '*') {
      pattern.remove_prefix(1);
      for (std::size_t i = 0; i <= path.size(); ++i) {
        if (glob_match(pattern, path.substr(i))) return true;
        // The position of a '/' is tried before stopping, so * can end just before it but never
        // consume it: *.txt fails on a/b.txt.
        if (i < path.size() && path[i] == '/') break;
      }
      return false;
    }
    if (path.empty()) return false;
    // A ? takes any one character except '/'; every other pattern character must be equal.
    if (pattern.front() == '?' ? path.front() == '/' : pattern.front() != path.front()) return false;
    pattern.remove_prefix(1);
    path.remove_prefix(1);
  }
  return path.empty();
}

namespace {

std::string to_backslashes(std::string text) {
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

struct Match {
  fs::path path;         // host path
  std::string relative;  // '/'-separated path below the pattern's fixed folder
};

// Returns the matching host files with their paths relative to the fixed folder. A plain file
// gives its file name as the relative path; a folder needs recursive and gives every regular file
// below it.
std::vector<Match> find_sources(ProjectSection& s, const toml::node& where_node, const std::string& shielded_source,
                                bool recursive) {
  const ProjectContext& ctx = s.context();
  const std::string source = unshield(shielded_source);
  std::string pattern = source;
  // Backslashes become slashes, so the pattern and the generic_string relative paths use one
  // separator.
  std::replace(pattern.begin(), pattern.end(), '\\', '/');
  std::vector<Match> found;
  const bool wild = pattern.find_first_of("*?") != std::string::npos;
  if (!wild) {
    const fs::path path = ctx.base / fs::path(pattern);
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) {
      found.push_back({path, path.filename().string()});
    } else if (fs::is_directory(path, ec)) {
      if (!recursive) s.fail(where_node, "source", "\"" + source + "\" is a folder; set recursive = true to take all of its files");
      for (const auto& item : fs::recursive_directory_iterator(path)) {
        if (item.is_regular_file()) found.push_back({item.path(), fs::relative(item.path(), path).generic_string()});
      }
    } else {
      s.fail(where_node, "source", "no file or folder \"" + source + "\"");
    }
  } else {
    // The folders before the first wildcard are fixed; the rest is matched.
    std::size_t fixed_end = pattern.rfind('/', pattern.find_first_of("*?"));
    const std::string fixed = fixed_end == std::string::npos ? "" : pattern.substr(0, fixed_end);
    const std::string rest = fixed_end == std::string::npos ? pattern : pattern.substr(fixed_end + 1);
    const fs::path root = fixed.empty() ? ctx.base : ctx.base / fs::path(fixed);
    std::error_code ec;
    if (fs::is_directory(root, ec)) {
      for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (!item.is_regular_file()) continue;
        const std::string relative = fs::relative(item.path(), root).generic_string();
        // With recursive, the file name alone may also match, so *.dll takes sub/a.dll, which the
        // relative test rejects because * stops at '/'.
        if (glob_match(rest, relative) || (recursive && glob_match(rest, item.path().filename().string()))) {
          found.push_back({item.path(), relative});
        }
      }
    }
    if (found.empty()) s.fail(where_node, "source", "no file matches \"" + source + "\"");
  }
  // Sorting by relative path gives a fixed entry order whatever order the directory walk yields.
  std::sort(found.begin(), found.end(), [](const Match& a, const Match& b) { return a.relative < b.relative; });
  return found;
}

// The attributes to set after writing: -1 or "unchanged" leaves them
// alone; a list of names sets those bits and clears the others of the mask.
std::uint32_t read_attributes(ProjectSection& s) {
  const toml::node* n = s.node("attributes");
  // A missing key leaves the attributes alone; an integer is taken as given, and -1 is cast to
  // 0xFFFFFFFF, the same unchanged value.
  if (!n) return 0xFFFFFFFFu;
  if (n->is_integer()) return static_cast<std::uint32_t>(*s.integer("attributes", -1, 0xFFFFFFFF));
  std::string names;
  for (const auto& [name, bit] : attribute_names()) names += (names.empty() ? "\"" : ", \"") + std::string(name) + "\"";
  if (n->is_string() && n->as_string()->get() == "unchanged") return 0xFFFFFFFFu;
  if (!n->is_array()) s.fail(*n, "attributes", "expected \"unchanged\", a list of " + names + " or an integer");
  std::uint32_t value = 0;
  for (const toml::node& item : *n->as_array()) {
    std::int64_t bit = 0;
    if (item.is_string()) {
      for (const auto& [name, b] : attribute_names()) {
        if (item.as_string()->get() == name) bit = b;
      }
    }
    // bit stays 0 for a non-string item or an unknown name; duplicates do no harm since the bits
    // are ORed, and ["hidden", "archive"] gives 0x22.
    if (bit == 0) s.fail(item, "attributes", "expected one of " + names);
    value |= static_cast<std::uint32_t>(bit);
  }
  return value;
}

}  // namespace

// Appends one WriterEntry per file matched by the section's source; all of them share kind, flags,
// attributes and texts.
void read_files(ProjectSection& s, std::vector<WriterEntry>& out) {
  const toml::node* source_node = s.node("source");
  if (!source_node || !source_node->is_string()) {
    if (source_node) s.fail(*source_node, "source", "expected a file, folder or pattern");
    s.fail_here("a [[files]] entry needs a source");
  }
  const std::string source = source_node->as_string()->get();
  const bool recursive = s.flag("recursive");
  const std::vector<Match> matches = find_sources(s, *source_node, source, recursive);

  WriterEntry base;
  base.kind = static_cast<std::uint32_t>(s.choice("kind", kind_names(), 0, 12).value_or(0));
  if (base.kind == 2 || base.kind == 3) s.fail(*s.node("kind"), "kind", "kinds 2 and 3 do not exist");
  const std::uint32_t kind = base.kind;
  const std::string kind_text = "\"" + std::string(name_of(kind_names(), kind)) + "\"";

  // A key that only means something for some kinds: a mistake elsewhere.
  auto only_for = [&](std::string_view key, bool applies, const char* kinds) {
    if (const toml::node* n = s.node(key); n && !applies) {
      s.fail(*n, key, std::string("applies to kind ") + kinds + ", not to kind " + kind_text);
    }
  };
  // Keys that fill the same field: at most one of them.
  auto one_of = [&](std::initializer_list<std::string_view> keys) {
    std::string_view given;
    for (std::string_view key : keys) {
      const toml::node* n = s.node(key);
      if (!n) continue;
      if (!given.empty()) s.fail(*n, key, "fills the same field as " + std::string(given) + "; give one of them");
      given = key;
    }
  };
  const bool shortcut_kind = kind_has_shortcut(kind);
  for (const char* key : {"desktop_shortcut", "start_menu_shortcut", "shortcut_name", "shortcut_icon", "shortcut_start_in"}) {
    only_for(key, shortcut_kind, "program or startup");
  }
  only_for("shortcut_arguments", shortcut_kind || kind == 12, "program, startup or control_panel");
  only_for("version", kind_has_version(kind), "system, com, type_library or versioned");
  only_for("font_name", kind == 4, "font");
  only_for("control_panel_name", kind == 12, "control_panel");
  for (const char* key : {"msi_ui_level", "msi_value", "remove_msi_at_uninstall"}) only_for(key, kind == 11, "msi");
  // The groups are the four shared fields: first_argument, second_argument, optional_text and
  // kind11_value.
  one_of({"version", "shortcut_name", "font_name", "control_panel_name", "first_argument"});
  one_of({"shortcut_start_in", "second_argument"});
  one_of({"shortcut_icon", "optional_text"});
  one_of({"msi_ui_level", "msi_value"});

  // Entry flags: by their keys, or the raw word instead of all of them.
  std::uint32_t flags = 0;
  if (s.flag("desktop_shortcut")) flags |= entry_flag::kDesktopShortcut;
  if (s.flag("start_menu_shortcut")) flags |= entry_flag::kStartMenuShortcut;
  // The existence rule fills bits 2 to 4: only_if_missing, which is 3, adds 3 << 2 = 0x0C.
  flags |= static_cast<std::uint32_t>(s.choice("existence", existence_names(), 0, 7).value_or(0)) << entry_flag::kExistenceShift;
  if (s.flag("keep_at_uninstall")) flags |= entry_flag::kKeepAtUninstall;
  if (s.flag("to_uninstall_folder")) flags |= entry_flag::kToUninstallFolder;
  if (s.flag("remove_msi_at_uninstall")) flags |= entry_flag::kRemoveMsiAtUninstall;
  // A raw entry_flags word cannot be mixed with any key it would override.
  if (const toml::node* raw = s.node("entry_flags")) {
    for (const char* key : {"desktop_shortcut", "start_menu_shortcut", "existence", "keep_at_uninstall",
                            "to_uninstall_folder", "remove_msi_at_uninstall"}) {
      if (s.node(key)) s.fail(*raw, "entry_flags", std::string("replaces every flag key; leave out ") + key + " or entry_flags");
    }
  }
  base.flags = static_cast<std::uint32_t>(s.integer("entry_flags", 0, 0xFFFFFFFF).value_or(flags));
  base.value = read_attributes(s);
  const auto date = s.date("date");

  // The per-kind texts, by what they mean and by their raw names.
  auto eight_bit = [&](std::initializer_list<std::string_view> keys) {
    std::string out8;
    for (auto key : keys) {
      if (s.node(key)) out8 = support::to_bar_form(s.text(key));
    }
    return out8;
  };
  const toml::node* version_node = s.node("version");
  // "from_file" leaves first_argument empty here; each matched file then gets the text of its own
  // version resource below.
  const bool version_from_file = version_node && version_node->is_string() && version_node->as_string()->get() == "from_file";
  base.first_argument = version_from_file ? std::string()
                                          : eight_bit({"first_argument", "version", "shortcut_name", "font_name", "control_panel_name"});
  base.second_argument = eight_bit({"second_argument", "shortcut_start_in"});
  base.optional_text = s.text("shortcut_icon");
  if (s.node("optional_text")) base.optional_text = s.text("optional_text");
  // The icon text needs a shortcut bit: with flags bits 0 and 1 both clear, either key is refused.
  // The check uses the final flags, so a raw entry_flags word counts.
  if (!base.optional_text.empty() && (base.flags & 3) == 0) {
    const char* key = s.node("optional_text") ? "optional_text" : "shortcut_icon";
    s.fail(*s.node(key), key, "is only stored with desktop_shortcut or start_menu_shortcut");
  }
  base.shortcut_arguments = s.text1252("shortcut_arguments");
  base.destination = s.text("destination");
  // A named msi_ui_level comes first, then the raw msi_value, then 0; only_for rejects both keys
  // on other kinds.
  base.kind11_value = static_cast<std::uint32_t>(s.choice("msi_ui_level", msi_level_names(), 0, 0xFFFFFFFF)
                                                     .value_or(s.integer("msi_value", 0, 0xFFFFFFFF).value_or(0)));
  const std::string target = to_backslashes(s.string("target").value_or(""));
  const auto name = s.string("name");
  if (name && matches.size() != 1) s.fail(*s.node("name"), "name", "a name can only be given for a single file");

  for (const Match& match : matches) {
    WriterEntry e = base;
    // The stored name is the given name or the relative path, placed under target with exactly one
    // backslash between them: target bin or bin/ with sub/a.dll both give bin\sub\a.dll.
    std::string stored = name ? to_backslashes(*name) : to_backslashes(match.relative);
    if (!target.empty()) stored = target + (target.back() == '\\' ? "" : "\\") + stored;
    e.name = support::to_bar_form(wide(stored));
    if (e.name.empty()) s.fail_here("a stored file name cannot be empty");
    // An explicit date applies to every matched file; otherwise each file takes its host file's
    // date through file_date.
    if (date) {
      for (int i = 0; i < 6; ++i) e.date[i] = static_cast<std::uint32_t>((*date)[i]);
    } else {
      e.date = file_date(match.path, s.context().env);
    }
    std::ifstream in(match.path, std::ios::binary);
    if (!in) s.fail(*source_node, "source", "cannot read \"" + match.path.filename().string() + "\"");
    e.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (e.data.size() > 0x40000000) s.fail(*source_node, "source", "a file may hold at most 1 GiB");
    if (version_from_file) {
      const std::u16string version = support::pe_file_version(e.data);
      // An empty version text counts as a file without a version resource.
      if (version.empty()) {
        s.fail(*version_node, "version", "\"" + match.relative + "\" has no version resource to take \"from_file\"");
      }
      e.first_argument = support::to_bar_form(version);
    }
    out.push_back(std::move(e));
  }
}
}  // namespace hs::tools
