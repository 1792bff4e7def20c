/*
 * Drives the modeless progress page through the platform user interface. open() builds one request
 * holding the heading, text, bar, status line and cancel button, and while the page is open it
 * leaves a close step in the run for the exit routine. The status setters record the tick count
 * that honour_minimum_time() waits against, then pump(). pump() turns a pressed cancel into a
 * yes/no question and, on yes, the abort path. close() and the destructor undo open().
 */
#include "wizard/progress_page.h"

#include <algorithm>

#include "package/product_flags.h"
#include "wizard/page_style.h"
#include "wizard/pages.h"

namespace hs::wizard {

namespace {

// Gives an empty text when the package has no message source, so a page can still be built.
std::u16string msg(const WizardRun& run, int n) { return run.package.message ? run.package.message(n) : u""; }

}  // namespace

ProgressPage::~ProgressPage() {
  if (open_) close();
}

bool ProgressPage::open(bool uninstalling) {
  if (open_) return true;
  const std::uint64_t flags = run_.package.settings.product_flags;
  // Refuses without the progress-window product flag or in silent mode, and then leaves
  // uninstalling_ as it was.
  if (!((flags >> package::pf::kProgressWindow) & 1) || run_.silent) return false;
  uninstalling_ = uninstalling;
  const int style = static_cast<int>(run_.package.settings.dialog_styles.progress);
  const int look_style = effective_style(style);

  platform::ProgressRequest request;
  platform::PageRequest& page = request.page;
  page.template_name = template_name(Page::kProgress, style);
  const std::u16string page_text = msg(run_, uninstalling ? 55 : 54);
  page.look = page_look(run_, style, page_text);
  page.look.enlarge_heading = look_style == 0 || look_style == 2;
  // Effective style 2 takes its caption from its own message, while the other styles reuse the
  // page text.
  page.caption = caption_text(look_style == 2 ? msg(run_, uninstalling ? 55 : 65) : page_text);
  page.controls.push_back(platform::PageControl{id::kText, msg(run_, uninstalling ? 71 : 39)});
  page.controls.push_back(platform::PageControl{id::kProgressBar, u"", 0});
  page.controls.push_back(platform::PageControl{id::kStatus, u""});
  platform::PageControl cancel{id::kCancel, msg(run_, 49)};
  // Cancel stays disabled during uninstall and under the no-cancel flag; pump() checks the same
  // two conditions again.
  cancel.enabled = !uninstalling && !((flags >> package::pf::kNoCancel) & 1);
  page.controls.push_back(cancel);
  request.placement = static_cast<int>(run_.package.settings.progress_page_value);

  open_ = run_.sys.ui.open_progress(request);
  if (open_) {
    platform::UserInterface& ui = run_.sys.ui;
    // The step holds the interface by reference, and close() clears it again, so it never outlives
    // an open page.
    run_.close_progress = [&ui] { ui.close_progress(); };
  }
  return open_;
}

void ProgressPage::set_status(int message_number) { set_status_text(msg(run_, message_number)); }

void ProgressPage::set_status_text(const std::u16string& text) {
  // Recorded even while closed, so honour_minimum_time() still waits after a status that was set
  // before the page opened.
  status_time_ = run_.sys.clock.tick_count();
  has_status_ = true;
  if (open_) run_.sys.ui.set_progress_text(text);
  pump();
}

void ProgressPage::set_position(int percent) {
  // Out-of-range values are pinned, for example 130 becomes 100 and -5 becomes 0.
  if (open_) run_.sys.ui.set_progress_position(std::clamp(percent, 0, 100));
}

void ProgressPage::honour_minimum_time() {
  if (run_.automatic || !has_status_) return;
  const std::uint32_t minimum = run_.package.settings.min_status_time;
  // Unsigned subtraction stays right when the tick count wraps around.
  while (run_.sys.clock.tick_count() - status_time_ < minimum) {
    // Sleeping in 50 ms slices and pumping between them keeps the window responsive and lets
    // cancel be handled during the wait.
    run_.sys.clock.sleep(50);
    pump();
  }
}

void ProgressPage::pump() {
  platform::UserInterface& ui = run_.sys.ui;
  ui.pump_messages();
  // Messages are pumped whether or not the page is open, but a cancel press is only taken while it
  // is open.
  if (!open_ || !ui.take_progress_cancel()) return;
  // A press taken during uninstall or under the no-cancel flag is dropped without a question.
  if (uninstalling_ || ((run_.package.settings.product_flags >> package::pf::kNoCancel) & 1)) return;
  platform::MessageBoxRequest box;
  box.text = msg(run_, 28);
  box.caption = msg(run_, 20);
  box.icon = platform::BoxIcon::kQuestion;
  box.buttons = platform::BoxButtons::kYesNo;
  box.default_button = 1;
  if (ui.message_box(box) == platform::BoxResult::kYes) abort_run(run_, false);
}

void ProgressPage::close() {
  if (!open_) return;
  run_.sys.ui.close_progress();
  // Clearing the exit routine's step keeps it from closing the page a second time.
  run_.close_progress = nullptr;
  open_ = false;
}

}  // namespace hs::wizard
