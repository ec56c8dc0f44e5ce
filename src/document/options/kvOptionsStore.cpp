/*
 * Turns option paths into reads and writes of raw values in an INI document or in one of its
 * sections. GetValue and SetValue parse the path, resolve a key=match option and the default, and
 * then call the virtual ReadValue or WriteValue that the concrete stores supply. The typed getters
 * and setters only convert around these two. The list methods walk the cells of a list and use
 * each bound cell's name as its path. Reading a default does not store it.
 */
#include "document/options/kvOptionsStore.h"

#include <vector>

#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"

namespace slm {

namespace {

// Splits at every ":"; false unless there are 3 or 4 fields and the first is empty.
bool SplitPath(const std::u16string& path, std::vector<std::u16string>& fields) {
  // The loop gives up at a fifth field, which already proves the path invalid. ":Main:opt_x:5"
  // gives "", "Main", "opt_x" and "5"; "::opt_x" gives an empty section and no default field.
  fields.clear();
  size_t start = 0;
  for (;;) {
    size_t colon = path.find(u':', start);
    fields.push_back(path.substr(start, colon == std::u16string::npos ? std::u16string::npos : colon - start));
    if (colon == std::u16string::npos || fields.size() > 4) break;
    start = colon + 1;
  }
  return (fields.size() == 3 || fields.size() == 4) && fields[0].empty();
}

}  // namespace

const TByteString& YesValue() {
  // Converted on the first call and shared by reference from then on.
  static const TByteString yes = WideToByteString(u"1");
  return yes;
}

const TByteString& NoValue() {
  static const TByteString no = WideToByteString(u"0");
  return no;
}

bool ParseOptionPath(const std::u16string& path, std::u16string& section, std::u16string& key, std::u16string& def) {
  std::vector<std::u16string> fields;
  if (!SplitPath(path, fields)) return false;
  section = fields[1];
  key = fields[2];
  def = fields.size() == 4 ? fields[3] : std::u16string();
  return true;
}

bool SplitOptionKeyValue(std::u16string& key, std::u16string& match) {
  // Only the first "=" splits, so "mode = a=b" gives the key "mode" and the match "a=b". The match
  // is copied out before the key is cut short, since both lie in the same string.
  size_t eq = key.find(u'=');
  if (eq == std::u16string::npos) return false;
  size_t start = eq + 1;
  while (start < key.size() && key[start] < 33) ++start;
  match = key.substr(start);
  size_t end = eq;
  while (end > 0 && key[end - 1] < 33) --end;
  key.resize(end);
  return true;
}

TByteString GetOptionPathDefault(const std::u16string& path) { return WideToByteString(GetOptionPathDefaultText(path)); }

std::u16string GetOptionPathDefaultText(const std::u16string& path) {
  std::u16string section, key, def;
  return ParseOptionPath(path, section, key, def) ? def : std::u16string();
}

// --- TOptionsStore ---------------------------------------------------------------------------------

void TOptionsStore::GetValue(const std::u16string& path, TByteString& value) {
  value.Clear();
  std::u16string section, key, def;
  if (!ParseOptionPath(path, section, key, def)) return;
  std::u16string match;
  const bool isMatch = SplitOptionKeyValue(key, match);
  TByteString raw;
  ReadValue(section, key, raw);
  // Emptiness is tested before the match, so an unset option gives its default and not "0". With
  // ":Main:mode=2:1" nothing stored gives "1", a stored "2" gives "1" and a stored "3" gives "0".
  if (raw.IsEmpty()) {
    value = WideToByteString(def);
  } else if (isMatch) {
    value = raw.CompareWide(match) == 0 ? YesValue() : NoValue();
  } else {
    value = raw;
  }
}

void TOptionsStore::SetValue(const std::u16string& path, const TByteString& value) {
  std::u16string section, key, def;
  if (!ParseOptionPath(path, section, key, def)) return;
  std::u16string match;
  if (SplitOptionKeyValue(key, match)) {
    // Checking one radio-style option writes its match value; unchecking leaves the key alone.
    if (value.Length() == 1 && value.GetByte(0) == '1') WriteValue(section, key, WideToByteString(match));
    return;
  }
  WriteValue(section, key, value);
}

TByteString TOptionsStore::GetRaw(const std::u16string& path) {
  TByteString value;
  GetValue(path, value);
  return value;
}

std::u16string TOptionsStore::GetString(const std::u16string& path) { return GetRaw(path).ToWide(); }

int32_t TOptionsStore::GetInt(const std::u16string& path) { return GetRaw(path).ToInt(); }

double TOptionsStore::GetFloat(const std::u16string& path) { return GetRaw(path).ToFloat(); }

bool TOptionsStore::GetBool(const std::u16string& path) {
  TByteString value = GetRaw(path);
  return value.Length() == 1 && value.GetByte(0) == '1';
}

void TOptionsStore::SetString(const std::u16string& path, const std::u16string& text) {
  SetValue(path, WideToByteString(text));
}

void TOptionsStore::SetInt(const std::u16string& path, int32_t value) { SetValue(path, IntToByteString(value)); }

void TOptionsStore::SetFloat(const std::u16string& path, double value) { SetValue(path, FloatToByteString(16, value)); }

void TOptionsStore::SetBool(const std::u16string& path, bool flag) { SetValue(path, flag ? YesValue() : NoValue()); }

// For a key=match path this stores the match value when the default is "1" and leaves the key
// alone otherwise. A plain path without a default stores an empty value, which still reads as
// empty.
void TOptionsStore::InitOption(const std::u16string& path) { SetValue(path, GetOptionPathDefault(path)); }

void TOptionsStore::StoreProp(TOptionsCell* cell) {
  std::string name = cell->CellName();
  // A cell without a name is bound to no option and is passed over, here as in loading and
  // comparing.
  if (name.empty()) return;
  SetString(UTF8ToWide(name), cell->GetValueText());
}

void TOptionsStore::LoadProp(TOptionsCell* cell) {
  std::string name = cell->CellName();
  if (name.empty()) return;
  cell->SetValueText(GetString(UTF8ToWide(name)));
}

void TOptionsStore::IsPropChanged(TOptionsCell* cell, bool& changed) {
  std::string name = cell->CellName();
  if (name.empty()) return;
  // Compares with what a read would give, so a cell showing the default counts as unchanged even
  // when nothing is stored. The flag is raised but not reset here, so the caller has to start it
  // at false.
  if (cell->GetValueText() != GetString(UTF8ToWide(name))) changed = true;
}

bool TOptionsStore::LoadOptionsList(TOptionsCellList* list) {
  // A null list is no error: nothing is loaded and the result is still true.
  if (list != nullptr) list->ForEachProp(true, [this](TOptionsCell* cell, bool&) { LoadProp(cell); });
  return true;
}

bool TOptionsStore::SaveOptionsList(TOptionsCellList* list) {
  if (list != nullptr) list->ForEachProp(true, [this](TOptionsCell* cell, bool&) { StoreProp(cell); });
  return true;
}

bool TOptionsStore::IsOptionsListChanged(TOptionsCellList* list) {
  bool changed = false;
  if (list != nullptr)
    list->ForEachProp(true, [this, &changed](TOptionsCell* cell, bool& stop) {
      IsPropChanged(cell, changed);
      // One difference settles the answer, so the walk ends at the first changed cell.
      stop = changed;
    });
  return changed;
}

// --- TIniOptionsStore --------------------------------------------------------------------------------

void TIniOptionsStore::ReadValue(const std::u16string& section, const std::u16string& key, TByteString& value) {
  value.Clear();
  if (mDocument == nullptr || key.empty()) return;
  // Looks up without adding, so reading an option leaves no empty section or key behind in the
  // document.
  if (TIniItem* item = FindKey(mDocument->FindSection(section), key)) value = item->GetRawValue();
}

void TIniOptionsStore::WriteValue(const std::u16string& section, const std::u16string& key, const TByteString& value) {
  if (mDocument == nullptr || key.empty()) return;
  // The section and the key are made on the way, so a first write needs no preparation.
  if (TIniItem* item = mDocument->FindOrAddSection(section)->FindOrAddKey(key)) item->SetRawValue(value);
}

// --- TItemOptionsStore --------------------------------------------------------------------------------

void TItemOptionsStore::ReadValue(const std::u16string& section, const std::u16string& key, TByteString& value) {
  value.Clear();
  // A path that names a section is ignored, not redirected to this one: "::opt_x:5" reaches the
  // key, while ":Main:opt_x:5" reads as its default 5 and writes nothing.
  if (mSection == nullptr || !section.empty() || key.empty()) return;
  if (TIniItem* item = mSection->FindKey(key)) value = item->GetRawValue();
}

void TItemOptionsStore::WriteValue(const std::u16string& section, const std::u16string& key, const TByteString& value) {
  if (mSection == nullptr || !section.empty() || key.empty()) return;
  if (TIniItem* item = mSection->FindOrAddKey(key)) item->SetRawValue(value);
}

}  // namespace slm
