// File-name functions: safe file names, paths relative to a folder or the program, "%" tokens of a
// text, and TFolderSnapshot, which tells the entries that appeared in or vanished from a folder
// between two looks at it. Paths use "/".
#pragma once
#include <cstdint>
#include <string>

#include "foundation/core/SysObj2.h"

namespace slm {

class TFileInfo;
class TList;

// Replaces each character a file name may not hold: the codes 0 to 31 by a blank, "*", "|", "\",
// ":", '"', "<", ">", "?" and "/" by replacement. The count of replaced characters. A replacement
// that may not stand in a file name itself is an assertion.
int32_t ReplaceInvalidFileNameChars(std::u16string& name, char16_t replacement);
// True when the path is only the root ("/"); here no other path is a root.
bool IsDriveRoot(const std::u16string& path);
// Makes the path end in "/" exactly when wanted: adds one or removes the last character. An empty
// path stays empty, and the root stays "/".
void SetTrailingBackslash(std::u16string& path, bool wanted);
// A path with a root comes back unchanged. Otherwise each leading "../" climbs one folder of base
// (never above its root), one further leading "/" is skipped, and the rest is joined to base;
// when nothing is left, the base without its trailing "/".
std::u16string ExpandPathFrom(const std::u16string& base, const std::u16string& path);
// ExpandPathFrom from the program folder.
std::u16string ExpandProgramRelativePath(const std::u16string& path);
// ExpandPathFrom from the program folder or from the current directory.
std::u16string ExpandRelativePath(const std::u16string& path, bool fromProgram);
// From the 1-based position, the first "%" and the next "%" after it: token is the text between
// them with both signs, case-folded with foldCase, and position moves past the closing "%". False,
// with position past the end, when no closing "%" follows.
bool NextPercentToken(const std::u16string& text, int32_t& position, std::u16string& token, bool foldCase);

// The entries of one folder as of the last Refresh. Entries are matched from one refresh to the
// next by their keys; an entry that stays unchanged keeps its object, so that what is attached to
// it survives. Names that differ only in case (distinct files here) each keep their own entry.
class TFolderSnapshot : public TRefObject {
 public:
  TFolderSnapshot();
  // Releases the entries.
  void Dispose() override;
  // The name lower-cased, as UTF-8.
  virtual void KeyOf(const std::u16string& name, std::string& key);
  // True; descendants skip entries.
  virtual bool Accept(TFileInfo* entry);
  // True when the names differ (with case) or the sizes.
  virtual bool Changed(TFileInfo* oldEntry, TFileInfo* newEntry);
  virtual void EntryAdded(TFileInfo* entry);
  virtual void EntryRemoved(TFileInfo* entry);
  // By creation time, then by the position the system listed them in, then by name (with case).
  virtual int CompareEntries(TFileInfo* a, TFileInfo* b);

  // Lists the folder anew (a missing folder lists nothing) and reports the entries that came and
  // went through EntryAdded and EntryRemoved; an entry that Changed replaces its old one silently.
  // True when an entry appeared or vanished. Listing errors reach the caller; the snapshot then
  // stays as it was.
  bool Refresh(const std::u16string& folder);
  int32_t Count() const;
  // The entry at index (no reference added); null out of range.
  TFileInfo* GetItem(int32_t index) const;

 protected:
  ~TFolderSnapshot() override = default;

 private:
  TList* mEntries = nullptr;
};

}  // namespace slm
