#include "toolkit/painters/winUxTheme.h"

#include <mutex>

namespace slm {

namespace {

std::mutex gUxThemeLock;
int32_t gUxThemeUsers = 0;
TUxThemeApi gUxTheme;

}  // namespace

bool LoadUxTheme() {
  std::lock_guard<std::mutex> lock(gUxThemeLock);
  ++gUxThemeUsers;
  // Native code is never loaded by name: there is no library to bind, so the answer stays false.
  return false;
}

void UnloadUxTheme() {
  std::lock_guard<std::mutex> lock(gUxThemeLock);
  if (gUxThemeUsers > 0) --gUxThemeUsers;
  if (gUxThemeUsers == 0) gUxTheme = TUxThemeApi{};
}

bool UseThemes() {
  std::lock_guard<std::mutex> lock(gUxThemeLock);
  return gUxTheme.IsAppThemed && gUxTheme.IsThemeActive && gUxTheme.IsAppThemed() && gUxTheme.IsThemeActive();
}

const TUxThemeApi& UxTheme() { return gUxTheme; }

int32_t UxThemeUsers() {
  std::lock_guard<std::mutex> lock(gUxThemeLock);
  return gUxThemeUsers;
}

}  // namespace slm
