// Shortcuts through the shell's link object (ole32 is mapped from the
// KnownDLLs, so it is imported at link time). COM is initialized by the
// engine's start-up on this thread.
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include "platform/win32/wide.h"
#include "platform/win32/win32_services.h"

namespace hs::platform::win32 {

namespace {

// The class and interfaces by their ids, so that no GUID library is needed.
constexpr CLSID kClsidShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID kIidShellLinkW = {0x000214F9, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID kIidPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The Windows error of a failed COM call (HRESULT_FROM_WIN32 undone where it
// was one), never 0.
SysError error_of(HRESULT result) {
  if (HRESULT_FACILITY(result) == FACILITY_WIN32) return static_cast<SysError>(HRESULT_CODE(result));
  return result == S_OK ? static_cast<SysError>(ERROR_GEN_FAILURE) : static_cast<SysError>(result);
}

template <typename T>
struct Released {
  T* object = nullptr;
  ~Released() {
    if (object) object->Release();
  }
};

}  // namespace

SysError Win32ShellLinks::create_shell_link(const std::u16string& path, const ShellLinkRequest& link) {
  if (link.target.empty()) return ERROR_INVALID_PARAMETER;
  Released<IShellLinkW> shell_link;
  HRESULT result = CoCreateInstance(kClsidShellLink, nullptr, CLSCTX_INPROC_SERVER, kIidShellLinkW,
                                    reinterpret_cast<void**>(&shell_link.object));
  if (result != S_OK || !shell_link.object) return error_of(result);
  IShellLinkW& object = *shell_link.object;

  // A setter's S_FALSE is no failure (SetPath may answer it when it cannot
  // find the target, which an installer may create later; the link still
  // names it). Only the save must give S_OK.
  if (FAILED(result = object.SetPath(wide(link.target)))) return error_of(result);
  const std::u16string& icon = link.icon_location.empty() ? link.target : link.icon_location;
  if (FAILED(result = object.SetIconLocation(wide(icon), link.icon_index))) return error_of(result);
  if (!link.arguments.empty() && FAILED(result = object.SetArguments(wide(link.arguments)))) return error_of(result);
  if (link.show_command != 0 && FAILED(result = object.SetShowCmd(static_cast<int>(link.show_command))))
    return error_of(result);
  if (!link.working_folder.empty() && FAILED(result = object.SetWorkingDirectory(wide(link.working_folder))))
    return error_of(result);
  if (!link.description.empty() && FAILED(result = object.SetDescription(wide(link.description))))
    return error_of(result);

  Released<IPersistFile> file;
  result = object.QueryInterface(kIidPersistFile, reinterpret_cast<void**>(&file.object));
  if (result != S_OK || !file.object) return error_of(result);
  result = file.object->Save(wide(path), FALSE);
  return result == S_OK ? ERROR_SUCCESS : error_of(result);
}

}  // namespace hs::platform::win32
