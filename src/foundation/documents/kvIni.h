// The extended-INI document tree: an ordered tree in which a document holds sections, and
// sections and objects hold keys, value-only lines (comments, blank lines, free text) and further
// objects. Every node keeps its place, so a document read and written again keeps its lines in order.
//
// Names and values are UTF-8 byte strings. Names compare without regard to case (Unicode case
// folding); look-ups go through a per-list hash index and find the last of several equal names.
// A list holds one reference to each child: Add and Insert take over the caller's reference, and
// releasing the last reference of an item that is still in a list removes it from the list.
//
// Null nodes: the member functions need a node. For chained look-ups the free functions at the end
// accept null and give the default (reads) or do nothing (writes):
//   ReadInteger(FindKey(ini->FindSection(u"Main"), u"Width"), 640)
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/text/kvByteString.h"
#include "foundation/documents/kvIniInterfaces.h"

namespace slm {

class TIniList;
class TIniObject;
class TIniSection;
class TIniFile;
class TObjectList;
class TSectionList;
class TCommaList;
class TStream;

// One line of a document: a key (name not empty) or a value-only item (empty name).
class TIniItem : public TTextWriter {
 public:
  TIniItem() = default;
  TIniItem(const TByteString& name, const TByteString& value) : mName(name), mValue(value) {}

  // Leaves the parent list, then the inherited Dispose.
  void Dispose() override;
  // WriteTo at indent 0.
  void WriteTo(TTextSaver* saver) override;
  virtual void WriteTo(TTextSaver* saver, int32_t indent);
  // True when this node is the list or one of its ancestors (never for a plain item).
  virtual bool Contains(TIniList* list);
  // Called with true after the item entered a list, with false just before it leaves one.
  virtual void Attached(bool attached);
  // A new free item of class TIniItem with the same name and value (lists clone their children).
  virtual TIniItem* Clone();
  // True when the name is not empty.
  virtual bool IsKey();

  TIniList* Parent() const { return mParent; }
  int32_t Index() const { return mIndex; }
  TIniItem* NextSameHash() const { return mNextSameHash; }

  std::u16string GetName() const { return mName.ToWide(); }
  const TByteString& RawName() const { return mName; }
  // A name equal to the old one without regard to case only replaces the bytes; any other change
  // takes the item out of its list and puts it back at the same index.
  void SetName(const std::u16string& name);
  void SetRawName(const TByteString& name);

  std::u16string GetValue() const { return mValue.ToWide(); }
  const TByteString& GetRawValue() const { return mValue; }
  void SetValue(const std::u16string& value);
  void SetRawValue(const TByteString& value) { mValue = value; }

  int32_t ReadInteger(int32_t def) const;
  int64_t ReadInt64(int64_t def) const;
  double ReadFloat(double def) const;
  // True for exactly "1", false for exactly "0", else the default.
  bool ReadBool(bool def) const;
  void ReadList(char separator, TCommaList& list) const;
  void WriteInteger(int32_t value);
  void WriteInt64(int64_t value);
  // Fixed point with 16 decimals, trailing zeros (and a bare point) removed.
  void WriteFloat(double value);
  void WriteBool(bool value);
  bool ValueEquals(const std::u16string& text, bool caseSensitive) const;
  // Index of the first element equal to the value, or the default.
  int32_t ValueIndex(const std::vector<std::u16string>& values, bool ignoreCase, int32_t def) const;
  // Takes the item out of its parent and hands the list's reference to the caller; false when
  // it had no parent.
  bool Detach();

 protected:
  ~TIniItem() override = default;

 private:
  friend class TIniList;
  TIniList* mParent = nullptr;
  int32_t mIndex = -1;
  TIniItem* mNextSameHash = nullptr;
  TByteString mName;
  TByteString mValue;
};

// A node with ordered children.
class TIniList : public TIniItem {
 public:
  TIniList() = default;
  using TIniItem::ReadBool;
  using TIniItem::WriteTo;

