// What the wizard shows throughout the run: the backdrop, the chosen
// language and the heading and title of the pages.
#pragma once

#include <memory>
#include <string>

namespace hs::wizard {

struct BackdropSettings;

struct WizardState {
  // The backdrop window's look, kept for as long as the window shows it;
  // null when the package asks for no backdrop or it could not be created.
  std::shared_ptr<BackdropSettings> backdrop;

  // Index of the chosen language in the package's language list; 0 (the
  // default language) until the language page changes it.
  int language = 0;
  std::u16string language_name;  // name of the chosen language, "" until chosen

  // Heading painted on the backdrop: message 0 of the chosen language.
  std::u16string heading;
  // Heading of every wizard page: the package's page title with its macros
  // expanded, replaced by message 114 when that is not empty.
  std::u16string page_title;
};

}  // namespace hs::wizard
