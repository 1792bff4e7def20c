/*
 * Carries out the simulated machine's user interface. Message boxes and pages look up the first
 * matching scripted answer through take_answer and report what was shown and chosen through
 * record, which keeps a TranscriptEntry and writes a text block to memory and to the transcript
 * target. The progress page keeps its caption, last status text and bar position, and each change
 * reruns check_progress_answers, which can set a pending cancel that take_progress_cancel hands to
 * the engine once. The backdrop and the windows from set_windows form the list of top-level
 * windows; posting a message or ending a process removes entries from it. start replaces the
 * answers and clears the transcript and the progress and backdrop flags, but leaves the window
 * list alone.
 */
#include "platform/sim/sim_ui.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <utility>

#include "platform/sim/config_text.h"
#include "support/text.h"

namespace hs::platform::sim {

namespace {

// Both strings are upper-cased before the search, so "overwrite" matches "Overwrite existing
// file?"; an empty needle matches any text.
bool contains(const std::u16string& haystack, const std::u16string& needle) {
  return support::to_upper(haystack).find(support::to_upper(needle)) != std::u16string::npos;
}

// The name also becomes the second kind name of a box in message_box, so an answer with "kind =
// error" matches only boxes that carry the error icon.
const char* icon_name(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::kError: return "error";
    case BoxIcon::kWarning: return "warning";
    case BoxIcon::kQuestion: return "question";
    case BoxIcon::kInformation: return "information";
    default: return "none";
  }
}

const char* buttons_name(BoxButtons buttons) {
  switch (buttons) {
    case BoxButtons::kOk: return "ok";
    case BoxButtons::kOkCancel: return "ok cancel";
    case BoxButtons::kYesNo: return "yes no";
    case BoxButtons::kYesNoCancel: return "yes no cancel";
    case BoxButtons::kRetryCancel: return "retry cancel";
    case BoxButtons::kAbortRetryIgnore: return "abort retry ignore";
  }
  // Reached only for a value outside the listed enumerators.
  return "ok";
}

const char* result_name(BoxResult result) {
  switch (result) {
    case BoxResult::kOk: return "ok";
    case BoxResult::kCancel: return "cancel";
    case BoxResult::kAbort: return "abort";
    case BoxResult::kRetry: return "retry";
    case BoxResult::kIgnore: return "ignore";
    case BoxResult::kYes: return "yes";
    case BoxResult::kNo: return "no";
  }
  return "ok";
}

// The inverse of result_name, found by trying each of the seven results; any other name gives
// nullopt.
std::optional<BoxResult> result_from_name(const std::string& name) {
  for (BoxResult r : {BoxResult::kOk, BoxResult::kCancel, BoxResult::kAbort, BoxResult::kRetry, BoxResult::kIgnore,
                      BoxResult::kYes, BoxResult::kNo}) {
    if (name == result_name(r)) return r;
  }
  return std::nullopt;
}

// Page button ids by name.
std::optional<int> page_button(const std::string& name) {
  // "next" and "ok" are both id 1; a name of digits only is taken as the id itself, so "1001"
  // gives 1001.
  if (name == "next" || name == "ok") return 1;
  if (name == "cancel") return 2;
  if (name == "back") return 12324;  // the wizard's back button
  if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    return std::stoi(name);
  }
  return std::nullopt;
}

// A text on a field line; continuation lines of a multi-line text are
// indented under the first.
std::string field(const std::string& name, const std::u16string& value) {
  // A CR directly before an LF is dropped, while a lone CR is kept. After each LF the next line is
  // indented by the width of "name: "; with name "text" the value "a\r\nb" becomes "text: a", then
  // "b" on the next line after six spaces. An empty value gives "text:" with no trailing space.
  std::string text = support::utf16_to_utf8(value);
  if (text.empty()) return name + ":\n";
  std::string out = name + ": ";
  const std::string indent(out.size(), ' ');
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
    if (text[i] == '\n') out += indent;
  }
  return out + "\n";
}

// A COLORREF (0x00BBGGRR) as the HTML-style "#RRGGBB".
std::string color_name(std::uint32_t color) {
  // Each component is masked to one byte, so the output is always 7 characters plus the
  // terminator; 0x00336699 gives "#996633".
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
  return text;
}