  // Clear, then the inherited Dispose.
  void Dispose() override;
  bool Contains(TIniList* list) override;
  // NewEmpty, the name and value, clones of every child in order, and KeyInsertPos.
  TIniList* Clone() override;
  // Lists are never keys.
  bool IsKey() override;
  // A new empty node of the same class.
  virtual TIniList* NewEmpty();
  // Releases every child (after cutting its Parent link).
  virtual void Clear();
  // Clear; then clones of a list's children, or the text of any other writer read back.
  virtual void Assign(TTextWriter* writer);

  int32_t Count() const { return static_cast<int32_t>(mItems.size()); }
  // The child at an index, null out of range.
  TIniItem* Items(int32_t index) const;
  // The child objects in document order (null until the first one arrives).
  TObjectList* Objects() const { return mObjects; }
  // Position in the parent's Objects (objects) or the document's Sections (sections).
  int32_t ListIndex() const { return mListIndex; }
  // Where a new key goes: just after the last key.
  int32_t KeyInsertPos() const { return mKeyInsertPos; }
  int32_t NamedCount() const { return mNamedCount; }

  // The last child of class T (or derived) with that name.
  template <class T>
  T* FindItem(const std::u16string& name) {
    return static_cast<T*>(FindNamed(name, [](TIniItem* item) { return dynamic_cast<T*>(item) != nullptr; }));
  }
  TIniItem* FindKey(const std::u16string& name);
  TIniItem* FindKeyBytes(const TByteString& bytes, int32_t start = 0, int32_t count = kToEnd);
  // The key named prefix followed by the decimal digits of n, without building the name.
  TIniItem* FindNumberedKey(const std::u16string& prefix, int32_t n);
  // A child of exactly class TIniItem; a missing one is inserted at KeyInsertPos. Null for an
  // empty name.
  TIniItem* FindOrAddKey(const std::u16string& name);
  TIniItem* FindOrAddKeyBytes(const TByteString& bytes, int32_t start = 0, int32_t count = kToEnd);
  std::u16string ReadString(const std::u16string& name, const std::u16string& def);
  bool ReadBool(const std::u16string& name, bool def);
  void WriteString(const std::u16string& name, const std::u16string& value);
  TIniObject* FindObject(const std::u16string& name);
  // The last child object with that name whose class equals cls without regard to case.
  TIniObject* FindObjectOfClass(const std::u16string& name, const std::u16string& cls);
  TIniObject* FirstObject();
  // The object after a child object, null after the last.
  TIniObject* NextObject(TIniObject* object);

  // Insert at Count: the index, or -1 when refused.
  int32_t Add(TIniItem* item);
  // False (both lists unchanged) for a null item, an index outside 0..Count, or an item that is
  // this list or one of its ancestors. A section goes only into a document (else EInvalidCast).
  bool Insert(int32_t index, TIniItem* item);
  // Resolves "a:b:c": each part before a ":" selects a container, found or made (on a document
  // without parent a section, an empty part meaning the document; below it the last object of
  // that name, an empty part meaning the first object). The last part names any child item, else
  // a key found or made; a path ending in ":" gives the last container, an empty path this list.
  TIniItem* ResolvePath(const std::u16string& path);
  void WriteChildren(TTextSaver* saver, int32_t indent);
  // Empties the list and reads up to count bytes from the stream as raw UTF-8, as the body of an
  // object; false when fewer bytes arrive than asked for.
  bool LoadFromStreamRange(TStream* stream, int32_t count);

 protected:
  ~TIniList() override = default;
  using TItemTest = bool (*)(TIniItem* item);
  TIniItem* FindNamed(const std::u16string& name, TItemTest test);
  // A range of a WideString (start 1-based) as the name.
  TIniItem* FindNamedRange(const std::u16string& name, int32_t start, int32_t count, TItemTest test);
  TIniItem* FindNamedBytes(const TByteString& bytes, int32_t start, int32_t count, TItemTest test);
  // Reads a writer's text back by the rules of the list (a document reads a whole document).
  virtual void AssignText(const TByteString& text);

