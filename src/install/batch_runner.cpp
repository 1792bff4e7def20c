/*
 * Writes a package batch to disk and runs it. `run_batch` puts a header of SET lines with the
 * current folder-variable values in front of the package text, makes every line break CR LF,
 * encodes the whole and writes it as SETUPBAT.BAT in the installation folder or the temp folder.
 * It then starts the command interpreter on it with /c, pumps window messages until the process
 * ends, copies any captured output into the installation log and deletes both files. Each text
 * helper does one of these steps on strings alone.
 */
#include "install/batch_runner.h"

#include <array>

#include "support/files.h"
#include "support/format.h"
#include "support/message_box.h"
#include "support/paths.h"
#include "support/text.h"
#include "uninstall/deferred_deletion.h"
#include "uninstall/uninstall_data.h"

namespace hs::install {

namespace {

namespace err = platform::err;

// The header's variables: "SET Automatic=", then the quoted ones
// ("SET \"Name=value\""), then the plain ones ("SET Name=value").
constexpr std::array<std::u16string_view, 37> kQuotedVariables = {
    u"InstallDir",       u"Bits",           u"UninstallDir",   u"SharedDir",        u"InstallerFilepath",
    u"InstallerDir",     u"InstallerFilename", u"InstallerDrive", u"SystemDir",      u"DeviceDir",
    u"MediaDir",         u"FavoritesDir",   u"FavoritesAllDir", u"FontDir",         u"DesktopDir",
    u"DesktopAllDir",    u"DesktopShortcuts", u"DocumentDir",  u"DocumentAllDir",   u"ProductName",
    u"CompanyName",      u"ProgramsDir",    u"ProgramsDir32",  u"ProgramsDir64",    u"StartMenuAllDir",
    u"StartMenuChosen",  u"StartMenuDir",   u"SMProgramsDir",  u"SMProgramsAllDir", u"StartupDir",
    u"StartupAllDir",    u"CommonDir",      u"CommonDir32",    u"CommonDir64",      u"Inetpub",
    u"AppDataDir",       u"AppDataAllDir"};
// These are written without quotes; with Automatic and the 37 quoted names, the header holds 54
// SET lines.
constexpr std::array<std::u16string_view, 16> kPlainVariables = {
    u"InstallDrive", u"BootDrive",  u"Version",         u"OldVersion",      u"Portable", u"Existing",
    u"NetworkInstall", u"Language", u"OldVersionMajor", u"OldVersionMinor", u"OS",       u"OSMajor",
    u"OSMinor",      u"OSName",     u"OSDescription",   u"OSServer"};

// True for a line that is only a pause command: leading blanks, tabs and line breaks, one optional
// "@", then blanks, then exactly five letters that upper-case to PAUSE. "  @ pause" matches, but
// "pause >nul", "PAUSE " and "@\tpause" do not.
bool is_pause_line(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r' || line[at] == '\n')) ++at;
  if (at < line.size() && line[at] == '@') ++at;
  while (at < line.size() && line[at] == ' ') ++at;
  const std::string_view rest = line.substr(at);
  if (rest.size() != 5) return false;
  constexpr std::string_view kPause = "PAUSE";
  for (std::size_t i = 0; i < 5; ++i) {
    char c = rest[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kPause[i]) return false;
  }
  return true;
}

// The value of the variable `name` now.
std::u16string variable_value(std::u16string_view name, FolderQueries& queries, const FolderVariableState& folders) {
  // This is an exact-name search among the folder variables; an unknown name gives an empty value,
  // so its SET line clears the variable.
  for (int i = 0; i < kFolderVariableCount; ++i) {
    if (folder_variable_name(i) == name) return folder_variable_value(i, queries, folders);
  }
  return u"";
}

// Falls back to the long path when no short form is given or the short form is empty.
std::u16string short_or_long(platform::Files& files, const std::u16string& path) {
  auto short_form = files.short_path(path);
  return short_form && !short_form->empty() ? *short_form : path;
}

void add_failure(engine::Session& session, const std::u16string& text) {
  // The batch runner's boxes are titled "Error" whatever the package says.
  if (!session.modes.automatic) {
    platform::MessageBoxRequest box;
    box.text = text;
    box.caption = u"Error";
    box.icon = platform::BoxIcon::kError;
    support::message_box(session.sys.ui, session.box_modes(), box);
  }
  // The summary gets every failure, also in automatic mode where no box shows.
  session.failure_summary += text + u"\r\n";
}

// The command interpreter: %comspec%, else command.com of the Windows folder
// on Windows 95/98/Me, else cmd.exe of the 32-bit system folder.
std::u16string command_interpreter(platform::System& sys) {
  const std::u16string expanded = sys.shell.expand_environment(u"%comspec%");
  // An expansion that comes back as "%comspec%" itself, in any case, means the variable is not
  // set.
  if (!expanded.empty() && !support::iequals(expanded, u"%comspec%")) return expanded;
  if (sys.info.os_version().platform == platform::OsPlatform::kWindows9x) {
    return support::join_path(sys.shell.windows_folder(), u"command.com");
  }
  constexpr int kSystemX86 = 0x29;  // CSIDL_SYSTEMX86
  auto system32 = sys.shell.special_folder(kSystemX86);
  const std::u16string folder = system32 && !system32->empty() ? *system32 : sys.shell.system_folder();
  return support::join_path(folder, u"cmd.exe");
}

// Only NT 6.1 and later qualify: 6.0 gives false, 6.1 and 10.0 give true, and Windows 9x never
// does.
bool utf8_batches(platform::SystemInfo& info) {
  const platform::OsVersion v = info.os_version();
  return v.platform == platform::OsPlatform::kNt && (v.major > 6 || (v.major == 6 && v.minor >= 1));
}

// Also drops trailing NUL units, so a capture holding only line breaks becomes empty and is not
// logged.
std::u16string trim_trailing_space(std::u16string text) {
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t' || text.back() == u'\r' || text.back() == u'\n' ||
                           text.back() == u'\0')) {
    text.pop_back();
  }
  return text;
}

}  // namespace

