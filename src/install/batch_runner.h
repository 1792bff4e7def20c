// Batches: the package's command scripts, written as "SETUPBAT.BAT" behind a
// header that sets the folder variables as environment variables, and run
// with the command interpreter while the engine's windows keep painting.
#pragma once

#include <string>
#include <string_view>

#include "engine/session.h"
#include "install/folder_variables.h"
#include "uninstall/install_log.h"

namespace hs::install {

// The file names of a batch run.
inline constexpr char16_t kBatchFileName[] = u"SETUPBAT.BAT";
inline constexpr char16_t kCaptureFileName[] = u"cs_batch.log";

// How often a running batch is looked at, in milliseconds.
inline constexpr int kBatchPollMilliseconds = 75;

// --- The text of a batch (pure) ---------------------------------------------

// The header: "@echo off", then one SET line per variable in its fixed
// order, each with the value `value_of(name)` gives, every line ending in
// CR LF.
std::u16string batch_header(const std::function<std::u16string(std::u16string_view name)>& value_of);

// The package text without its pause commands: every line that, after
// leading blanks, tabs and line breaks, an optional "@" and further blanks,
// is exactly "PAUSE" in any case is removed; other lines stay as they are.
std::string remove_pause_lines(std::string_view text);

// A package text followed by the command line's commands: the text gets a
// final CR LF when it has none, then `extra` follows. An empty `extra`
// leaves the text as it is.
std::string with_extra_commands(std::string_view text, std::string_view extra);

// Every line break (CR, LF, CR LF) made CR LF, and a final CR LF when
// missing.
std::u16string with_crlf_lines(std::u16string_view text);

// The bytes of the batch file: the header and the text (code page 1252)
// with CR LF lines, in UTF-8 behind "@chcp 65001 >nul" when `utf8_allowed`
// (Windows 7 and later) and some character is above 127, else in code page
// 1252 behind "@chcp 1252 >nul".
std::string batch_file_bytes(std::u16string_view header, std::string_view text_cp1252, bool utf8_allowed);

// The command the interpreter is given: the batch's (short) path, with
// " > " and the capture file's when there is one, in double quotes when it
// still holds a blank.
std::u16string batch_command(std::u16string_view batch_path, std::u16string_view capture_path);

// --- Running ----------------------------------------------------------------

// What a batch run reads and writes besides the session.
struct BatchContext {
  const FolderVariableState& folders;
  FolderCache& cache;
  uninstall::InstallLog* log = nullptr;  // the installation log; null: nothing is logged
};

// Runs a batch: `text` (8-bit, code page 1252), in a hidden window when
// `hidden` (always in silent mode), logged and captured under `run_name`
// when that is not empty. True when there was nothing to run or the
// interpreter was started; false when the file could not be written or the
// interpreter is missing or could not be started (each with its text in the
// failure summary and, outside automatic mode, in a message box).
bool run_batch(engine::Session& session, BatchContext& context, std::string_view text, bool hidden,
               std::u16string_view run_name);

}  // namespace hs::install