 private:
  friend class TIniItem;
  friend class TIniObject;
  friend class TIniSection;
  friend class TIniFile;
  friend class TObjectList;
  std::vector<TIniItem*> mItems;
  std::vector<TIniItem*> mNameIndex;  // chain heads; empty until a look-up needs it
  int32_t mNamedCount = 0;
  int32_t mKeyInsertPos = 0;
  TObjectList* mObjects = nullptr;
  int32_t mListIndex = -1;

  void RemoveChild(TIniItem* item);
  void EnsureNameIndex();
  void LinkName(TIniItem* item);
  void UnlinkName(TIniItem* item);
  TIniItem* FindOrAddKeyRaw(const TByteString& name);
};

// A nested block "object Name:Class" ... "end": Name is the object's name, Value its class.
class TIniObject : public TIniList {
 public:
  TIniObject() = default;
  TIniObject(const TByteString& name, const TByteString& cls) : TIniList() {
    SetRawName(name);
    SetRawValue(cls);
  }
  using TIniItem::WriteTo;

  // A new object; with a parent it goes in just after the parent's last child object, or at the
  // parent's KeyInsertPos when it has none, and the parent holds its reference.
  static TIniObject* Create(TIniList* parent, const std::u16string& name, const std::u16string& cls);

  void WriteTo(TTextSaver* saver, int32_t indent) override;
  // Registers the object in the parent's Objects, and unregisters it.
  void Attached(bool attached) override;
  TIniList* NewEmpty() override;

 protected:
  ~TIniObject() override = default;
};

// A section, written under its header line. It lives only in a document.
class TIniSection : public TIniList {
 public:
  // With the flag the section holds one empty item that stays its last child (keys go before
  // it) and is written as the blank line that closes the section.
  explicit TIniSection(bool withBlank = false);
  using TIniItem::WriteTo;

  void WriteTo(TTextSaver* saver, int32_t indent) override;
  // Registers the section in the document's Sections, and unregisters it.
  void Attached(bool attached) override;
  TIniList* NewEmpty() override;

 protected:
  ~TIniSection() override = default;
};

// The root of a document: a section without header whose own children are the lines before the
// first section, followed by the sections.
class TIniFile : public TIniSection {
 public:
  TIniFile();
  using TIniItem::WriteTo;
  using TIniList::ReadBool;
  using TIniList::ReadString;
  using TIniList::WriteString;

  // The inherited Dispose, then Sections freed.
  void Dispose() override;
  // Its children only.
  void WriteTo(TTextSaver* saver, int32_t indent) override;
  TIniList* NewEmpty() override;
  void Clear() override;
  void Assign(TTextWriter* writer) override;

  TSectionList* Sections() const { return mSections; }
  // Null when absent; an empty name gives the document itself.
  TIniSection* FindSection(const std::u16string& name);
  // A missing section is made with its blank item at the end of the document.
  TIniSection* FindOrAddSection(const std::u16string& name);
  // The section named by a range of UTF-8 bytes (never the document itself).
  TIniSection* FindSectionBytes(const TByteString& bytes, int32_t start = 0, int32_t count = kToEnd);

  std::u16string ReadString(const std::u16string& section, const std::u16string& key, const std::u16string& def);
  int32_t ReadInteger(const std::u16string& section, const std::u16string& key, int32_t def);
  double ReadFloat(const std::u16string& section, const std::u16string& key, double def);
  bool ReadBool(const std::u16string& section, const std::u16string& key, bool def);
  void ReadList(const std::u16string& section, const std::u16string& key, char separator, TCommaList& list);
  void WriteString(const std::u16string& section, const std::u16string& key, const std::u16string& value);
  void WriteInteger(const std::u16string& section, const std::u16string& key, int32_t value);
  void WriteFloat(const std::u16string& section, const std::u16string& key, double value);
  void WriteBool(const std::u16string& section, const std::u16string& key, bool value);