std::u16string batch_header(const std::function<std::u16string(std::u16string_view name)>& value_of) {
  std::u16string header = u"@echo off\r\n";
  header += u"SET Automatic=" + value_of(u"Automatic") + u"\r\n";
  for (std::u16string_view name : kQuotedVariables) {
    // In the quoted form the quotes are not stored in the value, and blanks or characters such as
    // & in a path are not read as command syntax.
    header += u"SET \"" + std::u16string(name) + u"=" + value_of(name) + u"\"\r\n";
  }
  for (std::u16string_view name : kPlainVariables) {
    header += u"SET " + std::u16string(name) + u"=" + value_of(name) + u"\r\n";
  }
  return header;
}

// Each line is cut after its LF and copied whole, so kept lines keep their own breaks; a last line
// without an LF runs to the end. Example: "cls\r\n@pause\r\necho x" gives "cls\r\necho x".
std::string remove_pause_lines(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(at, end - at);
    // The line's own content, without the line break that ends it.
    std::string_view content = line;
    // `is_pause_line` skips only leading breaks, so the trailing ones must be removed first.
    if (content.ends_with('\n')) content.remove_suffix(1);
    if (content.ends_with('\r')) content.remove_suffix(1);
    if (!is_pause_line(content)) out += line;
    at = end;
  }
  return out;
}

std::string with_extra_commands(std::string_view text, std::string_view extra) {
  std::string out(text);
  if (extra.empty()) return out;
  // Example: "echo a" and "echo b" give "echo a\r\necho b"; an empty text gives `extra` alone.
  if (!out.empty() && !out.ends_with("\r\n")) out += "\r\n";
  out += extra;
  return out;
}

std::u16string with_crlf_lines(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size() + 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') {
      out += u"\r\n";
      // CR LF counts as one break: "a\rb\nc\r\n" becomes "a\r\nb\r\nc\r\n", and an empty text
      // becomes a lone CR LF.
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else if (text[i] == u'\n') {
      out += u"\r\n";
    } else {
      out += text[i];
    }
  }
  if (!out.ends_with(u"\r\n")) out += u"\r\n";
  return out;
}

std::string batch_file_bytes(std::u16string_view header, std::string_view text_cp1252, bool utf8_allowed) {
  const std::u16string whole = with_crlf_lines(std::u16string(header) + support::cp1252_to_utf16(text_cp1252));
  return uninstall::encode_batch(whole, utf8_allowed);
}