std::string number(double value) {
  char text[32];
  // %g drops trailing zeros, so 12.0 prints as "12" and 10.5 as "10.5".
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// A backdrop text and how it is painted.
std::string backdrop_text(const std::string& name, const BackdropText& t) {
  std::string out = field(name, t.text);
  // The detail line is indented by the name's length plus 2 so that it lines up under the value
  // written by field.
  out += std::string(name.size() + 2, ' ') + "(position " + std::to_string(t.position) + ", " + number(t.points) +
         " points, " + color_name(t.color);
  // A zero shadow is left out of the line.
  if (t.shadow) out += ", shadow " + std::to_string(t.shadow);
  out += ", fonts " + support::utf16_to_utf8(t.fonts) + ")\n";
  return out;
}

// The lines of a page's controls: "control ID [state] (disabled): text".
std::string control_lines(const std::vector<PageControl>& controls) {
  std::string out;
  for (const auto& control : controls) {
    std::string name = "control " + std::to_string(control.id);
    // A zero state is left out, so only controls with a nonzero state show "[N]".
    if (control.state) name += " [" + std::to_string(control.state) + "]";
    if (!control.enabled) name += " (disabled)";
    if (!control.visible) name += " (hidden)";
    out += field(name, control.text);
  }
  return out;
}

}  // namespace

// Works line by line and numbers each line for its error text. Whole-line comments start with "#"
// or ";"; keys are lowercased, while caption and text keep their case because the matching ignores
// it later. New answers are added to the end of `answers`. The final checks run over every entry,
// so entries that were in the vector before the call are checked too. Each error path sets `error`
// and returns false through a comma expression.
bool read_answers(std::string_view text, std::vector<ScriptedAnswer>& answers, std::string& error) {
  std::istringstream in{std::string(text)};
  std::string line;
  int number = 0;
  ScriptedAnswer* current = nullptr;
  while (std::getline(in, line)) {
    ++number;
    const std::string where = "answers line " + std::to_string(number) + ": ";
    std::string t = trim(line);
    if (t.empty() || t[0] == '#' || t[0] == ';') continue;
    // The "[answer]" header is recognised in any case and starts a new block; the lines after it
    // fill that block.
    if (lower(t) == "[answer]") {
      answers.emplace_back();
      current = &answers.back();
      continue;
    }
    // Only the first "=" splits the line, so a value may itself contain "=".
    const std::size_t eq = t.find('=');
    // A line with no "=" is rejected even before the first block.
    if (eq == std::string::npos) return error = where + "'key = value' expected", false;
    if (!current) return error = where + "[answer] expected first", false;
    const std::string key = lower(trim(std::string_view(t).substr(0, eq)));
    const std::string value = trim(std::string_view(t).substr(eq + 1));
    if (key == "kind") {
      current->kind = lower(value);
    } else if (key == "caption") {
      current->caption = support::utf8_to_utf16(value);
    } else if (key == "text") {
      current->text = support::utf8_to_utf16(value);
    } else if (key == "button") {
      current->button = lower(value);
      // Any box result or page button name is accepted here, whatever kind the answer has: "yes",
      // "next", "back" or a digit string.
      if (!result_from_name(current->button) && !page_button(current->button)) {
        return error = where + "unknown button: " + value, false;
      }
    } else if (key == "position") {
      try {
        std::size_t used = 0;
        current->position = std::stoi(value, &used);
        // A value with trailing characters is rejected: for "40%" stoi reads 2 characters, fewer
        // than the 3 in the value.
        if (used != value.size()) throw std::invalid_argument(value);
      } catch (const std::exception&) {
        return error = where + "bad position: " + value, false;
      }
    } else if (key == "repeat") {
      // "yes" and "true" are accepted in any case, along with "1"; any other value turns repeat
      // off.
      current->repeat = lower(value) == "yes" || value == "1" || lower(value) == "true";
    } else if (key.starts_with("set ") || key.starts_with("check ")) {
      // The id follows the prefix in the lowercased key: "check 1002 = 1" gives id 1002 and state
      // 1, and "set 1001 = D:\Target" keeps the value as the new text.
      const bool is_set = key.starts_with("set ");
      const std::string id_text = trim(std::string_view(key).substr(is_set ? 4 : 6));
      ControlChange change;
      change.sets_text = is_set;
      try {
        change.id = std::stoi(id_text);
        if (!is_set) change.state = std::stoi(value);
      } catch (const std::exception&) {
        return error = where + "bad control line", false;
      }
      if (is_set) change.text = support::utf8_to_utf16(value);
      current->controls.push_back(change);
    } else {
      return error = where + "unknown key: " + key, false;
    }
  }
  for (const ScriptedAnswer& answer : answers) {
    // These checks need the whole script, because kind and button or position may appear in any
    // order within a block.
    if (answer.is_progress() && !answer.button.empty() && answer.button != "cancel") {
      return error = "answers: the progress page has only its cancel button, not " + answer.button, false;
    }
    if (answer.position && !answer.is_progress()) {
      return error = "answers: position belongs to an answer of kind progress", false;
    }
  }
  return true;
}

