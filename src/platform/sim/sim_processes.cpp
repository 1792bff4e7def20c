/*
 * Stands in for the engine's own process and for the programs it starts. exit_process and
 * terminate_process release the named mutexes, then throw ProcessExit for the host to catch. A
 * named mutex is a lock file under root/mutex held with flock, and a file found unlocked is
 * reported as abandoned. Programs are never run: start and shell_execute log them to launches.log,
 * record a Launch and take their exit code from the config. For batch files started through the
 * interpreter, start keeps the file's bytes and may write configured output to the capture file.
 */
#include "platform/sim/sim_processes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>

#include "platform/sim/sim_machine.h"
#include "support/files.h"
#include "support/text.h"

namespace hs::platform::sim {

namespace {

// A program that has already ended.
class EndedProcess : public Process {
 public:
  explicit EndedProcess(std::uint32_t code) : code_(code) {}
  bool wait(int) override { return true; }
  std::uint32_t exit_code() override { return code_; }

 private:
  std::uint32_t code_;
};

// Mutex names may hold any character but the backslash; the lock file's
// name keeps letters and digits and spells the rest as hex.
std::string lock_file_name(const std::u16string& name) {
  std::string out;
  // Upper-casing first makes names that differ only in case share one lock file. "Global-1"
  // becomes "GLOBAL_002d1.lock".
  for (char16_t c : support::to_upper(name)) {
    if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "_%04x", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out + ".lock";
}

// The batch file and capture file of a command line "interpreter /c
// command", where command is "file" or "file > capture", possibly in
// double quotes as a whole.
struct BatchCommand {
  std::u16string file;
  std::u16string capture;
};
// Finds " /C " case-insensitively and strips one pair of outer quotes from the rest. It then
// splits at " > " and accepts only a .BAT or .CMD file. For cmd.exe /c "x.bat > out.txt" it gives
// file x.bat and capture out.txt; without " > " the whole command is the file.
std::optional<BatchCommand> batch_command(const std::u16string& command_line) {
  const std::u16string upper = support::to_upper(command_line);
  const std::size_t at = upper.find(u" /C ");
  if (at == std::u16string::npos) return std::nullopt;
  std::u16string command = command_line.substr(at + 4);
  if (command.size() >= 2 && command.front() == u'"' && command.back() == u'"') command = command.substr(1, command.size() - 2);
  BatchCommand batch;
  const std::size_t redirect = command.find(u" > ");
  batch.file = command.substr(0, redirect);
  if (redirect != std::u16string::npos) batch.capture = command.substr(redirect + 3);
  const std::u16string file = support::to_upper(batch.file);
  if (!file.ends_with(u".BAT") && !file.ends_with(u".CMD")) return std::nullopt;
  return batch;
}

}  // namespace

// An ordinary end of the object removes the lock files, so only abandon_mutexes leaves them
// behind.
SimProcesses::~SimProcesses() { release_mutexes(); }

void SimProcesses::start_process(std::u16string command_line, std::u16string module_path) {
  command_line_ = std::move(command_line);
  module_path_ = std::move(module_path);
}

void SimProcesses::simulate_crash(const CrashInfo& crash) {
  if (crash_handler_) crash_handler_(crash);
  // The process ends with the crash code whether or not a handler ran, and its mutexes are
  // released on the way.
  exit_process(static_cast<int>(crash.code));
}

void SimProcesses::exit_process(int code) {
  // Mutexes go before the throw, since the exception unwinds past any later cleanup.
  release_mutexes();
  throw ProcessExit{code};
}

void SimProcesses::terminate_process(int code) {
  release_mutexes();
  throw ProcessExit{code, true};
}

MutexTake SimProcesses::take_named_mutex(const std::u16string& name) {
  const std::u16string key = support::to_upper(name);
  if (name.find(u'\\') != std::u16string::npos) return MutexTake::kFailed;
  // A name this process already holds is reported as taken again, without opening a second
  // descriptor.
  if (mutexes_.count(key)) return MutexTake::kTaken;  // already ours
  const std::filesystem::path folder = machine_.root() / "mutex";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path file = folder / lock_file_name(name);
  // This must be checked before open, because O_CREAT would make the file exist either way.
  const bool left_behind = std::filesystem::exists(file);
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return MutexTake::kFailed;
  // A non-blocking lock fails while another run on the same root holds the file, and that is
  // reported as busy.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return MutexTake::kBusy;
  }
  // The descriptor stays open, because the flock lasts only as long as it does.
  mutexes_[key] = {file, fd};
  // A file that existed but could be locked was left by a run that abandoned it.
  return left_behind ? MutexTake::kAbandoned : MutexTake::kTaken;
}

void SimProcesses::release_mutexes() {
  for (auto& [key, held] : mutexes_) {
    (void)key;
    // The lock file goes first, so that the next taker sees a fresh mutex
    // rather than an abandoned one.
    std::error_code ec;
    std::filesystem::remove(held.first, ec);
    ::close(held.second);
  }
  mutexes_.clear();
}

void SimProcesses::abandon_mutexes() {
  // Only the descriptors close, which drops the locks; the files remain, so the next taker gets
  // kAbandoned.
  for (auto& [key, held] : mutexes_) {
    (void)key;
    ::close(held.second);
  }
  mutexes_.clear();
}

// The first entry, in the config's iteration order, whose pattern appears anywhere in the command
// line ignoring case gives the code. "setup.exe" matches "C:\\X\\SETUP.EXE /q".
std::uint32_t SimProcesses::exit_code_for(const std::u16string& command_line) const {
  const std::u16string upper = support::to_upper(command_line);
  for (const auto& [pattern, code] : machine_.config().exit_codes) {
    if (upper.find(support::to_upper(pattern)) != std::u16string::npos) return code;
  }
  return 0;
}

void SimProcesses::append_log(const std::string& text) {
  std::ofstream out(machine_.root() / "launches.log", std::ios::app | std::ios::binary);
  out << text;
}

bool SimProcesses::is_admin() { return machine_.config().admin; }

SysError SimProcesses::restart_windows() {
  restart_requested_ = true;
  int held = 0;
  // Each enable counts +1 and each disable −1 over the whole history. Enable, disable, enable nets
  // 1, so the privilege counts as held.
  for (const auto& name : enabled_privileges_) held += name == u"SeShutdownPrivilege";
  for (const auto& name : disabled_privileges_) held -= name == u"SeShutdownPrivilege";
  restart_had_privilege_ = held > 0;
  append_log(std::string("restart Windows") + (restart_had_privilege_ ? "" : " (without the shutdown privilege)") + "\n");
  return err::kSuccess;
}

SysError SimProcesses::terminate_other_process(std::uint32_t process_id) {
  // An id the UI does not know fails with nothing logged.
  if (!machine_.ui().end_process(process_id)) return err::kInvalidParameter;
  append_log("terminated process " + std::to_string(process_id) + "\n");
  return err::kSuccess;
}

void SimProcesses::log_event(const std::u16string& text) { append_log(support::utf16_to_utf8(text) + "\n"); }

Result<std::unique_ptr<Process>> SimProcesses::start(const std::u16string& command_line,
                                                     const std::u16string& working_folder, int show_mode) {
  if (!working_folder.empty()) {
    // A working folder that does not exist fails before anything is logged or recorded.
    if (!support::is_folder(machine_.files(), working_folder)) return Result<std::unique_ptr<Process>>::fail(267);  // ERROR_DIRECTORY
  }
  Launch launch{u"start", command_line, working_folder, show_mode, exit_code_for(command_line), std::nullopt};
  std::string batch_lines;
  if (const auto batch = batch_command(command_line)) {
    // The interpreter runs the batch: what it held then is kept, and what it
    // prints goes to its capture file.
    if (auto bytes = support::read_whole_file(machine_.files(), batch->file)) {
      launch.batch = *bytes;
      batch_lines = "\n  batch file:";
      std::string line;
      // Lines are split at LF with CRs dropped, and each is indented under "batch file:" in the
      // log.
      for (char c : *bytes) {
        if (c == '\n') {
          batch_lines += "\n    " + line;
          line.clear();
        } else if (c != '\r') {
          line += c;
        }
      }
      if (!line.empty()) batch_lines += "\n    " + line;
      if (!batch->capture.empty()) {
        // The batch is decoded as CP1252 and upper-cased, so patterns match regardless of case.
        // Only the first matching batch_output entry is written. If none matches, no capture file
        // is made. A failed open still ends the search.
        const std::u16string text = support::to_upper(support::cp1252_to_utf16(*bytes));
        for (const auto& [pattern, output] : machine_.config().batch_output) {
          if (text.find(support::to_upper(pattern)) == std::u16string::npos) continue;
          if (auto file = machine_.files().open(batch->capture, OpenMode::kCreateAlways)) {
            (void)(*file)->write(output.data(), output.size());
          }
          break;
        }
      }
    }
  }
  append_log("start\n  command line: " + support::utf16_to_utf8(command_line) +
             "\n  folder: " + support::utf16_to_utf8(working_folder) + "\n  show: " + std::to_string(show_mode) +
             "\n  exit code: " + std::to_string(launch.exit_code) + batch_lines + "\n");
  launches_.push_back(launch);
  // The returned process has already ended, so waiting on it returns at once with the configured
  // code.
  return Result<std::unique_ptr<Process>>::ok(std::make_unique<EndedProcess>(launch.exit_code));
}

SysError SimProcesses::shell_execute(const std::u16string& verb, const std::u16string& file,
                                     const std::u16string& parameters, const std::u16string& folder, int show_mode) {
  std::u16string line = file;
  if (!parameters.empty()) line += u" " + parameters;
  // The exit code is looked up from file plus parameters but is neither logged nor returned. The
  // call always succeeds, and batches are not captured here.
  Launch launch{u"shell_execute " + verb, line, folder, show_mode, exit_code_for(line)};
  append_log("shell_execute " + support::utf16_to_utf8(verb) + "\n  file: " + support::utf16_to_utf8(file) +
             "\n  parameters: " + support::utf16_to_utf8(parameters) + "\n  folder: " + support::utf16_to_utf8(folder) +
             "\n  show: " + std::to_string(show_mode) + "\n");
  launches_.push_back(launch);
  return err::kSuccess;
}

}  // namespace hs::platform::sim
