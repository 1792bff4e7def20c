// Other programs' top-level windows: enumeration, bringing one up, posting
// it a message.
#include <windows.h>

#include "platform/win32/wide.h"
#include "platform/win32/win32_services.h"

namespace hs::platform::win32 {

namespace {

// Handles travel as 64-bit integers. Going through uintptr_t turns them back into HWND on both
// 32-bit and 64-bit builds.
HWND as_window(std::uint64_t handle) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle)); }

// The EnumWindows callback. `list` carries the address of the caller's vector, and returning TRUE
// keeps the enumeration going over every top-level window.
BOOL CALLBACK collect_window(HWND window, LPARAM list) {
  TopWindow top;
  top.handle = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window));
  wchar_t class_name[256] = {};
  const int class_length = GetClassNameW(window, class_name, 256);
  if (class_length > 0) top.class_name = from_wide(class_name, static_cast<std::size_t>(class_length));
  const int title_length = GetWindowTextLengthW(window);
  if (title_length > 0) {
    // GetWindowTextLengthW can report more than GetWindowTextW then copies, so only `read`
    // characters are kept. A failed read leaves the title empty.
    std::wstring title(static_cast<std::size_t>(title_length) + 1, L'\0');
    const int read = GetWindowTextW(window, title.data(), title_length + 1);
    top.title = from_wide(title.data(), static_cast<std::size_t>(read > 0 ? read : 0));
  }
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  top.process_id = process;
  reinterpret_cast<std::vector<TopWindow>*>(list)->push_back(std::move(top));
  return TRUE;
}

}  // namespace

std::vector<TopWindow> Win32UserInterface::top_level_windows() {
  std::vector<TopWindow> list;
  EnumWindows(collect_window, reinterpret_cast<LPARAM>(&list));
  return list;
}

bool Win32UserInterface::window_exists(std::uint64_t handle) { return IsWindow(as_window(handle)) != FALSE; }

void Win32UserInterface::bring_window_up(std::uint64_t handle) {
  const HWND window = as_window(handle);
  // A minimized window is restored and a maximized one stays maximized; any other is shown
  // normally. Only then is WM_SHOWWINDOW sent and foreground requested.
  if (IsIconic(window)) {
    ShowWindow(window, SW_RESTORE);
  } else if (IsZoomed(window)) {
    ShowWindow(window, SW_SHOWMAXIMIZED);
  } else {
    ShowWindow(window, SW_SHOWNORMAL);
  }
  SendMessageW(window, WM_SHOWWINDOW, TRUE, 0);
  SetForegroundWindow(window);
}

void Win32UserInterface::post_window_message(std::uint64_t handle, WindowMessage message) {
  // Every message other than kClose posts WM_QUIT.
  PostMessageW(as_window(handle), message == WindowMessage::kClose ? WM_CLOSE : WM_QUIT, 0, 0);
}

}  // namespace hs::platform::win32