// read_answers has already lowercased kind, so a script's "ProgressDlg2" is "progressdlg2" here.
bool ScriptedAnswer::is_progress() const { return kind == "progress" || kind.starts_with("progressdlg"); }

// The transcript file is not truncated; later blocks are appended after anything already in it.
void SimUi::start(std::vector<ScriptedAnswer> answers, std::string transcript_path) {
  answers_ = std::move(answers);
  transcript_path_ = std::move(transcript_path);
  entries_.clear();
  text_.clear();
  progress_open_ = cancel_pressed_ = backdrop_open_ = false;
}

ScriptedAnswer* SimUi::take_answer(const std::string& kind_names, const std::u16string& caption,
                                   const std::u16string& text) {
  // Answers are tried in script order and the first match wins; progress answers are left for
  // check_progress_answers.
  for (auto& answer : answers_) {
    if (answer.used || answer.is_progress()) continue;
    // kind_names is a space-separated list such as "box question". Padding both sides with spaces
    // makes only whole names match, so kind "box" or "question" matches but "ques" does not.
    if (!answer.kind.empty() && (" " + kind_names + " ").find(" " + answer.kind + " ") == std::string::npos) continue;
    if (!answer.caption.empty() && !contains(caption, answer.caption)) continue;
    if (!answer.text.empty() && !contains(text, answer.text)) continue;
    // A repeat answer is never marked used, so it can match again and again.
    if (!answer.repeat) answer.used = true;
    return &answer;
  }
  return nullptr;
}

// Every block is kept in text_. A file is opened in append mode for each block, so its contents
// grow as the run goes on.
void SimUi::write(const std::string& block) {
  text_ += block;
  if (transcript_path_.empty()) return;
  if (transcript_path_ == "-") {
    std::cout << block << std::flush;
    return;
  }
  std::ofstream out(transcript_path_, std::ios::app | std::ios::binary);
  out << block;
}

BoxResult SimUi::message_box(const MessageBoxRequest& request) {
  const auto allowed = box_results(request.buttons);
  // A negative or out-of-range default button index falls back to the first allowed result.
  std::size_t default_index = request.default_button >= 0 ? static_cast<std::size_t>(request.default_button) : 0;
  if (default_index >= allowed.size()) default_index = 0;
  BoxResult result = allowed[default_index];
  ScriptedAnswer* answer =
      take_answer(std::string("box ") + icon_name(request.icon), request.caption, request.text);
  bool by_default = true;
  if (answer && !answer->button.empty()) {
    auto wanted = result_from_name(answer->button);
    // A scripted button the box does not offer is ignored: "ok" on a yes/no box leaves the
    // default, and by_default stays true. The answer is still used up.
    if (wanted && std::find(allowed.begin(), allowed.end(), *wanted) != allowed.end()) {
      result = *wanted;
      by_default = false;
    }
  }

  TranscriptEntry entry{"message box", request.caption, request.text, result_name(result), by_default};
  std::string block = "== message box\n";
  block += field("caption", request.caption);
  block += std::string("icon: ") + icon_name(request.icon) + "\n";
  block += std::string("buttons: ") + buttons_name(request.buttons) + "\n";
  if (!request.yes_text.empty()) block += field("yes button", request.yes_text);
  if (!request.no_text.empty()) block += field("no button", request.no_text);
  block += field("text", request.text);
  block += std::string("answer: ") + entry.answer + (by_default ? " (default)" : "") + "\n\n";
  record(std::move(entry), block);
  return result;
}

