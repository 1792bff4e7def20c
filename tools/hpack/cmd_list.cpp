// hpack list: the entries of an installer's package.
#include <cstdio>
#include <iostream>

#include "commands.h"
#include "installer_image.h"
#include "project/file_entry_names.h"
#include "support/text.h"
#include "support/version_resource.h"

namespace hs::tools {
namespace {

// Filled by the command-line parser with the installer path and read only by run_list through the
// callback.
struct ListOptions {
  std::string installer;
};

// A stored 8-bit text (bar form or ANSI) as UTF-8.
std::string shown(const std::string& stored) { return support::utf16_to_utf8(support::from_bar_form(stored)); }

// Prints one header line and a column heading, then two lines per entry: the columns, then the
// entry's other fields indented under the number column. A failure to open the image or to walk
// its entries prints a message to standard error and ends the command with kExitDamaged.
void run_list(const ListOptions& o) {
  InstallerImage installer(read_host_file(o.installer));
  if (auto problem = installer.open()) {
    std::cerr << "hpack list: " << problem->text << "\n";
    throw CommandExit{kExitDamaged};
  }
  const auto& h = installer.header();
  std::printf("ProductFlags2 0x%08X, %s, %s chunks, %u entries\n", h.product_flags2,
              h.enciphered() ? "enciphered" : "not enciphered", installer.settings_say_compressed() ? "XZ" : "plain",
              h.entry_count);
  // Beside the packaged version text (what the file phase compares), the
  // version in the file's own resource; below each entry its other fields
  // by the project file's keys.
  std::printf("%5s %4s %10s %12s %-19s %-14s %-14s %s\n", "#", "kind", "flags", "size", "date", "version",
              "file version", "name -> destination");
  auto problem = installer.walk_entries(
      [](std::uint32_t index, const package::PayloadEntry& e) {
        // e.date holds year, month, day, hour, minute and second; {2024, 5, 6, 7, 8, 9} prints as
        // 2024-05-06 07:08:09.
        char date[32];
        std::snprintf(date, sizeof date, "%04u-%02u-%02u %02u:%02u:%02u", e.date[0], e.date[1], e.date[2], e.date[3],
                      e.date[4], e.date[5]);
        // Kinds 6 to 9, the same range as kind_has_version: only there is the first argument a
        // packaged version text, so other kinds leave the column blank.
        const bool versioned = e.kind >= 6 && e.kind <= 9;
        const std::string version = versioned ? shown(e.first_argument) : "";
        std::string target = shown(e.name);
        if (!e.destination.empty()) target += " -> " + support::utf16_to_utf8(e.destination);
        // Read from the entry's own bytes; the project reader treats an empty result as a file
        // without a version resource.
        const std::string file_version = support::utf16_to_utf8(support::pe_file_version(e.data));
        std::printf("%5u %4u 0x%08X %12zu %-19s %-14s %-14s %s\n", index, e.kind, e.flags, e.data.size(), date,
                    version.c_str(), file_version.c_str(), target.c_str());
        std::printf("%5s %s\n", "", describe_file_fields(e).c_str());
      },
      installer.settings_say_compressed());
  if (problem) {
    std::cerr << "hpack list: " << problem->text << "\n";
    throw CommandExit{kExitDamaged};
  }
}

}  // namespace

void add_list_command(CLI::App& app) {
  // Shared with the callback so the options outlive this function; CLI11 fills the installer field
  // while parsing, before the callback runs.
  auto options = std::make_shared<ListOptions>();
  CLI::App* cmd = app.add_subcommand("list", "Lists the entries of an installer: kind, flags, size, date, packaged "
                                             "version text and the file's own version, name and destination, and "
                                             "every other field of each entry");
  cmd->add_option("installer", options->installer, "Installer executable")->required()->check(CLI::ExistingFile);
  cmd->callback([options] { run_list(*options); });
}

}  // namespace hs::tools
