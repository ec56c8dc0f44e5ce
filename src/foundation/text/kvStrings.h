// TStringList: a sortable list of WideStrings with attached objects (not owned), and IStrings,
// through which lists hand strings to each other.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "foundation/core/kvSort.h"

namespace slm {

class TList;

class TStringItem : public TRefObject {
 public:
  TStringItem() = default;

  const std::u16string& Text() const { return mText; }
  TObject* Object() const { return mObject; }
  virtual void SetText(const std::u16string& text);
  virtual void SetObject(TObject* object);
  // Copies text and object reference (an absent item reads as empty text and no object).
  virtual void Assign(const TStringItem* item);

 protected:
  ~TStringItem() override = default;

 private:
  std::u16string mText;
  TObject* mObject = nullptr;
};

// Lists that exchange strings. The implementing objects manage their own lifetime.
class IStrings {
 public:
  virtual int32_t GetCount() const = 0;
  virtual void SetCount(int32_t n) = 0;
  virtual void Clear() = 0;
  virtual int32_t Add(const std::u16string& text) = 0;
  virtual bool Insert(int32_t index, const std::u16string& text) = 0;
  // Removes a string; returns its attached object, if any.
  virtual TObject* Delete(int32_t index) = 0;
  // TStringList replaces its content with the source's strings, TStrings appends them.
  virtual void LoadStrings(IStrings* strings) = 0;
  virtual std::u16string GetString(int32_t index) const = 0;
  virtual void SetString(int32_t index, const std::u16string& text) = 0;

 protected:
  ~IStrings() = default;
};

// The strings of a list, in order (none for nil).
std::vector<std::u16string> StringsOf(IStrings* strings);

// Items are TStringItems owned by the list; a slot may stay null after SetCount grew the list
// until it is reached through GetItem. With Sorted, duplicates are allowed and Find returns any
// one of equal items. Outside items of the TSorter operations are const std::u16string*.
class TStringList : public TSorter, public IStrings {
 public:
  TStringList();
  void Dispose() override;

  int32_t Count() override;
  int Compare(int32_t i, int32_t j) override;
  int CompareItem(const void* item, int32_t j) override;
  void Exchange(int32_t i, int32_t j) override;
  void Sort() override;
  // Sorts a range clamped to the list.
  void SortRange(int32_t lo, int32_t hi) override;
  bool Find(const void* item, int32_t& index) override;
  bool FindRange(const void* item, int32_t lo, int32_t hi, int32_t& index) override;

  // Creates the item of a slot; descendants attach richer items.
  virtual TStringItem* NewItem(int32_t index);
  virtual bool SameStrings(const std::u16string& a, const std::u16string& b) const;
  // IgnoreCase: by folded code points; otherwise by UTF-16 code units (-1, 0 or 1).
  virtual int CompareStrings(const std::u16string& a, const std::u16string& b) const;
  // Releases the items beyond n; new slots stay null.
  void SetCount(int32_t n) override;
  // The item of a slot, created when the slot is null; null for an index out of range.
  virtual TStringItem* GetItem(int32_t index);
  std::u16string GetString(int32_t index) const override;
  void SetString(int32_t index, const std::u16string& text) override;
  // Releases every item (attached objects stay untouched).
  void Clear() override;
  // With freeObjects, also gives back each attached object (released or deleted).
  virtual void ClearObjects(bool freeObjects);
  virtual void Assign(TStringList* list);
  virtual void AssignStrings(IStrings* strings);
  virtual void AddList(TStringList* list);
  virtual void AddStrings(IStrings* strings);
  int32_t Add(const std::u16string& text) override;
  virtual int32_t AddObject(const std::u16string& text, TObject* object);
  bool Insert(int32_t index, const std::u16string& text) override;
  // Removes the slot; the attached object goes back to the caller, not freed.
  TObject* Delete(int32_t index) override;
  virtual TObject* ExtractObject(int32_t index);
  virtual int32_t IndexOf(const std::u16string& text);
  virtual bool FindText(const std::u16string& text, int32_t& index);
  virtual bool FindTextRange(const std::u16string& text, int32_t lo, int32_t hi, int32_t& index);

  int32_t GetCount() const override;
  void LoadStrings(IStrings* strings) override { AssignStrings(strings); }

  TObject* GetObject(int32_t index) const;
  void SetObject(int32_t index, TObject* object);
  bool Sorted() const { return mSorted; }
  void SetSorted(bool value);
  bool IgnoreCase() const { return mIgnoreCase; }
  void SetIgnoreCase(bool value);
  TList* Items() const { return mItems; }

 protected:
  ~TStringList() override = default;

 private:
  TList* mItems;
  bool mIgnoreCase = false;
  bool mSorted = false;
  TStringItem* Slot(int32_t index) const;
};

// A reference-counted holder of a TStringList seen through IStrings; LoadStrings appends.
class TStrings : public TRefObject, public IStrings {
 public:
  TStrings();
  void Dispose() override;

  int32_t GetCount() const override;
  void SetCount(int32_t n) override;
  void Clear() override;
  int32_t Add(const std::u16string& text) override;
  bool Insert(int32_t index, const std::u16string& text) override;
  TObject* Delete(int32_t index) override;
  void LoadStrings(IStrings* strings) override;
  std::u16string GetString(int32_t index) const override;
  void SetString(int32_t index, const std::u16string& text) override;

  TStringList* List() const { return mList; }

 protected:
  ~TStrings() override = default;

 private:
  TStringList* mList;
};

}  // namespace slm