PageResult SimUi::show_page(const PageRequest& request) {
  std::u16string texts;
  // The control texts are joined one per line, so an answer's text can match any one of them.
  for (const auto& control : request.controls) texts += control.text + u"\n";
  // The template name is lowercased to match the lowercased kind, so "kind = LicenseDlg2" picks
  // this page.
  ScriptedAnswer* answer = take_answer("page " + lower(request.template_name), request.caption, texts);

  PageResult result;
  // With no answer the page comes back with Next (button 1) and its controls as they were sent.
  result.button = 1;
  result.controls = request.controls;
  bool by_default = true;
  if (answer) {
    // An empty button or a box-only name such as "yes" gives no page button, which leaves button
    // 1.
    if (auto button = page_button(answer->button)) result.button = *button, by_default = false;
    for (const auto& change : answer->controls) {
      auto it = std::find_if(result.controls.begin(), result.controls.end(),
                             [&](const PageControl& c) { return c.id == change.id; });
      // A change naming an id that is not among the controls adds a new control with that id and
      // default fields.
      if (it == result.controls.end()) {
        PageControl added;
        added.id = change.id;
        result.controls.push_back(added);
        it = std::prev(result.controls.end());
      }
      if (change.sets_text) {
        it->text = change.text;
      } else {
        it->state = change.state;
      }
      // Any control change counts as a scripted answer, even when the button is the default.
      by_default = false;
    }
  }

  std::string block = "== page " + request.template_name + "\n";
  block += field("caption", request.caption);
  // The controls are listed as the engine sent them; the changes follow as set/check lines.
  block += control_lines(request.controls);
  for (const auto& item : request.list_items) block += field("item", item);
  if (answer) {
    for (const auto& change : answer->controls) {
      block += change.sets_text ? field("set " + std::to_string(change.id), change.text)
                              : "check " + std::to_string(change.id) + ": " + std::to_string(change.state) + "\n";
    }
  }
  const std::string answer_text = "button " + std::to_string(result.button);
  block += "answer: " + answer_text + (by_default ? " (default)" : "") + "\n\n";
  record(TranscriptEntry{"page " + request.template_name, request.caption, texts, answer_text, by_default}, block);
  return result;
}

// Both the structured entry and its text block are always kept together, in call order.
void SimUi::record(TranscriptEntry entry, const std::string& block) {
  entries_.push_back(std::move(entry));
  write(block);
}

// --- The progress page -------------------------------------------------------

bool SimUi::open_progress(const ProgressRequest& request) {
  // A second open while the page is up changes nothing and records nothing.
  if (progress_open_) return true;
  progress_open_ = true;
  progress_kind_ = lower(request.page.template_name);
  progress_caption_ = request.page.caption;
  progress_text_.clear();
  progress_position_ = 0;
  cancel_pressed_ = false;
  std::u16string texts;
  for (const auto& control : request.page.controls) texts += control.text + u"\n";
  std::string block = "== progress page " + request.page.template_name + "\n";
  block += field("caption", request.page.caption);
  block += control_lines(request.page.controls);
  block += "placement: " + std::to_string(request.placement) + "\n\n";
  record(TranscriptEntry{"progress page " + request.page.template_name, request.page.caption, texts, "", false}, block);
  // Answers are checked at once, so a progress answer with no conditions presses cancel as soon as
  // the page opens.
  check_progress_answers();
  return true;
}

void SimUi::set_progress_text(const std::u16string& text) {
  // Ignored while no progress page is open. Using field with this name puts the status on the "==
  // progress status: TEXT" line itself.
  if (!progress_open_) return;
  progress_text_ = text;
  std::string line = field("== progress status", text);
  record(TranscriptEntry{"progress status", u"", text, "", false}, line);
  check_progress_answers();
}

void SimUi::set_progress_position(int percent) {
  if (!progress_open_) return;
  progress_position_ = percent;
  const std::string value = std::to_string(percent);
  record(TranscriptEntry{"progress position", u"", support::utf8_to_utf16(value), "", false},
         "== progress position: " + value + "\n");
  check_progress_answers();
}