  // Each load first empties the document. The text is read by the stream's text reader: a UTF-8
  // mark is dropped, UTF-16LE converted, text without mark taken in the ANSI code page.
  bool LoadFromStream(TStream* stream);
  // Through the ReadFile hook ("RES:" names open program data).
  bool LoadFromFile(const std::u16string& fileName);
  // Reads the escaped one-value form; false on a bad escape (the document stays empty).
  bool LoadFromEscapedBytes(const TByteString& bytes);
  // False for a null stream or when writing fails.
  bool SaveToStream(TStream* stream, bool withBOM);
  // With the mark, into a temporary file beside the target that replaces it only when complete.
  bool SaveToFile(const std::u16string& fileName);
  // The text without mark, backslashes doubled and line breaks as "\n"; always true.
  bool SaveToEscapedBytes(TByteString& bytes);

 protected:
  ~TIniFile() override = default;
  void AssignText(const TByteString& text) override;

 private:
  friend class TIniSection;
  TSectionList* mSections;

};

// Nodes in ascending order of their Index; it holds no references.
class TObjectList : public TRefObject {
 public:
  TObjectList() = default;
  int32_t Count() const { return static_cast<int32_t>(mItems.size()); }
  // Null out of range.
  TIniList* Get(int32_t index) const;

 protected:
  ~TObjectList() override = default;

 private:
  friend class TIniObject;
  friend class TIniSection;
  friend class TIniFile;
  std::vector<TIniList*> mItems;
  void Register(TIniList* node);
  void Unregister(TIniList* node, const char* mismatch);
};

// The sections of a document.
class TSectionList : public TObjectList {
 public:
  TSectionList() = default;
  TIniSection* GetSection(int32_t index) const;

 protected:
  ~TSectionList() override = default;
};

// --- null-safe forms for chained look-ups ------------------------------------------------------

int32_t GetCount(const TObjectList* list);
TIniList* GetObject(const TObjectList* list, int32_t index);

std::u16string GetValue(const TIniItem* item);
TByteString GetRawValue(const TIniItem* item);
void SetValue(TIniItem* item, const std::u16string& value);
int32_t ReadInteger(const TIniItem* item, int32_t def);
int64_t ReadInt64(const TIniItem* item, int64_t def);
double ReadFloat(const TIniItem* item, double def);
bool ReadBool(const TIniItem* item, bool def);
// A null item gives the empty text with separator ",".
void ReadList(const TIniItem* item, char separator, TCommaList& list);
void WriteInteger(TIniItem* item, int32_t value);
void WriteInt64(TIniItem* item, int64_t value);
void WriteFloat(TIniItem* item, double value);
void WriteBool(TIniItem* item, bool value);
bool ValueEquals(const TIniItem* item, const std::u16string& text, bool caseSensitive);
int32_t ValueIndex(const TIniItem* item, const std::vector<std::u16string>& values, bool ignoreCase, int32_t def);
bool Detach(TIniItem* item);

TIniItem* FindKey(TIniList* list, const std::u16string& name);
TIniItem* FindKeyBytes(TIniList* list, const TByteString& bytes, int32_t start = 0, int32_t count = kToEnd);
TIniItem* FindNumberedKey(TIniList* list, const std::u16string& prefix, int32_t n);
TIniItem* FindOrAddKey(TIniList* list, const std::u16string& name);
TIniItem* FindOrAddKeyBytes(TIniList* list, const TByteString& bytes, int32_t start = 0, int32_t count = kToEnd);
std::u16string ReadString(TIniList* list, const std::u16string& name, const std::u16string& def);
bool ReadBool(TIniList* list, const std::u16string& name, bool def);
void WriteString(TIniList* list, const std::u16string& name, const std::u16string& value);
TIniObject* FindObject(TIniList* list, const std::u16string& name);
TIniObject* FindObjectOfClass(TIniList* list, const std::u16string& name, const std::u16string& cls);
TIniItem* ResolvePath(TIniList* list, const std::u16string& path);
void WriteChildren(TIniList* list, TTextSaver* saver, int32_t indent);
TIniSection* FindSection(TIniFile* ini, const std::u16string& name);

}  // namespace slm
