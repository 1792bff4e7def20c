/*
 * Builds, shows and reads the wizard's pages. Each page function fills a PageRequest with controls
 * made by control(), a look from page_look() and a caption, hands it to run.sys.ui.show_page, and
 * reads the PageResult through find_control, using the value it sent when a control is not
 * reported. The password, folder and start-menu pages loop, showing the page again until the input
 * is accepted or the user cancels. SystemFolderCheckHost passes the run's file, shell and
 * user-interface services to check_install_folder, and abort_run is the common end after a cancel.
 */
#include "wizard/pages.h"

#include "package/product_flags.h"
#include "support/files.h"
#include "support/format.h"
#include "support/text.h"
#include "wizard/disk_space.h"
#include "wizard/message_format.h"
#include "wizard/start_menu_name.h"

namespace hs::wizard {

namespace {

using platform::PageControl;
using platform::PageRequest;
using platform::PageResult;

namespace csidl = platform::csidl;

// Bit `bit` of ProductFlags as a bool; e.g. flags 0x8 with bit 3 give true.
bool flag(const WizardRun& run, int bit) { return (run.package.settings.product_flags >> bit) & 1; }
bool flag2(const WizardRun& run, int bit) { return (run.package.settings.product_flags2 >> bit) & 1; }

// Empty text when the package has no message lookup, so pages still build with blank labels.
std::u16string msg(const WizardRun& run, int n) { return run.package.message ? run.package.message(n) : u""; }

void replace_all(std::u16string& text, std::u16string_view what, std::u16string_view with) {
  // An empty pattern would match at every position, so it changes nothing.
  if (what.empty()) return;
  // The next search starts after the inserted text, so a replacement that contains the pattern is
  // not replaced again; e.g. "<product>-<product>" with "App" gives "App-App".
  for (std::size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

// The page's caption and banner: the page text is the caption, except in
// the banner style whose caption is message 65 (55 when uninstalling) and
// whose banner holds the page title and the page text.
void set_caption(const WizardRun& run, PageRequest& request, int style, const std::u16string& page_text,
                 bool uninstalling = false) {
  request.look = page_look(run, style, page_text);
  request.caption = caption_text(effective_style(style) == 2 ? msg(run, uninstalling ? 55 : 65) : page_text);
}

// `state` carries a check box's state or a list's selected index, as the language list uses it.
PageControl control(int id, std::u16string text, int state = 0, bool enabled = true) {
  PageControl c;
  c.id = id;
  c.text = std::move(text);
  c.state = state;
  c.enabled = enabled;
  return c;
}

// The first control with that id in the result, or nullptr when the backend did not report it;
// result_text and result_state then return their fallback.
const PageControl* find_control(const PageResult& result, int id) {
  for (const PageControl& c : result.controls)
    if (c.id == id) return &c;
  return nullptr;
}

// The text a control had when the page closed; `fallback` when the
// backend did not report it.
std::u16string result_text(const PageResult& result, int id, const std::u16string& fallback) {
  const PageControl* c = find_control(result, id);
  return c ? c->text : fallback;
}

int result_state(const PageResult& result, int id, int fallback) {
  const PageControl* c = find_control(result, id);
  return c ? c->state : fallback;
}

std::u16string trim(std::u16string_view text) {
  // Only spaces, tabs, CR and LF are trimmed; an all-blank text gives an empty string.
  std::size_t b = 0, e = text.size();
  auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (b < e && space(text[b])) ++b;
  while (e > b && space(text[e - 1])) --e;
  return std::u16string(text.substr(b, e - b));
}

// A stored licence or read-me text as the viewer takes it: RTF bytes kept
// byte for byte (one character per byte), plain UTF-16LE texts decoded and
// their macros replaced.
std::u16string document_text(const WizardRun& run, const std::string& bytes, bool& rich) {
  rich = is_rtf(bytes);
  // RTF skips macro replacement; each byte becomes one character so the viewer gets the bytes back
  // unchanged.
  if (rich) {
    std::u16string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) out += static_cast<char16_t>(c);
    return out;
  }
  std::u16string text;
  text.reserve(bytes.size() / 2);
  // Bytes are read in little-endian pairs: 0x41 0x00 gives u'A'. An odd last byte is dropped, so a
  // one-byte text decodes empty and show_document_pages gives it no page.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
  return replace_macros(run, text);
}

PageAnswer answer_of(const PageResult& result) { return is_next(result) ? PageAnswer::kNext : PageAnswer::kCancel; }

}  // namespace

std::u16string caption_text(std::u16string_view text) {
  // Cut at the first CR or LF: "Welcome\r\nto setup" gives "Welcome"; a text without line breaks
  // is kept whole, then trimmed.
  const std::size_t end = text.find_first_of(u"\r\n");
  return trim(text.substr(0, end));
}

// Every other button counts as a cancel through answer_of and the page functions.
bool is_next(const PageResult& result) { return result.button == id::kNext || result.button == 1; }

std::u16string replace_macros(const WizardRun& run, std::u16string_view text) {
  std::u16string out(text);
  // Replaced in this order, so a product name that contains "<description>" or "<os>" is itself
  // expanded.
  replace_all(out, u"<product>", run.package.derived.product_name);
  replace_all(out, u"<description>", run.package.derived.description);
  // The shell is asked for the Windows folder only when "<os>" occurs.
  if (out.find(u"<os>") != std::u16string::npos) replace_all(out, u"<os>", run.sys.shell.windows_folder());
  return out;
}

platform::PageLook page_look(const WizardRun& run, int style, std::u16string banner_text) {
  platform::PageLook look;
  look.style = effective_style(style);
  look.font = run.package.settings.dialog_font;
  // Colours are set only with ProductFlags kColoredPages; otherwise has_colors, background and
  // foreground keep the PageLook defaults.
  if (flag(run, package::pf::kColoredPages)) {
    look.has_colors = true;
    look.background = run.package.settings.dialog_bg;
    look.foreground = run.package.settings.dialog_fg;
  }
  look.banner_text_color = run.package.settings.banner_text_color;
  look.picture_frame = run.package.settings.side_picture_frame;
  // Message 114, when not empty, becomes the banner title as it is; only the page title is
  // macro-expanded.
  const std::u16string title_override = msg(run, 114);
  look.banner_title = title_override.empty() ? replace_macros(run, run.package.settings.page_title) : title_override;
  look.banner_text = std::move(banner_text);
  return look;
}

// --- Language -------------------------------------------------------------------

std::size_t preselected_language(std::span<const std::u16string> names, std::u16string_view native_name) {
  // Cut at the first "(" (the whole name when there is none), then trimmed: "English (United
  // Kingdom)" gives "English".
  std::u16string_view wanted = native_name.substr(0, native_name.find(u'('));
  const std::u16string name = trim(wanted);
  // An empty name skips the exact search; the fallback is "English", then index 0, which is also
  // returned for an empty list.
  if (!name.empty()) {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return i;
  }
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == u"English") return i;
  return 0;
}

namespace {

// The language page's request with its texts in language `language`.
PageRequest language_request(const WizardRun& run, std::size_t language) {
  const package::MessageTable& table = run.package.settings.messages;
  // Texts come from `language`, not the table's chosen language, so the page can be redrawn in the
  // selected language before any choice is stored.
  auto text = [&](int n) { return replace_macros(run, table.text(n, language)); };
  const int style = static_cast<int>(run.package.settings.dialog_styles.language);
  PageRequest request;
  request.template_name = template_name(Page::kLanguage, style);
  const std::u16string page_text = text(94);
  request.look = page_look(run, style, page_text);
  // The same caption rule as set_caption, with the texts of `language`.
  request.caption = caption_text(effective_style(style) == 2 ? text(65) : page_text);
  request.list_items = table.languages;
  // The list's state is the preselected index.
  request.controls.push_back(control(id::kLanguageList, u"", static_cast<int>(language)));
  request.controls.push_back(control(id::kNext, text(48)));
  request.controls.push_back(control(id::kCancel, text(49)));
  request.focus_id = id::kLanguageList;
  return request;
}

}  // namespace

PageAnswer show_language_page(WizardRun& run, std::u16string_view native_name) {
  package::MessageTable& table = run.package.settings.messages;
  // Without languages no page is shown, the answer is next and chosen_language stays as it was.
  if (table.languages.empty()) return PageAnswer::kNext;
  const std::size_t start = preselected_language(table.languages, native_name);
  PageRequest request = language_request(run, start);
  // For a selected index, returns the whole request in that language; an index outside the list
  // gives language 0.
  request.on_select = [&run, &table](int index) {
    const std::size_t language =
        index >= 0 && static_cast<std::size_t>(index) < table.languages.size() ? static_cast<std::size_t>(index) : 0;
    return language_request(run, language);
  };
  const PageResult result = run.sys.ui.show_page(request);
  if (!is_next(result)) return PageAnswer::kCancel;
  // The selection is clamped to the list.
  int index = result_state(result, id::kLanguageList, static_cast<int>(start));
  // With 3 languages, -1 becomes 0 and 7 becomes 2; an unreported list keeps the preselected
  // index.
  if (index < 0) index = 0;
  if (static_cast<std::size_t>(index) >= table.languages.size()) index = static_cast<int>(table.languages.size()) - 1;
  // chosen_language is set only on next; a cancel leaves it unchanged.
  table.chosen_language = static_cast<std::size_t>(index);
  return PageAnswer::kNext;
}

// --- Greeting -------------------------------------------------------------------

std::u16string link_markup(std::u16string_view text, std::u16string_view url) {
  std::u16string out(text);
  // Only the first "<a>" is rewritten and the closing tag stays: "See <a>site</a>" with url u
  // gives "See <a href=\"u\">site</a>".
  const std::size_t at = out.find(u"<a>");
  if (at != std::u16string::npos) out.replace(at, 3, u"<a href=\"" + std::u16string(url) + u"\">");
  return out;
}

PageAnswer show_greeting_page(WizardRun& run, int greeting_style, std::u16string_view link_url) {
  const std::u16string greeting = msg(run, 65);
  // Style 0 shows no page: an OK/Cancel box with the greeting, caption message 20 and buttons
  // labelled with messages 48 and 49; only OK goes on.
  if (effective_style(greeting_style) == 0) {
    platform::MessageBoxRequest box;
    box.text = greeting;
    box.caption = msg(run, 20);
    box.icon = platform::BoxIcon::kInformation;
    box.buttons = platform::BoxButtons::kOkCancel;
    box.yes_text = msg(run, 48);
    box.no_text = msg(run, 49);
    return run.sys.ui.message_box(box) == platform::BoxResult::kOk ? PageAnswer::kNext : PageAnswer::kCancel;
  }
  const bool banner = effective_style(greeting_style) == 2;
  PageRequest request;
  request.template_name = template_name(Page::kGreeting, greeting_style);
  // In the banner style the banner text is message 103 and the caption comes from message 65;
  // otherwise message 65 gives both.
  set_caption(run, request, greeting_style, msg(run, banner ? 103 : 65));
  // The banner layout puts two blank lines before the greeting text.
  request.controls.push_back(control(id::kText, banner ? u"\r\n\r\n" + greeting : greeting));
  // The link control and URL are sent only for a non-empty URL.
  if (!link_url.empty()) {
    request.controls.push_back(control(id::kLink, link_markup(msg(run, 105), link_url)));
    request.link_url = std::u16string(link_url);
  }
  request.controls.push_back(control(id::kNext, msg(run, 48)));
  request.controls.push_back(control(id::kCancel, msg(run, 49)));
  request.focus_id = id::kNext;
  return answer_of(run.sys.ui.show_page(request));
}

// --- Password -------------------------------------------------------------------

PageAnswer show_password_page(WizardRun& run, std::u16string_view password) {
  PageRequest request;
  // One fixed template and the style-1 look with no banner text, whatever the dialog styles say.
  request.template_name = std::string(kPasswordTemplate);
  request.caption = msg(run, 75);
  request.look = page_look(run, 1, u"");
  request.controls.push_back(control(id::kText, msg(run, 76)));
  request.controls.push_back(control(id::kPasswordLabel, msg(run, 27)));
  request.controls.push_back(control(id::kPassword, u""));
  request.controls.push_back(control(id::kNext, u"OK"));
  request.controls.push_back(control(id::kCancel, msg(run, 49)));
  request.focus_id = id::kPassword;
  // The same request is shown each round, so the field starts empty again after a wrong entry.
  while (true) {
    const PageResult result = run.sys.ui.show_page(request);
    if (!is_next(result)) return PageAnswer::kCancel;
    std::u16string entered = result_text(result, id::kPassword, u"");
    // The entry is cut to 64 characters before an exact, case-sensitive comparison.
    if (entered.size() > kMaxPasswordLength) entered.resize(kMaxPasswordLength);
    if (entered == password) return PageAnswer::kNext;
    // A wrong password: a short wait against guessing, then the page again.
    run.sys.clock.sleep(500);
    platform::MessageBoxRequest box;
    box.text = msg(run, 102);
    box.caption = msg(run, 21);
    box.icon = platform::BoxIcon::kError;
    run.sys.ui.message_box(box);
  }
}

// --- Licence and read-me ------------------------------------------------------------

bool is_rtf(std::string_view bytes) {
  // A UTF-8 byte-order mark is skipped; the "{\rtf" match is case-sensitive.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return bytes.starts_with("{\\rtf");
}

PageAnswer show_document_pages(WizardRun& run, bool licence) {
  struct Document {
    std::u16string text;
    bool rich = false;
  };
  std::vector<Document> documents;
  // Texts that decode empty get no page.
  for (const std::string& bytes : licence ? run.package.settings.licence_texts : run.package.settings.readme_texts) {
    Document d;
    d.text = document_text(run, bytes, d.rich);
    if (!d.text.empty()) documents.push_back(std::move(d));
  }
  const std::u16string extra = msg(run, licence ? 63 : 64);
  if (!extra.empty()) {
    // The extra message is tested for RTF in its UTF-8 form; when RTF, its text becomes those
    // UTF-8 bytes, one per character, like stored RTF; plain extra text is used as the message
    // gives it, without replace_macros.
    Document d{extra, is_rtf(support::utf16_to_utf8(extra))};
    if (d.rich) {
      // The viewer takes RTF as bytes, one character per byte.
      const std::string utf8 = support::utf16_to_utf8(extra);
      d.text.clear();
      for (unsigned char c : utf8) d.text += static_cast<char16_t>(c);
    }
    documents.push_back(std::move(d));
  }

  const int style = static_cast<int>(licence ? run.package.settings.dialog_styles.licence
                                             : run.package.settings.dialog_styles.readme);
  // One page per document in order; with no document nothing is shown and the answer is next.
  for (Document& document : documents) {
    PageRequest request;
    request.template_name = template_name(licence ? Page::kLicense : Page::kReadme, style);
    // The licence's page text is message 44, the read-me's 51, which is also its body text; the
    // banner style still takes its caption from message 65.
    set_caption(run, request, style, licence ? msg(run, 44) : msg(run, 51));
    request.controls.push_back(control(id::kText, msg(run, licence ? 47 : 51)));
    request.controls.push_back(control(id::kViewer, document.text));
    request.rich_text = document.rich;
    // On a licence with the scroll-to-accept flag, next starts disabled and the backend is asked
    // to accept only after scrolling.
    const bool scroll_first = licence && flag2(run, package::pf2::kLicenceScrollToAccept);
    request.accept_after_scroll = scroll_first;
    request.controls.push_back(control(id::kNext, msg(run, licence ? 45 : 48), 0, !scroll_first));
    request.controls.push_back(control(id::kCancel, msg(run, licence ? 46 : 49)));
    request.focus_id = id::kViewer;
    // A cancel on any page ends the sequence; later documents are not shown.
    if (!is_next(run.sys.ui.show_page(request))) return PageAnswer::kCancel;
  }
  return PageAnswer::kNext;
}

// --- Folder ---------------------------------------------------------------------

std::vector<PageControl> space_lines(WizardRun& run, const FolderPageOptions& options,
                                     const std::u16string& folder_text) {
  // A folder without a drive letter is not queried: the default cluster size is used and the free
  // line stays empty.
  const char16_t letter = drive_letter(folder_text);
  std::uint32_t cluster = kDefaultClusterSize;
  std::optional<std::uint64_t> free;
  if (letter) {
    auto space = run.sys.files.free_space(std::u16string{letter, u':', u'\\'});
    if (space) {
      // A reported cluster size of 0 keeps the default, so space_needed never gets 0.
      if (space->cluster_size != 0) cluster = space->cluster_size;
      free = space->free_to_caller;
    }
  }
  // The needed size comes from the engine's base share and every file size at this cluster size.
  const std::uint64_t needed = space_needed(options.base_space, options.file_sizes, cluster);
  std::vector<PageControl> lines;
  lines.push_back(control(id::kSpaceNeeded, support::format_text(msg(run, 92), {format_size(needed)})));
  lines.push_back(control(id::kSpaceFree, free ? support::format_text(msg(run, 93), {format_size(*free)}) : u""));
  return lines;
}

std::vector<std::u16string> SystemFolderCheckHost::reserved_folders() {
  std::vector<std::u16string> folders;
  // Folders the shell cannot give are skipped, so the list may be shorter than the five ids.
  for (int id : {csidl::kCommonDesktopDirectory, csidl::kDesktopDirectory, csidl::kCommonStartMenu, csidl::kStartMenu,
                 csidl::kProfiles}) {
    auto folder = run_.sys.shell.special_folder(id);
    if (folder) folders.push_back(*folder);
  }
  return folders;
}

std::vector<std::u16string> SystemFolderCheckHost::program_files_folders() {
  std::vector<std::u16string> folders;
  for (int id : {csidl::kProgramFiles, csidl::kProgramFilesX86}) {
    auto folder = run_.sys.shell.special_folder(id);
    if (folder) folders.push_back(*folder);
  }
  // The 64-bit folder as a 32-bit process sees it.
  auto native = run_.sys.shell.environment_variable(u"ProgramW6432");
  // ProgramW6432 is added only when set and not empty; duplicates of the entries above are not
  // removed.
  if (native && !native->empty()) folders.push_back(*native);
  return folders;
}

platform::DriveType SystemFolderCheckHost::drive_type(const std::u16string& root) {
  return run_.sys.files.drive_type(root);
}

std::optional<bool> SystemFolderCheckHost::volume_read_only(const std::u16string& root) {
  auto flags = run_.sys.files.volume_flags(root);
  // Unknown flags give nullopt rather than a guess.
  if (!flags) return std::nullopt;
  return (*flags & platform::volume::kReadOnlyVolume) != 0;
}

std::optional<std::uint64_t> SystemFolderCheckHost::free_space(const std::u16string& root) {
  auto space = run_.sys.files.free_space(root);
  if (!space) return std::nullopt;
  return space->free_to_caller;
}

bool SystemFolderCheckHost::directory_exists(const std::u16string& path) {
  return support::is_folder(run_.sys.files, path);
}

platform::SysError SystemFolderCheckHost::create_directories(const std::u16string& path) {
  // Every prefix ending before a backslash, after the root, then the path.
  std::size_t start = path.starts_with(u"\\\\") ? path.find(u'\\', path.find(u'\\', 2) + 1) : 3;
  platform::SysError last = platform::err::kSuccess;
  for (std::size_t at = path.find(u'\\', start); ; at = path.find(u'\\', at + 1)) {
    const std::u16string prefix = at == std::u16string::npos ? path : path.substr(0, at);
    // Existing levels are skipped; one that already exists by the time it is created counts as
    // success.
    if (!directory_exists(prefix)) {
      last = run_.sys.files.create_directory(prefix);
      if (last == platform::err::kAlreadyExists) last = platform::err::kSuccess;
      // The first other error stops the walk and is returned; levels already made stay.
      if (last != platform::err::kSuccess) return last;
    }
    if (at == std::u16string::npos) break;
  }
  return last;
}

platform::SysError SystemFolderCheckHost::probe_temporary_file(const std::u16string& folder) {
  // Asks for a temporary file name in the folder and deletes that file; a failure of either step
  // is returned.
  auto name = run_.sys.files.temp_file_name(folder, u"hs");
  if (!name) return name.error();
  return run_.sys.files.delete_file(*name);
}

std::u16string SystemFolderCheckHost::error_text(platform::SysError error) { return run_.sys.info.error_text(error); }

void SystemFolderCheckHost::show_error(const std::u16string& text) {
  platform::MessageBoxRequest box;
  box.text = text;
  // Error boxes use message 21 as caption.
  box.caption = msg(run_, 21);
  box.icon = platform::BoxIcon::kError;
  run_.sys.ui.message_box(box);
}

bool SystemFolderCheckHost::ask_yes_no(const std::u16string& text, const std::u16string& title) {
  platform::MessageBoxRequest box;
  box.text = text;
  box.caption = title;
  box.icon = platform::BoxIcon::kQuestion;
  box.buttons = platform::BoxButtons::kYesNo;
  // Any answer but yes gives false.
  return run_.sys.ui.message_box(box) == platform::BoxResult::kYes;
}

PageAnswer show_folder_page(WizardRun& run, std::u16string& folder, const FolderPageOptions& options,
                            FolderCheckHost& host) {
  const int style = static_cast<int>(run.package.settings.dialog_styles.choose_folder);
  const bool show_space = flag2(run, package::pf2::kShowDiskSpace);
  std::u16string text = folder;
  // Each round shows the last text entered, so a refused folder comes back for correction;
  // `folder` changes only on acceptance.
  while (true) {
    PageRequest request;
    request.template_name = template_name(Page::kChooseDir, style);
    set_caption(run, request, style, msg(run, 24));
    request.controls.push_back(control(id::kText, msg(run, 11)));
    request.controls.push_back(control(id::kEdit, text));
    request.controls.push_back(control(id::kBrowse, msg(run, 52)));
    if (show_space) {
      for (PageControl& line : space_lines(run, options, text)) request.controls.push_back(std::move(line));
      request.on_edit = [&run, &options](int id, const std::u16string& edited) {
        return id == id::kEdit ? space_lines(run, options, edited) : std::vector<PageControl>{};
      };
    }
    request.controls.push_back(control(id::kNext, msg(run, 90)));
    request.controls.push_back(control(id::kCancel, msg(run, 49)));
    request.focus_id = id::kEdit;
    platform::FolderPicker picker;
    picker.edit_id = id::kEdit;
    picker.title = msg(run, 11);
    picker.file_system_only = flag(run, package::pf::kLocalFoldersOnly);
    request.browse = picker;

    const PageResult result = run.sys.ui.show_page(request);
    if (!is_next(result)) return PageAnswer::kCancel;
    // An unreported edit keeps the previous text; the text is then cut to 259 characters.
    text = result_text(result, id::kEdit, text);
    if (text.size() > kMaxFolderLength) text.resize(kMaxFolderLength);

    FolderCheckOptions check;
    check.file_system_only = flag(run, package::pf::kLocalFoldersOnly);
    check.refuse_removable = flag(run, package::pf::kRefuseRemovableDrives);
    check.ascii_only = flag2(run, package::pf2::kAsciiFolderOnly);
    check.confirm_folder = flag(run, package::pf::kConfirmInstallFolder);
    check.new_installation = options.new_installation;
    check.automatic = run.automatic;
    // The cluster size is taken again for the drive of the normalized text, since the entered text
    // may name a different drive than the one shown first.
    const char16_t letter = drive_letter(normalize_folder_text(text));
    std::uint32_t cluster = kDefaultClusterSize;
    if (letter) {
      auto space = run.sys.files.free_space(std::u16string{letter, u':', u'\\'});
      if (space && space->cluster_size != 0) cluster = space->cluster_size;
    }
    check.space_needed = space_needed(options.base_space, options.file_sizes, cluster);
    // check_install_folder can show errors and ask questions through the host; a refusal loops
    // back to the page.
    FolderCheckResult checked = check_install_folder(text, check, host, run.package.message);
    if (checked.accepted) {
      // The folder is stored as the checker returns it, not as typed.
      folder = checked.folder;
      return PageAnswer::kNext;
    }
  }
}

// --- Start menu -----------------------------------------------------------------------

PageAnswer show_start_menu_page(WizardRun& run, std::u16string& name) {
  const int style = static_cast<int>(run.package.settings.dialog_styles.start_menu);
  std::u16string text = name;
  while (true) {
    PageRequest request;
    request.template_name = template_name(Page::kStartMenu, style);
    set_caption(run, request, style, msg(run, 89));
    request.controls.push_back(control(id::kText, msg(run, 88)));
    request.controls.push_back(control(id::kEdit, text));
    request.controls.push_back(control(id::kBrowse, msg(run, 52)));
    // Next is enabled only for a valid name, both when shown and, via on_edit, after each edit of
    // the name field.
    request.controls.push_back(control(id::kNext, msg(run, 90), 0, is_valid_start_menu_name(text)));
    request.controls.push_back(control(id::kCancel, msg(run, 49)));
    request.focus_id = id::kEdit;
    request.on_edit = [&run](int id, const std::u16string& edited) {
      std::vector<PageControl> changes;
      if (id == id::kEdit) changes.push_back(control(id::kNext, msg(run, 90), 0, is_valid_start_menu_name(edited)));
      return changes;
    };
    platform::FolderPicker picker;
    picker.edit_id = id::kEdit;
    picker.title = msg(run, 88);
    // Browsing starts at the all-users Programs folder when shortcut_mode is 1, else at the user's
    // Programs folder.
    picker.root_csidl = run.package.settings.shortcut_mode == 1 ? csidl::kCommonPrograms : csidl::kPrograms;
    request.browse = picker;

    const PageResult result = run.sys.ui.show_page(request);
    if (!is_next(result)) return PageAnswer::kCancel;
    text = result_text(result, id::kEdit, text);
    // Validation below runs on the cut text.
    if (text.size() > kMaxFolderLength) text.resize(kMaxFolderLength);
    // The next button is disabled for a bad name; a backend that let it
    // through gets the page again.
    if (is_valid_start_menu_name(text)) {
      name = text;
      return PageAnswer::kNext;
    }
  }
}

// --- Summary ------------------------------------------------------------------------

SummaryChoice show_summary(WizardRun& run, const SummaryOffer& offer) {
  SummaryChoice choice;
  // Automatic runs and ProductFlags kNoSummary show nothing and return all choices false.
  if (run.automatic || flag(run, package::pf::kNoSummary)) return choice;
  const bool anything = offer.launch_program || offer.open_document || offer.open_second_item || offer.show_log;
  // With nothing to offer, or a restart pending, a plain information box replaces the page; its
  // text is message 43 and caption 42, the reverse of the page.
  if (!anything || offer.restart_pending) {
    platform::MessageBoxRequest box;
    box.text = msg(run, 43);
    box.caption = msg(run, 42);
    box.icon = platform::BoxIcon::kInformation;
    run.sys.ui.message_box(box);
    return choice;
  }
  const int style = static_cast<int>(run.package.settings.dialog_styles.summary);
  PageRequest request;
  request.template_name = template_name(Page::kSummary, style);
  set_caption(run, request, style, msg(run, 43));
  request.controls.push_back(control(id::kText, msg(run, 42)));
  // The page has only the go-on button, labelled message 95; there is no cancel.
  request.controls.push_back(control(id::kNext, msg(run, 95)));
  // Each check box only when it has something to offer; all but the log
  // view start checked.
  struct Box {
    int id;
    int text;
    bool offered;
    int initial;
  } boxes[] = {{id::kLaunchProgram, 84, offer.launch_program, 1},
               {id::kOpenDocument, 83, offer.open_document, 1},
               {id::kOpenSecondItem, 87, offer.open_second_item, 1},
               {id::kShowLog, 85, offer.show_log, 0}};
  for (const Box& b : boxes) {
    // A box not offered is hidden and unchecked.
    PageControl c = control(b.id, msg(run, b.text), b.offered ? b.initial : 0);
    c.visible = b.offered;
    request.controls.push_back(std::move(c));
  }
  request.focus_id = id::kNext;
  // Closing the page any way stores the states.
  const PageResult result = run.sys.ui.show_page(request);
  // A box not offered is never chosen, whatever the backend reports; an unreported box keeps its
  // initial state.
  auto checked = [&](const Box& b) { return b.offered && result_state(result, b.id, b.initial) != 0; };
  choice.launch_program = checked(boxes[0]);
  choice.open_document = checked(boxes[1]);
  choice.open_second_item = checked(boxes[2]);
  choice.show_log = checked(boxes[3]);
  return choice;
}

// --- Abort path ---------------------------------------------------------------------

void abort_run(WizardRun& run, bool after_changes) {
  // Silent runs also skip the box, not only automatic ones.
  if (!run.automatic && !run.silent) {
    platform::MessageBoxRequest box;
    // Message 101 after changes, 98 before, each with the given English text as fallback.
    box.text = run.package.message_or(after_changes ? 101 : 98, u"The installation was cancelled.");
    box.caption = run.package.message_or(111, u"Installation Cancelled");
    box.icon = platform::BoxIcon::kWarning;
    run.sys.ui.message_box(box);
  }
  // Exit code 12 through end_run; abort_run is declared [[noreturn]], so end_run must not return.
  run.run_end.end_run(12);
}

}  // namespace hs::wizard