void SimUi::check_progress_answers() {
  // Nothing more is pressed while an earlier press has not yet been taken by the engine.
  if (cancel_pressed_) return;
  for (auto& answer : answers_) {
    if (answer.used || !answer.is_progress()) continue;
    // A "progress" answer fits any progress page; any other kind must equal the open page's
    // lowercased template name.
    if (answer.kind != "progress" && answer.kind != progress_kind_) continue;
    if (!answer.caption.empty() && !contains(progress_caption_, answer.caption)) continue;
    if (!answer.text.empty() && !contains(progress_text_, answer.text)) continue;
    // The bar must have reached the position: with position 40, a bar at 35 is skipped and one at
    // 40 or 45 presses.
    if (answer.position && progress_position_ < *answer.position) continue;
    if (!answer.repeat) answer.used = true;
    std::string why;
    if (!answer.text.empty()) why = "status contains \"" + support::utf16_to_utf8(answer.text) + "\"";
    // The actual bar position is reported, not the threshold: text "Copying" and position 40, met
    // at 45, give `status contains "Copying", position 45`.
    if (answer.position) why += (why.empty() ? "" : ", ") + ("position " + std::to_string(progress_position_));
    if (why.empty()) why = "page open";
    cancel_pressed_ = true;
    record(TranscriptEntry{"progress cancel", u"", u"", why, false}, "== progress cancel pressed: " + why + "\n");
    // At most one answer presses per check.
    return;
  }
}

// The pending press is returned and cleared in one step, so the engine sees each press once.
bool SimUi::take_progress_cancel() { return std::exchange(cancel_pressed_, false); }

void SimUi::close_progress() {
  if (!progress_open_) return;
  progress_open_ = false;
  // A press the engine did not take is dropped and does not carry over to the next progress page.
  cancel_pressed_ = false;
  record(TranscriptEntry{"progress closed", u"", u"", "", false}, "== progress page closed\n");
}

// --- The backdrop and the sound ------------------------------------------------

bool SimUi::create_backdrop(const Backdrop& backdrop) {
  // Only one backdrop exists at a time; a second create returns true without recording anything.
  if (backdrop_open_) return true;
  backdrop_open_ = true;
  // The stored copy supplies the caption shown in top_level_windows and the backdrop accessor.
  backdrop_ = backdrop;
  std::string block = "== backdrop\n";
  block += field("caption", backdrop.caption);
  block += backdrop_text("title", backdrop.title);
  block += backdrop_text("copyright", backdrop.copyright);
  block += "background: " +
           (backdrop.solid ? "solid " + color_name(backdrop.top_color)
                           : "gradient " + color_name(backdrop.top_color) + " to " + color_name(backdrop.bottom_color)) +
           "\n";
  if (backdrop.bitmap.empty()) {
    block += "bitmap: none\n";
  } else {
    block += "bitmap: DIB of " + std::to_string(backdrop.bitmap.size()) + " bytes, box " +
             std::to_string(backdrop.bitmap_size) + " %, stretch mode " + std::to_string(backdrop.stretch_mode) +
             ", transparent index " + std::to_string(backdrop.transparent_index) + "\n";
  }
  block += std::string("window: ") + (backdrop.maximize ? "maximized" : "work area") +
           (backdrop.start_minimized ? ", minimized" : "") + "\n\n";
  record(TranscriptEntry{"backdrop", backdrop.caption, backdrop.title.text, "", false}, block);
  return true;
}

void SimUi::repaint_backdrop(const Backdrop& backdrop) {
  if (!backdrop_open_) return;
  backdrop_ = backdrop;
  std::string block = "== backdrop repainted\n";
  block += backdrop_text("title", backdrop.title);
  block += backdrop_text("copyright", backdrop.copyright);
  record(TranscriptEntry{"backdrop repainted", backdrop.caption, backdrop.title.text, "", false}, block + "\n");
}

void SimUi::destroy_backdrop() {
  if (!backdrop_open_) return;
  backdrop_open_ = false;
  record(TranscriptEntry{"backdrop destroyed", u"", u"", "", false}, "== backdrop destroyed\n");
}

void SimUi::play_sound(const Bytes& wav) {
  // Only the first 12 bytes are checked: "RIFF" at offsets 0 to 3 and "WAVE" at 8 to 11. Nothing
  // is played; the size and this check go to the transcript.
  const bool riff = wav.size() >= 12 && std::equal(wav.begin(), wav.begin() + 4, "RIFF") &&
                    std::equal(wav.begin() + 8, wav.begin() + 12, "WAVE");
  const std::string size = std::to_string(wav.size());
  record(TranscriptEntry{"sound", u"", support::utf8_to_utf16(size), "", false},
         "== sound: " + size + " bytes" + (riff ? ", RIFF WAVE" : ", not a RIFF WAVE image") + "\n");
}

