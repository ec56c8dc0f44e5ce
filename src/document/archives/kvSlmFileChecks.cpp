/*
 * Guards the saving of a project: finds files that would collide by name, makes a target writable
 * and names the panel modes. The message box is reached through a hook shared by all threads under
 * a lock.
 */
#include "document/archives/kvSlmFileChecks.h"

#include <sys/stat.h>

#include <map>
#include <mutex>

#include "document/options/SlmLanguage.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxStringUtils.h"

namespace slm {

namespace {

std::mutex gFileCheckHookLock;
TFileCheckMessageHook gFileCheckHook;

}  // namespace

bool IsPathMacroName(const std::u16string& path) {
  const std::u16string lower = LowerCaseW(path);
  return lower.rfind(u"%styles%", 0) == 0 || lower.rfind(u"%effects%", 0) == 0;
}

void SetFileCheckMessageHook(TFileCheckMessageHook hook) {
  std::lock_guard<std::mutex> lock(gFileCheckHookLock);
  gFileCheckHook = std::move(hook);
}

bool CheckDuplicateFileNames(TObject* formServices, const std::vector<std::u16string>& paths) {
  std::map<std::u16string, std::u16string> seen;
  for (const std::u16string& path : paths) {
    std::u16string key;
    if (IsPathMacroName(path)) {
      // Macro paths count in full, so "%styles%/a/x.png" and "%styles%/b/x.png" may coexist,
      // whereas "/a/X.png" and "/b/x.png" both give the key "x.png".
      key = LowerCaseW(path);
    } else {
      size_t slash = path.find_last_of(u"/\\");
      key = LowerCaseW(slash == std::u16string::npos ? path : path.substr(slash + 1));
    }
    // On a collision emplace keeps the earlier entry, which supplies the second path of the
    // message.
    auto [it, added] = seen.emplace(key, path);
    if (added) continue;
    TFileCheckMessageHook hook;
    {
      // The hook is copied and called outside the lock, so an open box does not block
      // SetFileCheckMessageHook.
      std::lock_guard<std::mutex> lock(gFileCheckHookLock);
      hook = gFileCheckHook;
    }
    if (hook)
      hook(formServices, GetLangText(u"Messages", u"SameFileNames", u"") + u"\r\r" + path + u"\r" + it->second,
           GetLangText(u"Messages", u"Caption_Info", u""), GetLangText(u"Common", u"BtnOK", u""));
    return true;
  }
  return false;
}

void ClearFileProtection(const std::u16string& fileName) {
  const std::string name = WideToUTF8(fileName);
  // The present mode is read first because chmod replaces all bits: 0444 must become 0644.
  struct stat st{};
  if (::stat(name.c_str(), &st) != 0) return;
  ::chmod(name.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

std::u16string EditorModeName(int mode) { return mode == 1 ? u"timeline" : u"slides"; }

bool IsTimelineMode(const std::u16string& text) { return LowerCaseW(text) == u"timeline"; }

}  // namespace slm
