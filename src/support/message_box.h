// The engine's message box: every question, warning and error goes through
// here, so that the run modes decide once what is shown.
//
// Silent mode: nothing is shown and the answer is OK at once.
// Automatic mode: a question is not asked; it takes its default button.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/ui.h"
#include "support/format.h"

namespace hs::support {

// The run modes a box looks at, and the caption of error boxes.
struct BoxModes {
  bool automatic = false;  // /a or /silent: questions take their default button
  bool silent = false;     // /silent: nothing is shown, every answer is OK
  // ProductFlags bit 43: error boxes are shown in automatic mode too (never
  // in silent mode).
  bool errors_in_automatic = false;
  // Caption of error boxes: message 21 of the package, else "Error".
  std::u16string error_caption = u"Error";
};

// Shows the box (or answers for the user, as the run modes say).
platform::BoxResult message_box(platform::UserInterface& ui, const BoxModes& modes,
                                const platform::MessageBoxRequest& request);

// The result the default button of a box gives.
platform::BoxResult default_result(platform::BoxButtons buttons, int default_button);

// The error box: `text` with the error caption and the error icon. Never
// shown in silent mode; in automatic mode only when the package asks for
// errors to be shown there too (`BoxModes::errors_in_automatic`).
void error_box(platform::UserInterface& ui, const BoxModes& modes, std::u16string_view text);

// The formatted error box: `format` (the package message, or its built-in
// text while the message table has none) filled with `values`
// (support::format_text), shown as the error box.
void formatted_error_box(platform::UserInterface& ui, const BoxModes& modes, std::u16string_view format,
                         std::initializer_list<FormatArg> values);

}  // namespace hs::support