// --- Other programs' windows ---------------------------------------------------

namespace {
// This handle lies below the range set_windows hands out, which starts at 0x10004, so it never
// clashes with a configured window.
constexpr std::uint64_t kBackdropHandle = 0x100;
constexpr char16_t kBackdropClass[] = u"HalvorendBackdrop";
constexpr std::uint32_t kEngineProcess = 1000;  // SimProcesses' kEngineProcessId
}  // namespace

void SimUi::set_windows(const std::vector<WindowConfig>& windows) {
  windows_.clear();
  std::uint64_t handle = 0x10000;
  // The handle is raised by 4 before each use, so windows get 0x10004, 0x10008, ... in
  // configuration order. Any earlier list is replaced.
  for (const WindowConfig& w : windows) windows_.push_back(SimWindow{handle += 4, w});
}

std::vector<TopWindow> SimUi::top_level_windows() {
  std::vector<TopWindow> list;
  // The backdrop comes first, and only while it is open.
  if (backdrop_open_) list.push_back(TopWindow{kBackdropHandle, std::u16string(kBackdropClass), backdrop_.caption, kEngineProcess});
  for (const SimWindow& w : windows_) {
    TopWindow top{w.handle, std::nullopt, w.config.title, w.config.process_id};
    // class_name stays nullopt unless the class is configured as readable, and it is cut to 255
    // characters.
    if (w.config.class_readable) top.class_name = w.config.class_name.substr(0, 255);
    list.push_back(std::move(top));
  }
  return list;
}

bool SimUi::window_exists(std::uint64_t handle) {
  // The backdrop handle is valid only while the backdrop is open. Other windows last until
  // post_window_message or end_process removes them.
  if (handle == kBackdropHandle) return backdrop_open_;
  for (const SimWindow& w : windows_) {
    if (w.handle == handle) return true;
  }
  return false;
}

std::string SimUi::window_name(std::uint64_t handle) const {
  // This text is only for the transcript. An unknown handle gives "no window" and an unreadable
  // class shows as "?".
  if (handle == kBackdropHandle) return "the backdrop";
  for (const SimWindow& w : windows_) {
    if (w.handle == handle) {
      return "process " + std::to_string(w.config.process_id) + ", class " +
             (w.config.class_readable ? support::utf16_to_utf8(w.config.class_name) : std::string("?")) + ", title \"" +
             support::utf16_to_utf8(w.config.title) + "\"";
    }
  }
  return "no window";
}

void SimUi::bring_window_up(std::uint64_t handle) {
  // Only recorded; the window list and its order stay as they are.
  const std::string name = window_name(handle);
  record(TranscriptEntry{"window brought up", u"", support::utf8_to_utf16(name), "", false},
         "== window brought up: " + name + "\n");
}

void SimUi::post_window_message(std::uint64_t handle, WindowMessage message) {
  const std::string name = window_name(handle);
  // Any message other than kClose is reported as WM_QUIT.
  const std::string what = message == WindowMessage::kClose ? "WM_CLOSE" : "WM_QUIT";
  record(TranscriptEntry{"window posted " + what, u"", support::utf8_to_utf16(name), "", false},
         "== window posted " + what + ": " + name + "\n");
  // Removal comes after the record, so the name is still found. The backdrop handle is not in
  // windows_, so posting to it leaves backdrop_open_ unchanged.
  std::erase_if(windows_, [&](const SimWindow& w) { return w.handle == handle; });
}

bool SimUi::end_process(std::uint32_t process_id) {
  const std::size_t before = windows_.size();
  // Only configured windows are removed; the backdrop stays up even for the engine's process id.
  std::erase_if(windows_, [&](const SimWindow& w) { return w.config.process_id == process_id; });
  // Nothing is recorded for a process that had no windows.
  if (windows_.size() == before) return false;
  record(TranscriptEntry{"process terminated", u"", support::utf8_to_utf16(std::to_string(process_id)), "", false},
         "== process terminated: " + std::to_string(process_id) + "\n");
  return true;
}

}  // namespace hs::platform::sim
