// The file phase on a simulated machine: a package made by the package
// writer from the test's entries, the phase run over its payload with the
// machine's files, and what it left (log, change list, failure summary,
// lists, progress calls).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "install/file_checks.h"
#include "install/file_phase.h"
#include "package/package_header.h"
#include "support/files.h"
#include "support/machine_fixture.h"
#include "support/package_fixture.h"
#include "support/text.h"
#include "uninstall/change_list.h"
#include "uninstall/install_log.h"
#include "uninstall/uninstall_data.h"

namespace hs::install::testing {

// Records every call of the phase to the progress page.
class RecordedProgress : public FileProgress {
 public:
  std::vector<std::string> calls;
  void set_status(int n) override { calls.push_back("status " + std::to_string(n)); }
  void set_status_text(const std::u16string& text) override { calls.push_back("text " + support::utf16_to_utf8(text)); }
  void set_position(int percent) override { calls.push_back("position " + std::to_string(percent)); }
  void honour_minimum_time() override {}
  void pump() override {}
};

// Records the registrations; a font is always added.
class RecordedRegistrations : public FileRegistrations {
 public:
  std::vector<std::string> calls;
  bool register_font(const std::u16string& name, const std::u16string& path) override {
    calls.push_back("font " + support::utf16_to_utf8(name) + " " + support::utf16_to_utf8(path));
    return true;
  }
  package::DamageCode register_control_panel(const ControlPanelItem& item) override {
    calls.push_back("control panel " + support::utf16_to_utf8(item.display_name) + " " +
                    support::utf16_to_utf8(item.path));
    return 0;
  }
  void broadcast_font_change() override { calls.push_back("font change"); }
};

inline FileDate kEntryDate{2024, 5, 6, 7, 8, 9};

class FilePhaseMachine : public platform::sim::testing::MachineTest {
 protected:
  // A file entry with the test's usual date.
  static tools::WriterEntry file(std::string name, std::string data, std::uint32_t kind = 0, std::uint32_t flags = 0) {
    tools::WriterEntry e;
    e.name = std::move(name);
    e.kind = kind;
    e.flags = flags;
    e.date = {2024, 5, 6, 7, 8, 9};
    e.data.assign(data.begin(), data.end());
    return e;
  }

  // Starts the machine; `configure` changes it first.
  void boot(std::function<void(platform::sim::MachineConfig&)> configure = {}) {
    platform::sim::RunOptions options;
    options.configure = std::move(configure);
    open(options);
  }

  // Puts a file on the machine with a last-write date (UTC).
  void put(const std::u16string& path, const std::string& bytes, const FileDate& date = {2020, 1, 2, 3, 4, 5}) {
    const std::u16string folder = path.substr(0, path.find_last_of(u'\\'));
    for (std::size_t at = folder.find(u'\\', 3); ; at = folder.find(u'\\', at + 1)) {
      (void)machine_->files().create_directory(at == std::u16string::npos ? folder : folder.substr(0, at));
      if (at == std::u16string::npos) break;
    }
    ASSERT_EQ(uninstall::write_whole_file(machine_->files(), path, bytes), 0u);
    ASSERT_EQ(machine_->files().set_times(path, platform::FileTimes{0, 0, *file_time_of(date)}), 0u);
  }
  std::string read(const std::u16string& path) {
    auto bytes = support::read_whole_file(machine_->files(), path);
    return bytes ? *bytes : std::string("<missing>");
  }
  bool exists(const std::u16string& path) { return machine_->files().attributes(path).has_value(); }

  // Runs the phase over a package of `entries`.
  FilePhaseResult run() {
    package = tools::build_package(package::test::settings_bytes(false), entries, tools::PackageOptions{0, {}, false});
    auto header = package::read_package_header(package);
    EXPECT_TRUE(header);
    header_ = *header;
    const auto payload = std::span<const std::uint8_t>(package).subspan(header_.payload_offset, header_.payload_size);
    FilePhaseInput input{machine_->system(), payload, header_, nullptr, false, product_flags, portable_shared,
                         deletions, [](int n) { return u"<" + support::ascii_to_utf16(std::to_string(n)) + u">"; },
                         folders, cache, log, changes, failure_summary, progress, registrations, false, {}, {}};
    input.silent = silent;
    if (!versions.empty()) {
      input.file_version = [this](const std::u16string& path) {
        auto it = versions.find(support::to_upper(path));
        return it == versions.end() ? std::u16string() : it->second;
      };
    }
    return install_files(input, lists);
  }

  std::string log_text() const { return log.utf8(); }
  std::string summary() const { return support::utf16_to_utf8(failure_summary); }

  std::vector<tools::WriterEntry> entries;
  std::uint64_t product_flags = 0;
  std::u16string portable_shared;
  bool silent = false;
  std::vector<package::ConditionalDeletion> deletions;
  FolderVariableState folders = [] {
    FolderVariableState state;
    state.install_folder = u"C:\\P";
    state.shared_folder = u"C:\\S";
    state.uninstall_folder = u"C:\\P\\Uninstall";
    state.product_name = u"Product";
    return state;
  }();
  FolderCache cache;
  // FileVersion texts of existing files, by upper-cased path; when empty the
  // machine reads the files' own version resources.
  std::map<std::u16string, std::u16string> versions;

  std::vector<std::uint8_t> package;
  package::PackageHeader header_;
  uninstall::InstallLog log;
  uninstall::ChangeList changes;
  std::u16string failure_summary;
  RecordedProgress progress;
  RecordedRegistrations registrations;
  FileLists lists;
};

}  // namespace hs::install::testing
