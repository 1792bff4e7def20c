/*
 * Loads the run's settings and serves its messages: load_session_settings decodes the stream,
 * reading ANSI texts through the system's code page, derives the product values, then installs
 * session_message as the lookup, which fetches the chosen language's text and replaces its macros.
 */
#include "package/settings_session.h"

namespace hs::package {

LoadResult load_session_settings(PackageState& package, platform::System& sys,
                                 std::u16string_view product_name_override, std::span<const std::uint8_t> stream,
                                 const FieldHook& hook) {
  // 8-bit texts without the leading "|" are in the system's ANSI code page.
  const support::AnsiDecoder ansi = [&sys](std::string_view text) { return sys.info.ansi_to_utf16(text); };
  LoadResult result = load_settings(stream, package.settings, hook, ansi);
  // On a damage code, both the derived values and the message lookup stay as they were.
  if (!result) return result;
  package.derived = derive_settings(package.settings, product_name_override);
  package.message = [&package, &sys](int n) { return session_message(package, sys, n); };
  return result;
}

std::u16string session_message(const PackageState& package, platform::System& sys, int n) {
  std::u16string_view text = package.settings.messages.text(n);
  if (text.empty()) return {};
  std::u16string windows_folder;
  // The shell is asked for the Windows folder only when the text holds "<os>"; otherwise an empty
  // folder is passed.
  if (text.find(u"<os>") != std::u16string_view::npos) {
    windows_folder = sys.shell.windows_folder();
  }
  return replace_message_macros(text, package.derived.product_name, package.derived.description, windows_folder);
}

}  // namespace hs::package
