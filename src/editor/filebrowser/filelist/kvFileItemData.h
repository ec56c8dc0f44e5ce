// TFileItemData: one entry of the file list as the views show it, copied from the folder listing
// so that painting and sorting never ask the disk again. The ".." entry is a folder with a zero
// date. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/app/kvEvents.h"
#include "imaging/pixels/kvColorTypes.h"
#include "platform/base/WinTypes.h"

namespace slm {

// Attribute bits of an entry.
constexpr uint16_t kFileItemHidden = 2;
constexpr uint16_t kFileItemSystem = 4;
constexpr uint16_t kFileItemFolder = 16;

class TFileItemData : public TEventHandler {
 public:
  bool Visible = true;
  // A folder's path ends with a separator.
  std::u16string Path;
  bool IsFolder = false;
  std::u16string DisplayName;
  std::u16string FileName;
  // With its point, or empty.
  std::u16string Ext;
  std::u16string IconKey;
  uint16_t Attributes = 0;
  int64_t Size = 0;
  TSystemTime Modified;
  // A font of its own (a used file's bold), kept for the controls made for the entry later.
  TFontParams Font;
  bool HasFont = false;

  // The ".." entry has no date.
  bool HasDate() const { return Modified.wYear != 0 || Modified.wMonth != 0; }
  bool IsUpEntry() const { return FileName == u".."; }

  // Takes the other entry's fields (not its listeners).
  void Assign(const TFileItemData& other) {
    Visible = other.Visible;
    Path = other.Path;
    IsFolder = other.IsFolder;
    DisplayName = other.DisplayName;
    FileName = other.FileName;
    Ext = other.Ext;
    IconKey = other.IconKey;
    Attributes = other.Attributes;
    Size = other.Size;
    Modified = other.Modified;
    Font = other.Font;
    HasFont = other.HasFont;
  }

 protected:
  ~TFileItemData() override = default;
};

}  // namespace slm
