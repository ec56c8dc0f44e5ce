// Helpers of the background listing and thumbnail tests: icon functions that answer from the
// names they are given (and can hold the worker at a file of a given extension), installed for
// the life of the object.
#pragma once
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/lists/kvIconUtils.h"

namespace slm::test {

class TFakeIcons {
 public:
  TFakeIcons() {
    Current() = this;
    mSaved = {ExtensionIconLocation, PathIconLocation, FolderIconLocation, FolderInfoText, LoadIconImage};
    ExtensionIconLocation = [](const std::u16string& ext) { return Current()->Ask(u"ext:" + ext, ext); };
    PathIconLocation = [](const std::u16string& path) { return Current()->Ask(u"file:" + path, u""); };
    FolderIconLocation = [](const std::u16string& path) { return Current()->Ask(u"folder:" + path, u""); };
    FolderInfoText = [](const std::u16string& path, std::u16string& text) {
      std::lock_guard<std::mutex> lock(Current()->mLock);
      for (const auto& [folder, name] : Current()->DisplayNames)
        if (path == folder) {
          text = name;
          return true;
        }
      text.clear();
      return false;
    };
    LoadIconImage = [](const std::u16string& location, int32_t exact, int32_t width, int32_t height) {
      return Current()->Load(location, exact, width, height);
    };
  }
  ~TFakeIcons() {
    ExtensionIconLocation = mSaved.Ext;
    PathIconLocation = mSaved.Path;
    FolderIconLocation = mSaved.Folder;
    FolderInfoText = mSaved.Info;
    LoadIconImage = mSaved.Load;
    Current() = nullptr;
  }
  TFakeIcons(const TFakeIcons&) = delete;
  TFakeIcons& operator=(const TFakeIcons&) = delete;

  // Holds the worker asking for the icon location of that extension, or loading the icon at that
  // location, until Release.
  void HoldAt(const std::u16string& ext) {
    std::lock_guard<std::mutex> lock(mLock);
    mHoldExt = ext;
    mHeld = false;
    mReleased = false;
  }
  void WaitUntilHeld() {
    std::unique_lock<std::mutex> lock(mLock);
    mChanged.wait(lock, [this] { return mHeld; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mLock);
    mReleased = true;
    mChanged.notify_all();
  }
  // Icon images asked for: "location@exact:WxH".
  std::vector<std::u16string> Loads() {
    std::lock_guard<std::mutex> lock(mLock);
    return mLoads;
  }

  // Special folders and their display names (set before the worker runs).
  std::vector<std::pair<std::u16string, std::u16string>> DisplayNames;
  // Made by LoadIconImage: a picture of exactly the size asked for, unless the location is empty.
  TImage* (*MakeIcon)(int32_t width, int32_t height) = nullptr;

 private:
  static TFakeIcons*& Current() {
    static TFakeIcons* current = nullptr;
    return current;
  }
  std::u16string Ask(std::u16string answer, const std::u16string& ext) {
    std::unique_lock<std::mutex> lock(mLock);
    if (!mHoldExt.empty() && ext == mHoldExt && !mReleased) {
      mHeld = true;
      mChanged.notify_all();
      mChanged.wait(lock, [this] { return mReleased; });
    }
    return answer;
  }
  TImage* Load(const std::u16string& location, int32_t exact, int32_t width, int32_t height) {
    Ask(u"", location);
    {
      std::lock_guard<std::mutex> lock(mLock);
      mLoads.push_back(location + UTF8ToWide("@" + std::to_string(exact) + ":" + std::to_string(width) + "x" +
                                             std::to_string(height)));
    }
    return location.empty() || MakeIcon == nullptr ? nullptr : MakeIcon(width, height);
  }

  struct TSaved {
    TIconLocationFunc Ext, Path, Folder;
    TFolderInfoTextFunc Info;
    TLoadIconImageFunc Load;
  } mSaved{};
  std::mutex mLock;
  std::condition_variable mChanged;
  std::u16string mHoldExt;
  bool mHeld = false;
  bool mReleased = false;
  std::vector<std::u16string> mLoads;
};

}  // namespace slm::test
