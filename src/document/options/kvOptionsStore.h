// Option stores: every setting kept in an extended-INI document is read and written through an
// option path ":" section ":" key [":" default]. A key written key=match turns the key into a yes/no
// option: it reads "1" when the stored value is exactly the match value, "0" when it differs and the
// default when nothing is stored; writing "1" through it stores the match value, anything else
// writes nothing. A missing key and a key with an empty value both read as the default, which
// cannot itself hold ":". An invalid path (not 3 or 4 fields, or a first field that is not empty)
// reads empty and writes nothing; nothing here raises.
//
// Raw values are UTF-8 byte strings. Stores hold no state beyond their document or section.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/core/SysObj2.h"
#include "foundation/text/kvByteString.h"

namespace slm {

class TIniFile;
class TIniList;

// One cell of an option list as the stores see it: its name is the option path it is bound to
// (empty: not bound), its value is exchanged as text.
class TOptionsCell {
 public:
  virtual ~TOptionsCell() = default;
  virtual std::string CellName() = 0;
  virtual std::u16string GetValueText() = 0;
  virtual void SetValueText(const std::u16string& text) = 0;
  // The list's own object behind the cell (stores that show a cell kind its own way); nil here.
  virtual TObject* CellObject() { return nullptr; }
};

// An option list walked line by line, cell by cell; the owner of the list adapts it.
class TOptionsCellList {
 public:
  virtual ~TOptionsCellList() = default;
  // Calls visit for every cell (only those that carry a value when asked) until stop is set;
  // false when stopped.
  virtual bool ForEachProp(bool onlyWithValues, const std::function<void(TOptionsCell* cell, bool& stop)>& visit) = 0;
};

class TOptionsStore : public TRefObject {
 public:
  TOptionsStore() = default;

  virtual void StoreProp(TOptionsCell* cell);
  virtual void LoadProp(TOptionsCell* cell);
  virtual void IsPropChanged(TOptionsCell* cell, bool& changed);
  virtual void WriteValue(const std::u16string& section, const std::u16string& key, const TByteString& value) = 0;
  virtual void ReadValue(const std::u16string& section, const std::u16string& key, TByteString& value) = 0;
  virtual void GetValue(const std::u16string& path, TByteString& value);
  virtual void SetValue(const std::u16string& path, const TByteString& value);

  TByteString GetRaw(const std::u16string& path);
  std::u16string GetString(const std::u16string& path);
  // 0 when the value is no number.
  int32_t GetInt(const std::u16string& path);
  double GetFloat(const std::u16string& path);
  // True only for exactly "1".
  bool GetBool(const std::u16string& path);
  void SetString(const std::u16string& path, const std::u16string& text);
  void SetInt(const std::u16string& path, int32_t value);
  // Fixed point with at most 16 decimals, trailing zeros and a bare point removed; "." always.
  void SetFloat(const std::u16string& path, double value);
  void SetBool(const std::u16string& path, bool flag);
  // Writes the path's own default (seeds an option).
  void InitOption(const std::u16string& path);

  bool LoadOptionsList(TOptionsCellList* list);
  bool SaveOptionsList(TOptionsCellList* list);
  bool IsOptionsListChanged(TOptionsCellList* list);

 protected:
  ~TOptionsStore() override = default;
};

// A store over a whole document; an empty section is the document root. The document is not
// freed by the store.
class TIniOptionsStore : public TOptionsStore {
 public:
  explicit TIniOptionsStore(TIniFile* document = nullptr) : mDocument(document) {}
  void WriteValue(const std::u16string& section, const std::u16string& key, const TByteString& value) override;
  void ReadValue(const std::u16string& section, const std::u16string& key, TByteString& value) override;
  TIniFile* Document() const { return mDocument; }

 protected:
  ~TIniOptionsStore() override = default;
  TIniFile* mDocument;
};

// A store over one section: only paths with an empty section field reach it. The section is not
// freed by the store.
class TItemOptionsStore : public TOptionsStore {
 public:
  explicit TItemOptionsStore(TIniList* section = nullptr) : mSection(section) {}
  void WriteValue(const std::u16string& section, const std::u16string& key, const TByteString& value) override;
  void ReadValue(const std::u16string& section, const std::u16string& key, TByteString& value) override;
  TIniList* Section() const { return mSection; }

 protected:
  ~TItemOptionsStore() override = default;
  TIniList* mSection;
};

// True when the path is valid; the outputs are set only then.
bool ParseOptionPath(const std::u16string& path, std::u16string& section, std::u16string& key, std::u16string& def);
// True when the key holds "=": key becomes the text before it less trailing characters below 33,
// match the text after it less leading ones.
bool SplitOptionKeyValue(std::u16string& key, std::u16string& match);
// The default field; empty for an invalid path.
TByteString GetOptionPathDefault(const std::u16string& path);
std::u16string GetOptionPathDefaultText(const std::u16string& path);

// The shared one-byte texts "1" and "0".
const TByteString& YesValue();
const TByteString& NoValue();

}  // namespace slm
