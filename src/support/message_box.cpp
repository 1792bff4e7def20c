/*
 * Routes every box through the run modes. Silent mode answers OK without showing anything.
 * Automatic mode answers a question with its default button, but still shows boxes with only an OK
 * button. Error boxes build an OK-only request and go through the same path.
 */
#include "support/message_box.h"

namespace hs::support {

using platform::BoxButtons;
using platform::BoxResult;

BoxResult default_result(BoxButtons buttons, int default_button) {
  const auto list = platform::box_results(buttons);
  // An out-of-range default button falls back to the first result, so box_results must never
  // return an empty list.
  if (default_button < 0 || static_cast<std::size_t>(default_button) >= list.size()) return list.front();
  return list[static_cast<std::size_t>(default_button)];
}

BoxResult message_box(platform::UserInterface& ui, const BoxModes& modes, const platform::MessageBoxRequest& request) {
  if (modes.silent) return BoxResult::kOk;
  // A box with only OK still reaches the UI in automatic mode, which is how error boxes allowed by
  // errors_in_automatic get shown.
  if (modes.automatic && request.buttons != BoxButtons::kOk) {
    return default_result(request.buttons, request.default_button);
  }
  return ui.message_box(request);
}

void error_box(platform::UserInterface& ui, const BoxModes& modes, std::u16string_view text) {
  if (modes.silent) return;
  // In automatic mode, error boxes are shown only when errors_in_automatic is set.
  if (modes.automatic && !modes.errors_in_automatic) return;
  platform::MessageBoxRequest request;
  request.text = std::u16string(text);
  request.caption = modes.error_caption;
  request.icon = platform::BoxIcon::kError;
  request.buttons = BoxButtons::kOk;
  message_box(ui, modes, request);
}

void formatted_error_box(platform::UserInterface& ui, const BoxModes& modes, std::u16string_view format,
                         std::initializer_list<FormatArg> values) {
  error_box(ui, modes, format_text(format, values));
}

}  // namespace hs::support
