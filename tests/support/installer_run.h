// Real installers on the simulated machine: built with the package writer
// from settings, put on the machine as C:\setup.exe and run from the
// process entry to their exit code.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/driver.h"
#include "engine/session.h"
#include "package/default_messages.h"
#include "package/settings.h"
#include "packwriter/package_writer.h"
#include "packwriter/pe_image.h"
#include "platform/sim/sim_machine.h"
#include "support/pe_builder.h"
#include "support/text.h"

namespace hs::engine::testing {

namespace fs = std::filesystem;
using platform::RegKeyPath;
using platform::RegRoot;
using platform::RegView;
using platform::sim::MachineConfig;
using platform::sim::ProcessExit;
using platform::sim::RunOptions;
using platform::sim::SimMachine;

// Settings of "Sample Product" 2.0 with the default English messages.
inline package::Settings english_settings() {
  package::Settings s;
  s.product_name = u"Sample Product";
  s.product_version = u"2.0";
  for (std::string_view text : package::default_english_messages()) {
    s.messages.texts.push_back(support::utf8_to_utf16(text));
  }
  s.messages.languages = {u"English"};
  s.messages.message_count = s.messages.texts.size();
  return s;
}

// A PE32 engine stand-in with three sections, for the writer to extend:
// headers in the first 0x200 bytes, section i filled with the byte i + 1.
inline std::vector<std::uint8_t> engine_stub() {
  test::PeBuilder stub;
  stub.section(".text", 0x100, 1).section(".rdata", 0x100, 2).section(".data", 0x100, 3);
  return stub.bytes();
}

inline std::vector<std::uint8_t> build_installer(const package::Settings& settings,
                                                 const std::vector<tools::WriterEntry>& entries = {}) {
  const std::string stream = package::write_settings(settings);
  const std::vector<std::uint8_t> bytes(stream.begin(), stream.end());
  tools::PackageOptions options;
  options.product_flags2 = settings.product_flags2;
  options.compress = false;
  options.threads = 1;
  options.preset = 0;
  const std::vector<std::uint8_t> package = tools::build_package(bytes, entries, options);
  return tools::attach_package(engine_stub(), package);
}

// One run of an installer on a fresh (or the named, kept) machine.
struct InstallerRun {
  InstallerRun(const std::string& name, const package::Settings& settings, RunOptions options = {}, bool fresh = true)
      : root(fs::path(HS_BINARY_DIR) / "sim_startup" / name) {
    if (fresh) fs::remove_all(root);
    fs::create_directories(root);
    const fs::path exe = root.parent_path() / (name + ".exe");
    const auto installer = build_installer(settings);
    std::ofstream(exe, std::ios::binary).write(reinterpret_cast<const char*>(installer.data()), installer.size());
    machine = std::make_unique<SimMachine>(root, std::move(options));
    machine->put_file(exe, u"C:\\setup.exe");
    session = std::make_unique<Session>(machine->system());
  }

  // Puts `installer` on the machine as C:\setup.exe in place of the one
  // built from the settings.
  void replace_installer(const std::vector<std::uint8_t>& installer) {
    const fs::path exe = root.parent_path() / (root.filename().string() + ".exe");
    std::ofstream(exe, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(installer.data()), static_cast<std::streamsize>(installer.size()));
    machine->put_file(exe, u"C:\\setup.exe");
  }

  // Runs the engine from its entry; the exit code.
  int start() {
    try {
      run_process(*session);
    } catch (const ProcessExit& exit) {
      return exit.code;
    }
    return -100;
  }

  // The kinds of the transcript's entries, in order.
  std::vector<std::string> transcript_kinds() const {
    std::vector<std::string> kinds;
    for (const auto& entry : machine->ui().transcript()) kinds.push_back(entry.kind);
    return kinds;
  }
  // The kinds of the boxes and pages the user saw, in order.
  std::vector<std::string> shown() const {
    std::vector<std::string> kinds;
    for (const auto& entry : machine->ui().transcript()) {
      if (entry.kind == "message box" || entry.kind.starts_with("page ")) kinds.push_back(entry.kind);
    }
    return kinds;
  }
  // The texts of the message boxes, in order.
  std::vector<std::u16string> box_texts() const {
    std::vector<std::u16string> texts;
    for (const auto& entry : machine->ui().transcript()) {
      if (entry.kind == "message box") texts.push_back(entry.text);
    }
    return texts;
  }

  void set_text(RegRoot root_key, const std::u16string& key, const std::u16string& name, const std::u16string& text,
                RegView view = RegView::kDefault) {
    platform::RegValue value{platform::regtype::kSz, {}};
    for (char16_t c : text) {
      value.data.push_back(static_cast<std::uint8_t>(c));
      value.data.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    value.data.insert(value.data.end(), {0, 0});
    const RegKeyPath path{root_key, key, view};
    ASSERT_EQ(machine->registry().create_key(path), 0u);
    ASSERT_EQ(machine->registry().set_value(path, name, value), 0u);
  }

  fs::path root;
  std::unique_ptr<SimMachine> machine;
  std::unique_ptr<Session> session;
};

inline RunOptions with(std::u16string command_line, std::function<void(MachineConfig&)> configure = {},
                std::string answers = {}) {
  RunOptions options;
  options.command_line = u"\"C:\\setup.exe\" " + command_line;
  options.configure = std::move(configure);
  options.answers = std::move(answers);
  return options;
}


}  // namespace hs::engine::testing