std::u16string batch_command(std::u16string_view batch_path, std::u16string_view capture_path) {
  std::u16string command(batch_path);
  if (!capture_path.empty()) command += u" > " + std::u16string(capture_path);
  // Quoting happens only when a blank survives the short paths, and then the whole command,
  // redirection included, goes in one pair of quotes; "C:\PROGRA~1\APP\SETUPBAT.BAT >
  // C:\TEMP\cs_batch.log" stays unquoted.
  if (command.find(u' ') != std::u16string::npos) command = u"\"" + command + u"\"";
  return command;
}

bool run_batch(engine::Session& session, BatchContext& context, std::string_view text, bool hidden,
               std::u16string_view run_name) {
  // With an empty text nothing is written, started or logged.
  if (text.empty()) return true;
  platform::System& sys = session.sys;
  hidden = hidden || session.modes.silent;
  // Only a named run logs and captures output; the missing-interpreter line below uses
  // `context.log` directly, so it is logged for unnamed runs too.
  uninstall::InstallLog* log = run_name.empty() ? nullptr : context.log;
  if (log) log->add({u"\r\nRunning ", run_name, u"...\r\n"});

  const std::u16string interpreter = command_interpreter(sys);
  // This failure goes to the log only, not to the failure summary or a box.
  if (!sys.files.attributes(interpreter)) {
    if (context.log) context.log->add({u"The CLI ", interpreter, u" does not exist!\r\n"});
    return false;
  }

  // The header with the variables' values as they are now, then the
  // package's text.
  FolderQueries queries(sys, context.cache);
  const std::u16string header =
      batch_header([&](std::u16string_view name) { return variable_value(name, queries, context.folders); });
  // PAUSE waits for a key, so it is dropped when no one answers or the window is hidden.
  const std::string script = session.modes.automatic || hidden ? remove_pause_lines(text) : std::string(text);
  const bool utf8 = utf8_batches(sys.info);
  const std::string bytes = batch_file_bytes(header, script, utf8);

  const std::u16string& install_folder = context.folders.install_folder;
  const std::u16string folder = !install_folder.empty() && support::is_folder(sys.files, install_folder)
                                    ? install_folder
                                    : support::without_trailing_backslash(queries.temp_folder());
  const std::u16string batch_path = support::join_path(folder, kBatchFileName);
  if (const platform::SysError e = uninstall::write_whole_file(sys.files, batch_path, bytes); e != err::kSuccess) {
    add_failure(session, support::format_text(u"Unable to create batch file \"%s\".\r\n\r\n%s",
                                              {batch_path, sys.info.error_text(e)}));
    return false;
  }

  std::u16string capture_path;
  if (log) {
    const std::u16string path = support::join_path(folder, kCaptureFileName);
    // The capture file is created empty first; if that fails, the batch still runs, only without
    // capture.
    if (const platform::SysError e = uninstall::write_whole_file(sys.files, path, {}); e != err::kSuccess) {
      log->add({u"Failed to create batch output capture file.  ", sys.info.error_text(e)});
    } else {
      capture_path = path;
    }
  }

  const std::u16string command = batch_command(
      short_or_long(sys.files, batch_path), capture_path.empty() ? u"" : short_or_long(sys.files, capture_path));
  const std::u16string command_line = support::format_text(u"\"%s\" /c %s", {interpreter, command});
  auto started = sys.processes.start(command_line, folder, hidden ? platform::show::kHide : platform::show::kNormal);
  bool ok = true;
  if (!started) {
    add_failure(session, support::format_text(u"Unable to launch batch file \"%s\".\r\n%s\r\nCommand line: %s",
                                              {batch_path, sys.info.error_text(started.error()), command_line}));
    ok = false;
  } else {
    // The engine's windows keep painting while the batch runs.
    while (!(*started)->wait(kBatchPollMilliseconds)) sys.ui.pump_messages();
    if (!capture_path.empty()) {
      if (auto output = support::read_whole_file(sys.files, capture_path)) {
        // The interpreter writes in the code page the batch switched to.
        const bool utf8_output = bytes.starts_with("@chcp 65001");
        std::u16string captured = utf8_output ? support::utf8_to_utf16(*output) : support::cp1252_to_utf16(*output);
        captured = trim_trailing_space(std::move(captured));
        if (!captured.empty()) log->add({captured, u"\r\n\r\n"});
      }
    }
  }
  // Both files are removed after success and failure alike; delete errors are ignored.
  if (!capture_path.empty()) (void)sys.files.delete_file(capture_path);
  (void)sys.files.delete_file(batch_path);
  return ok;
}

}  // namespace hs::install
