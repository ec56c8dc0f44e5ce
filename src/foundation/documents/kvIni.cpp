/*
 * Keeps INI text as an editable tree of items, objects and sections and writes it back out.
 * TIniList owns its children and finds them by name through a hash index that is built at the
 * first look-up. Insert and RemoveChild keep the positions, that index, the place for new keys and
 * the side lists of objects and sections in step, so changes to a filled list go through them.
 * Text comes in through AssignText and leaves through WriteTo. The free functions at the end
 * accept null, which lets a failed look-up pass through to the default.
 */
#include "foundation/documents/kvIni.h"

#include <algorithm>
#include <exception>
#include <typeinfo>

#include "foundation/text/kvByteStringLists.h"
#include "foundation/text/kvByteStringUtils.h"
#include "foundation/documents/kvIniParser2.h"
#include "foundation/streams/kvStream.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/streams/kxFileStream.h"

namespace slm {

namespace {

// Must be a power of two: the chain is picked by masking the hash with the chain count minus one,
// and the count grows by doubling.
constexpr int32_t kMinNameChains = 16;
constexpr int32_t kRangeChunk = 65536;

// These words have no terminating zero, so the length is given at each use: 7 bytes with the
// space, 6 without it.
const uint8_t kObjectWord[] = {'o', 'b', 'j', 'e', 'c', 't', ' '};
const uint8_t kEndWord[] = {'e', 'n', 'd'};

// These tests are passed to the look-ups and decide which kind of item a name may find. A section
// test also accepts a TIniFile, which derives from TIniSection.
bool IsSection(TIniItem* item) { return dynamic_cast<TIniSection*>(item) != nullptr; }
bool IsObject(TIniItem* item) { return dynamic_cast<TIniObject*>(item) != nullptr; }
bool IsAnyItem(TIniItem*) { return true; }
bool IsKeyItem(TIniItem* item) { return item->IsKey(); }
// Compares the exact class, unlike the tests above: an item of a derived class does not pass.
bool IsPlainItem(TIniItem* item) { return typeid(*item) == typeid(TIniItem); }

void WriteRaw(TTextSaver* saver, const uint8_t* bytes, int32_t count) { saver->WriteBytes(bytes, 0, count); }
void WriteChar(TTextSaver* saver, char c) {
  const auto b = static_cast<uint8_t>(c);
  saver->WriteBytes(&b, 0, 1);
}

}  // namespace

// --- TIniItem ---------------------------------------------------------------------------------

void TIniItem::Dispose() {
  // The last reference went while the item was still in a list: it leaves the list.
  if (mParent != nullptr) mParent->RemoveChild(this);
  TTextWriter::Dispose();
}

void TIniItem::WriteTo(TTextSaver* saver) { WriteTo(saver, 0); }

// Name "a" with value "1" gives "a=1", and with an empty value "a=". An item without a name writes
// its value as the whole line; with both empty the result is a blank line without indent.
void TIniItem::WriteTo(TTextSaver* saver, int32_t indent) {
  if (!mName.IsEmpty() || !mValue.IsEmpty()) {
    saver->WriteIndent(indent);
    if (!mName.IsEmpty()) {
      saver->WriteByteString(mName);
      WriteChar(saver, '=');
    }
    if (!mValue.IsEmpty()) saver->WriteByteString(mValue);
  }
  saver->NewLine();
}

bool TIniItem::Contains(TIniList*) { return false; }

// Called by Insert once the item has its place, and by RemoveChild while it still has it. Objects
// and sections override it to enter and leave their side list.
void TIniItem::Attached(bool) {}

TIniItem* TIniItem::Clone() { return New<TIniItem>(mName, mValue); }

bool TIniItem::IsKey() { return !mName.IsEmpty(); }

void TIniItem::SetName(const std::u16string& name) { SetRawName(WideToByteString(name)); }

void TIniItem::SetRawName(const TByteString& name) {
  // Without a parent no index knows the item, so the name can simply be replaced.
  if (mParent == nullptr) {
    mName = name;
    return;
  }
  if (mName.IsEmpty() && name.IsEmpty()) return;
  // Same name in another case: the hash (case-insensitive) and so the index chain stay valid.
  if (!mName.IsEmpty() && !name.IsEmpty() && mName.CompareText(name) == 0) {
    mName = name;
    return;
  }
  TIniList* parent = mParent;
  const int32_t index = mIndex;
  // The item leaves under its old name, because the index finds its chain by the hash of that
  // name, and returns under the new one. Parent and position are saved first since RemoveChild
  // resets both. Changing mName in place would leave the item in the wrong chain.
  parent->RemoveChild(this);
  mName = name;
  parent->Insert(index, this);
}

void TIniItem::SetValue(const std::u16string& value) { mValue = WideToByteString(value); }

int32_t TIniItem::ReadInteger(int32_t def) const { return mValue.ToIntDef(def); }

int64_t TIniItem::ReadInt64(int64_t def) const { return mValue.ToInt64Def(def); }

double TIniItem::ReadFloat(double def) const { return mValue.ToFloatDef(def); }

// Just the single characters "1" and "0" count; "true", "01" or an empty value give the default.
bool TIniItem::ReadBool(bool def) const {
  if (mValue.Length() != 1) return def;
  const uint8_t b = mValue.GetByte(0);
  return b == '1' ? true : b == '0' ? false : def;
}

void TIniItem::ReadList(char separator, TCommaList& list) const { list.Split(mValue, separator); }

void TIniItem::WriteInteger(int32_t value) { mValue = IntToByteString(value); }

void TIniItem::WriteInt64(int64_t value) {
  TByteStringBuilder builder;
  builder.AddInt64(-1, value);
  mValue = builder.ToByteString();
}

void TIniItem::WriteFloat(double value) { mValue = FloatToByteString(16, value); }

void TIniItem::WriteBool(bool value) {
  static const TByteString kOne = BufferToByteString("1", 0, 1);
  static const TByteString kZero = BufferToByteString("0", 0, 1);
  mValue = value ? kOne : kZero;
}

bool TIniItem::ValueEquals(const std::u16string& text, bool caseSensitive) const {
  return (caseSensitive ? mValue.CompareWide(text) : mValue.CompareWideText(text)) == 0;
}

// The first match wins, so with values a, b, a the text a gives 0.
int32_t TIniItem::ValueIndex(const std::vector<std::u16string>& values, bool ignoreCase, int32_t def) const {
  for (size_t i = 0; i < values.size(); ++i)
    if (ValueEquals(values[i], !ignoreCase)) return static_cast<int32_t>(i);
  return def;
}

bool TIniItem::Detach() {
  if (mParent == nullptr) return false;
  // RemoveChild frees nothing: the list's reference is now the caller's to release.
  mParent->RemoveChild(this);
  return true;
}

// --- TIniList ---------------------------------------------------------------------------------

void TIniList::Dispose() {
  Clear();
  TIniItem::Dispose();
}

// Climbs from list to the root. Insert asks this of the item about to be added, with itself as the
// argument, and refuses the item if it is an ancestor.
bool TIniList::Contains(TIniList* list) {
  // An empty list is refused too: inserting it into itself would make a cycle.
  for (TIniList* p = list; p != nullptr; p = p->mParent)
    if (p == this) return true;
  return false;
}

TIniList* TIniList::Clone() {
  // NewEmpty makes the copy in the same class as this list. The copy has no parent yet, so its
  // name can be set directly.
  auto copy = TRef<TIniList>::Adopt(NewEmpty());
  copy->mName = mName;
  copy->mValue = mValue;
  for (TIniItem* child : mItems) {
    // Held until the list takes it: Add may refuse or raise.
    auto clone = TRef<TIniItem>::Adopt(child->Clone());
    if (copy->Add(clone.Get()) >= 0) clone.Detach();
  }
  // Adding the clones sets this position behind the last key, which need not match the original.
  // After a, a comment and b, removing b leaves position 2, while adding a and the comment again
  // gives 1.
  copy->mKeyInsertPos = mKeyInsertPos;
  return copy.Detach();
}

// A container is no key even when it has a name: FindKey passes over it, and it does not move the
// place for new keys.
bool TIniList::IsKey() { return false; }

TIniList* TIniList::NewEmpty() { return New<TIniList>(); }

// Resets the whole bookkeeping without calling Attached, which is why the side list and the list
// indexes are cleared by hand.
void TIniList::Clear() {
  FreeAndNil(mObjects);
  mKeyInsertPos = 0;
  mNameIndex.clear();
  mNamedCount = 0;
  std::vector<TIniItem*> items;
  // The list is already empty and consistent when the first child is released.
  items.swap(mItems);
  for (TIniItem* item : items) {
    // With the parent link gone, the child's Dispose does not call back into RemoveChild. All
    // children are unlinked before any is freed.
    item->mParent = nullptr;
    item->mIndex = -1;
    item->mNextSameHash = nullptr;
    if (auto* list = dynamic_cast<TIniList*>(item)) list->mListIndex = -1;
  }
  for (TIniItem* item : items) item->Free();
}

void TIniList::Assign(TTextWriter* writer) {
  if (writer == this) return;
  // The writer may hang below this list: hold it while the list empties.
  auto hold = TRef<TTextWriter>::Share(writer);
  // Runs before the null test, so assigning null empties the list.
  Clear();
  if (writer == nullptr) return;
  if (auto* source = dynamic_cast<TIniList*>(writer)) {
    const std::vector<TIniItem*> children = source->mItems;
    for (TIniItem* child : children) {
      // A section refused by a list that is no document raises: the clone must not stay behind.
      auto clone = TRef<TIniItem>::Adopt(child->Clone());
      if (Add(clone.Get()) >= 0) clone.Detach();
    }
    return;
  }
  // A writer that is no list has no items to clone: it is written out as text and parsed again.
  auto saver = MakeRef<TBytesTextSaver>();
  writer->WriteTo(saver.Get());
  saver->Close();
  AssignText(saver->TakeResult());
}

// Skips to the first line that carries content and lets that line decide where parsing starts.
// Nothing is cleared here; the text is added to what the list holds.
void TIniList::AssignText(const TByteString& text) {
  TIniParserParams state;
  state.Init(text);
  while (!state.AtEnd()) {
    const int32_t lineStart = state.Position;
    switch (ParseIniLine(state)) {
      case kIniValueLine:
        continue;  // leading comments and blank lines are skipped
      case kIniKeyLine:
        // The line has been read already; going back lets ParseText take this key too.
        state.Position = lineStart;
        ParseText(this, state, nullptr);
        return;
      case kIniSectionLine:
      case kIniObjectLine:
        // No step back here: parsing starts behind the header line, so its content lands directly
        // in this list and the header's own name is not taken over.
        ParseText(this, state, nullptr);
        return;
      default:
        return;
    }
  }
}

TIniItem* TIniList::Items(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return mItems[static_cast<size_t>(index)];
}

int32_t TIniList::Add(TIniItem* item) { return Insert(Count(), item) ? item->mIndex : -1; }

// Takes over the caller's reference when it returns true; after false or an exception the caller
// still has it. An item that sits in a list already is moved, and its single reference moves
// along.
bool TIniList::Insert(int32_t index, TIniItem* item) {
  if (item == nullptr || index < 0 || index > Count() || item->Contains(this)) return false;
  if (IsSection(item) && dynamic_cast<TIniFile*>(this) == nullptr) throw EInvalidCast("Invalid class typecast");
  if (item->mParent != nullptr) {
    TIniList* parent = item->mParent;
    const int32_t b = item->mIndex;
    if (parent == this) {
      // Placing an item before itself or directly behind itself changes nothing.
      if (index >= b && index <= b + 1) return true;
      // The index counts positions before the removal. Moving a to 3 in a, b, c, d leaves b, c, d,
      // so the target becomes 2 and the result is b, c, a, d.
      if (index > b + 1) --index;
    }
    parent->RemoveChild(item);
  }
  if (mItems.capacity() == 0) mItems.reserve(16);
  mItems.insert(mItems.begin() + index, item);
  // Renumbering has to precede LinkName and Attached, since both order their entries by these
  // positions.
  for (size_t i = static_cast<size_t>(index) + 1; i < mItems.size(); ++i) mItems[i]->mIndex = static_cast<int32_t>(i);
  item->mParent = this;
  item->mIndex = index;
  item->mNextSameHash = nullptr;
  if (!item->mName.IsEmpty()) {
    if (!mNameIndex.empty()) {
      // The index takes at most one name per chain on average. With 16 chains the sixteenth name
      // is still linked; the seventeenth drops the index, and the next look-up builds one with 32.
      if (static_cast<int32_t>(mNameIndex.size()) > mNamedCount) LinkName(item);
      else mNameIndex.clear();  // full: rebuilt larger at the next look-up
    }
    ++mNamedCount;
  }
  item->Attached(true);
  // An item put in front of the key position pushes it on by one; a key at or behind it moves the
  // position to just after itself. Other items behind it leave it alone.
  if (index < mKeyInsertPos) ++mKeyInsertPos;
  else if (item->IsKey()) mKeyInsertPos = index + 1;
  return true;
}

void TIniList::RemoveChild(TIniItem* item) {
  const int32_t index = item->mIndex;
  SLM_ASSERT(index >= 0 && index < Count() && mItems[static_cast<size_t>(index)] == item, "TIniItem.Index mismatch");
  // Comes first because the side list is reached through the parent link, which is cleared further
  // down.
  item->Attached(false);
  if (!item->mName.IsEmpty()) {
    // Needs the name the item was linked under and must run before the chain link is cleared.
    UnlinkName(item);
    --mNamedCount;
  }
  mItems.erase(mItems.begin() + index);
  for (size_t i = static_cast<size_t>(index); i < mItems.size(); ++i) mItems[i]->mIndex = static_cast<int32_t>(i);
  item->mParent = nullptr;
  item->mIndex = -1;
  item->mNextSameHash = nullptr;
  if (index < mKeyInsertPos) --mKeyInsertPos;
}

void TIniList::EnsureNameIndex() {
  // With no names there is nothing to build and the index stays empty. Callers test mNamedCount
  // first, because a mask made from an empty index would be all ones.
  if (!mNameIndex.empty() || mNamedCount == 0) return;
  // Doubles until every name could have a chain of its own: 16 serve up to 16 names, 17 need 32.
  int32_t chains = kMinNameChains;
  while (chains < mNamedCount) chains *= 2;
  mNameIndex.assign(static_cast<size_t>(chains), nullptr);
  const uint32_t mask = static_cast<uint32_t>(chains - 1);
  // Ascending Index, each at the head: every chain ends up in descending Index order.
  for (TIniItem* item : mItems) {
    if (item->mName.IsEmpty()) continue;
    TIniItem*& head = mNameIndex[item->mName.HashText() & mask];
    item->mNextSameHash = head;
    head = item;
  }
}

// Keeps the chain in descending Index order, as EnsureNameIndex builds it. A look-up therefore
// meets the last of several equal names first, whichever way the index came about.
void TIniList::LinkName(TIniItem* item) {
  const uint32_t mask = static_cast<uint32_t>(mNameIndex.size() - 1);
  TIniItem** link = &mNameIndex[item->mName.HashText() & mask];
  while (*link != nullptr && (*link)->mIndex > item->mIndex) link = &(*link)->mNextSameHash;
  item->mNextSameHash = *link;
  *link = item;
}

void TIniList::UnlinkName(TIniItem* item) {
  if (mNameIndex.empty()) return;
  const uint32_t mask = static_cast<uint32_t>(mNameIndex.size() - 1);
  // Walks the links themselves, so removing the head needs no special case.
  for (TIniItem** link = &mNameIndex[item->mName.HashText() & mask]; *link != nullptr; link = &(*link)->mNextSameHash) {
    if (*link == item) {
      *link = item->mNextSameHash;
      break;
    }
  }
  item->mNextSameHash = nullptr;
}

TIniItem* TIniList::FindNamed(const std::u16string& name, TItemTest test) {
  // Ranges in wide strings start at 1 here, while byte ranges start at 0.
  return FindNamedRange(name, 1, static_cast<int32_t>(name.size()), test);
}

TIniItem* TIniList::FindNamedRange(const std::u16string& name, int32_t start, int32_t count, TItemTest test) {
  if (count <= 0 || mNamedCount == 0) return nullptr;
  EnsureNameIndex();
  const uint32_t mask = static_cast<uint32_t>(mNameIndex.size() - 1);
  const uint32_t hash = HashWideText(name, start, count);
  // Different names can share a chain, so a matching hash is not enough and the text is compared
  // too. The kind test comes first: an object and a key of the same name don't hide each other.
  for (TIniItem* item = mNameIndex[hash & mask]; item != nullptr; item = item->mNextSameHash)
    if (test(item) && item->mName.CompareWideText(name, start, count) == 0) return item;
  return nullptr;
}

TIniItem* TIniList::FindNamedBytes(const TByteString& bytes, int32_t start, int32_t count, TItemTest test) {
  // Adjusts start and count in place, so kToEnd becomes the real length before it is hashed.
  ClipByteRange(bytes.Length(), start, count);
  if (count == 0 || mNamedCount == 0) return nullptr;
  EnsureNameIndex();
  const uint32_t mask = static_cast<uint32_t>(mNameIndex.size() - 1);
  const uint32_t hash = bytes.HashText(start, count);
  for (TIniItem* item = mNameIndex[hash & mask]; item != nullptr; item = item->mNextSameHash)
    if (test(item) && item->mName.CompareText(bytes, start, count) == 0) return item;
  return nullptr;
}

TIniItem* TIniList::FindKey(const std::u16string& name) { return FindNamed(name, IsKeyItem); }

TIniItem* TIniList::FindKeyBytes(const TByteString& bytes, int32_t start, int32_t count) {
  return FindNamedBytes(bytes, start, count, IsKeyItem);
}

// Finds the key made of prefix and number without building the joined string. For prefix "Item"
// and 12 it hashes "Item", continues with "12", then checks that a name ends in those two bytes
// and that the four before them match the prefix.
TIniItem* TIniList::FindNumberedKey(const std::u16string& prefix, int32_t n) {
  if (mNamedCount == 0) return nullptr;
  // Room for the longest 32-bit number, "-2147483648", which takes 11 bytes.
  uint8_t digits[12];
  const int32_t digitCount = IntToDecimalBytes(n, digits, sizeof digits, 0);
  if (digitCount <= 0) return nullptr;
  EnsureNameIndex();
  const uint32_t mask = static_cast<uint32_t>(mNameIndex.size() - 1);
  // The digits are ASCII and unchanged by case folding: they continue the prefix's hash.
  const uint32_t hash =
      HashBytes(HashWideText(prefix, 1, static_cast<int32_t>(prefix.size())), digits, 0, digitCount);
  for (TIniItem* item = mNameIndex[hash & mask]; item != nullptr; item = item->mNextSameHash) {
    const int32_t length = item->mName.Length();
    // A shorter name would make the offset into its data negative.
    if (length < digitCount || !item->IsKey()) continue;
    if (!std::equal(digits, digits + digitCount, item->mName.Data() + (length - digitCount))) continue;
    if (item->mName.CompareWideRangeText(0, length - digitCount, prefix) == 0) return item;
  }
  return nullptr;
}

// A new key goes behind the existing keys but ahead of trailing blank lines, comments and objects.
// An empty name yields null, which the null-safe writers then ignore.
TIniItem* TIniList::FindOrAddKeyRaw(const TByteString& name) {
  if (name.IsEmpty()) return nullptr;
  if (TIniItem* item = FindNamedBytes(name, 0, kToEnd, IsPlainItem)) return item;
  TIniItem* item = New<TIniItem>(name, EmptyByteString);
  if (!Insert(mKeyInsertPos, item)) {
    item->Free();
    return nullptr;
  }
  return item;
}

TIniItem* TIniList::FindOrAddKey(const std::u16string& name) { return FindOrAddKeyRaw(WideToByteString(name)); }

TIniItem* TIniList::FindOrAddKeyBytes(const TByteString& bytes, int32_t start, int32_t count) {
  if (TIniItem* item = FindKeyBytes(bytes, start, count)) return item;
  ClipByteRange(bytes.Length(), start, count);
  if (count == 0) return nullptr;
  // The bytes are used as they are when the range covers them all; otherwise the part is copied
  // out.
  return FindOrAddKeyRaw(start == 0 && count == bytes.Length() ? bytes : BufferToByteString(bytes.Data(), start, count));
}

// The default stands in for a missing key; a key with an empty value returns that empty value.
std::u16string TIniList::ReadString(const std::u16string& name, const std::u16string& def) {
  TIniItem* item = FindKey(name);
  return item != nullptr ? item->GetValue() : def;
}

bool TIniList::ReadBool(const std::u16string& name, bool def) { return slm::ReadBool(FindKey(name), def); }

void TIniList::WriteString(const std::u16string& name, const std::u16string& value) {
  slm::SetValue(FindOrAddKey(name), value);
}

TIniObject* TIniList::FindObject(const std::u16string& name) {
  return static_cast<TIniObject*>(FindNamed(name, IsObject));
}

// Goes on past objects with the right name but another class, which FindObject would have
// returned.
TIniObject* TIniList::FindObjectOfClass(const std::u16string& name, const std::u16string& cls) {
  if (name.empty() || mNamedCount == 0) return nullptr;
  EnsureNameIndex();
  const uint32_t mask = static_cast<uint32_t>(mNameIndex.size() - 1);
  const uint32_t hash = HashWideText(name, 1, static_cast<int32_t>(name.size()));
  for (TIniItem* item = mNameIndex[hash & mask]; item != nullptr; item = item->mNextSameHash)
    if (IsObject(item) && item->mName.CompareWideText(name) == 0 && item->mValue.CompareWideText(cls) == 0)
      return static_cast<TIniObject*>(item);
  return nullptr;
}

TIniObject* TIniList::FirstObject() { return static_cast<TIniObject*>(slm::GetObject(mObjects, 0)); }

TIniObject* TIniList::NextObject(TIniObject* object) {
  SLM_ASSERT(object != nullptr && object->mParent == this, "TIniList.NextObject: not a child object");
  // Behind the last object the index is out of range and Get returns null, which ends a walk begun
  // with FirstObject.
  return static_cast<TIniObject*>(slm::GetObject(mObjects, object->mListIndex + 1));
}

// Follows parts separated by ":" and creates what is missing, so a look-up can change the tree. On
// a root document "Main:Box:Width" finds or makes section Main, in it object Box, and returns the
// item Width there or adds it as a key.
TIniItem* TIniList::ResolvePath(const std::u16string& path) {
  if (path.empty()) return this;
  TIniList* current = this;
  size_t start = 0;
  for (size_t colon = path.find(u':'); colon != std::u16string::npos; colon = path.find(u':', start)) {
    // Parts are looked up in place; a string is made only for a container that must be created.
    const auto partStart = static_cast<int32_t>(start + 1);
    const auto partLength = static_cast<int32_t>(colon - start);
    start = colon + 1;
    auto* document = dynamic_cast<TIniFile*>(current);
    // Parts name sections only directly under a document without a parent; anywhere else they name
    // objects. An empty part here stays at the document, so ":Key" means a key outside the
    // sections.
    if (document != nullptr && document->Parent() == nullptr) {
      if (partLength == 0) continue;
      TIniItem* section = document->FindNamedRange(path, partStart, partLength, IsSection);
      current = section != nullptr ? static_cast<TIniSection*>(section)
                                   : document->FindOrAddSection(path.substr(static_cast<size_t>(partStart - 1),
                                                                            static_cast<size_t>(partLength)));
    } else if (partLength > 0) {
      TIniItem* object = current->FindNamedRange(path, partStart, partLength, IsObject);
      current = object != nullptr ? static_cast<TIniObject*>(object)
                                  : TIniObject::Create(current,
                                                       path.substr(static_cast<size_t>(partStart - 1),
                                                                   static_cast<size_t>(partLength)),
                                                       std::u16string());
    } else {
      // Inside a section or object an empty part stands for the first object, and a nameless one
      // is made when there is none.
      TIniObject* object = current->FirstObject();
      current = object != nullptr ? object : TIniObject::Create(current, std::u16string(), std::u16string());
    }
    if (current == nullptr) return nullptr;
  }
  // A path that ends in ":" means the container itself.
  if (start >= path.size()) return current;
  const auto lastStart = static_cast<int32_t>(start + 1);
  const auto lastLength = static_cast<int32_t>(path.size() - start);
  // The last part may name an item of any kind, a section or object included, before a key is
  // added.
  if (TIniItem* item = current->FindNamedRange(path, lastStart, lastLength, IsAnyItem)) return item;
  return current->FindOrAddKeyBytes(WideToByteString(path, lastStart, lastLength));
}

void TIniList::WriteChildren(TTextSaver* saver, int32_t indent) {
  for (size_t i = 0; i < mItems.size(); ++i) mItems[i]->WriteTo(saver, indent);
}

bool TIniList::LoadFromStreamRange(TStream* stream, int32_t count) {
  Clear();
  if (stream == nullptr) return false;
  try {
    int64_t want = count < 0 ? 0 : count;
    // When the stream knows its size, a count beyond the end is cut down: 100 wanted with 40 left
    // reads 40 and succeeds. Without a known size, coming up short is a failure below.
    if (stream->GetSize() >= 0) want = std::min<int64_t>(want, std::max<int64_t>(stream->GetRemaining(), 0));
    // Read in pieces: a stream that cannot tell its size gets no allocation for bytes it lacks.
    std::vector<uint8_t> bytes;
    int64_t got = 0;
    while (got < want) {
      const auto piece = static_cast<int32_t>(std::min<int64_t>(want - got, kRangeChunk));
      bytes.resize(static_cast<size_t>(got + piece));
      // One read may deliver less than asked; the loop goes on behind what has arrived and trims
      // the buffer at the end.
      const int32_t n = stream->Read(std::span<uint8_t>(bytes.data(), bytes.size()), static_cast<int32_t>(got), piece);
      if (n <= 0) break;
      got += n;
    }
    if (got < want) return false;
    bytes.resize(static_cast<size_t>(got));
    TIniParserParams state;
    state.Init(BytesToByteString(MakeDynByteArray(std::move(bytes))));
    ParseText(this, state, nullptr);
    return true;
  } catch (const std::exception&) {
    // An exception in the middle of parsing must not leave half a tree.
    Clear();
    return false;
  }
}

// --- TIniObject -------------------------------------------------------------------------------

TIniObject* TIniObject::Create(TIniList* parent, const std::u16string& name, const std::u16string& cls) {
  TIniObject* object = New<TIniObject>(WideToByteString(name), WideToByteString(cls));
  // Without a parent the caller owns the new object; otherwise the parent holds the reference and
  // the result is a plain pointer.
  if (parent == nullptr) return object;
  // New objects line up behind the last object. The first one goes right behind the keys.
  int32_t index = parent->mKeyInsertPos;
  // The side list is sorted by position, so its last entry is the object furthest down.
  if (GetCount(parent->mObjects) > 0) index = parent->mObjects->mItems.back()->Index() + 1;
  if (!parent->Insert(index, object)) {
    object->Free();
    return nullptr;
  }
  return object;
}

// Writes the header, the children two columns deeper and a closing "end". Name "a" without class
// gives "object a", and name "a:b" without class gives "object a:b:", which reads back with the
// whole name.
void TIniObject::WriteTo(TTextSaver* saver, int32_t indent) {
  const TByteString& name = RawName();
  const TByteString& cls = GetRawValue();
  saver->WriteIndent(indent);
  if (name.IsEmpty() && cls.IsEmpty()) {
    WriteRaw(saver, kObjectWord, 6);
  } else {
    WriteRaw(saver, kObjectWord, 7);
    saver->WriteByteString(name);
    // The reader splits at the last ":", so a name holding one needs the colon even without class.
    const bool nameHasColon =
        name.Length() > 0 && std::find(name.Data(), name.Data() + name.Length(), ':') != name.Data() + name.Length();
    if (!cls.IsEmpty() || nameHasColon) WriteChar(saver, ':');
    if (!cls.IsEmpty()) saver->WriteByteString(cls);
  }
  saver->NewLine();
  WriteChildren(saver, indent + 2);
  saver->WriteIndent(indent);
  WriteRaw(saver, kEndWord, 3);
  saver->NewLine();
}

void TIniObject::Attached(bool attached) {
  TIniList* parent = Parent();
  if (parent == nullptr) return;
  if (attached) {
    // Made with the first object, so lists without objects carry none. Look-ups go through
    // slm::GetObject, which takes null.
    if (parent->mObjects == nullptr) parent->mObjects = New<TObjectList>();
    parent->mObjects->Register(this);
  } else if (parent->mObjects != nullptr) {
    parent->mObjects->Unregister(this, "TIniObject.ObjectIndex mismatch");
  }
}

TIniList* TIniObject::NewEmpty() { return New<TIniObject>(); }

// --- TIniSection ------------------------------------------------------------------------------

TIniSection::TIniSection(bool withBlank) {
  // The blank item is no key and leaves the key position at 0, so new keys are placed above it and
  // the blank line stays at the section's end.
  if (withBlank) Add(New<TIniItem>());
}

void TIniSection::WriteTo(TTextSaver* saver, int32_t indent) {
  WriteChar(saver, '[');
  saver->WriteByteString(RawName());
  WriteChar(saver, ']');
  saver->NewLine();
  // Same indent as the header, and no closing line: unlike an object, a section has no end mark.
  WriteChildren(saver, indent);
}

void TIniSection::Attached(bool attached) {
  auto* document = dynamic_cast<TIniFile*>(Parent());
  // Sections register with a document's mSections, so no other parent will do. Insert makes the
  // same check before it changes anything.
  if (document == nullptr) throw EInvalidCast("Invalid class typecast");
  if (attached) document->mSections->Register(this);
  else document->mSections->Unregister(this, "TIniSection.SectionIndex mismatch");
}

// No blank line here: Clone copies the children, and the original's own blank line comes with
// them.
TIniList* TIniSection::NewEmpty() { return New<TIniSection>(false); }

// --- TIniFile ---------------------------------------------------------------------------------

TIniFile::TIniFile() : TIniSection(false), mSections(New<TSectionList>()) {}

void TIniFile::Dispose() {
  TIniSection::Dispose();
  // Freed after the inherited Dispose, so the section list is still there while the children
  // leave.
  FreeAndNil(mSections);
}

void TIniFile::WriteTo(TTextSaver* saver, int32_t indent) { WriteChildren(saver, indent); }

TIniList* TIniFile::NewEmpty() { return New<TIniFile>(); }

void TIniFile::Clear() {
  // The pointers go before the sections are released, or the list would point at freed nodes for a
  // while.
  if (mSections != nullptr) mSections->mItems.clear();
  TIniList::Clear();
}

void TIniFile::Assign(TTextWriter* writer) { TIniList::Assign(writer); }

void TIniFile::AssignText(const TByteString& text) {
  TIniParserParams state;
  state.Init(text);
  // The document passes itself as the last argument, where the plain lists pass null. Old content
  // is not cleared here; the loading methods do that first.
  ParseText(this, state, this);
}

TIniSection* TIniFile::FindSection(const std::u16string& name) {
  // The empty name stands for the document itself, that is for keys outside the sections.
  // FindSectionBytes has no such case: an empty range gives null there.
  if (name.empty()) return this;
  return static_cast<TIniSection*>(FindNamed(name, IsSection));
}

TIniSection* TIniFile::FindSectionBytes(const TByteString& bytes, int32_t start, int32_t count) {
  return static_cast<TIniSection*>(FindNamedBytes(bytes, start, count, IsSection));
}

TIniSection* TIniFile::FindOrAddSection(const std::u16string& name) {
  if (TIniSection* section = FindSection(name)) return section;
  TIniSection* section = New<TIniSection>(true);
  // Named before it is added, so Insert can index it at once instead of through a rename.
  section->SetName(name);
  if (Add(section) < 0) {
    section->Free();
    return nullptr;
  }
  return section;
}

std::u16string TIniFile::ReadString(const std::u16string& section, const std::u16string& key,
                                    const std::u16string& def) {
  // A missing section gives null, FindKey passes that on and the default is returned. Reading
  // creates no section or key.
  TIniItem* item = slm::FindKey(FindSection(section), key);
  return item != nullptr ? item->GetValue() : def;
}

int32_t TIniFile::ReadInteger(const std::u16string& section, const std::u16string& key, int32_t def) {
  return slm::ReadInteger(slm::FindKey(FindSection(section), key), def);
}

double TIniFile::ReadFloat(const std::u16string& section, const std::u16string& key, double def) {
  return slm::ReadFloat(slm::FindKey(FindSection(section), key), def);
}

bool TIniFile::ReadBool(const std::u16string& section, const std::u16string& key, bool def) {
  return slm::ReadBool(slm::FindKey(FindSection(section), key), def);
}

void TIniFile::ReadList(const std::u16string& section, const std::u16string& key, char separator,
                        TCommaList& list) {
  slm::ReadList(slm::FindKey(FindSection(section), key), separator, list);
}

void TIniFile::WriteString(const std::u16string& section, const std::u16string& key, const std::u16string& value) {
  // Writing creates the section and the key when they are missing. With an empty key the section
  // may still be created, but no value is stored.
  slm::SetValue(slm::FindOrAddKey(FindOrAddSection(section), key), value);
}

void TIniFile::WriteInteger(const std::u16string& section, const std::u16string& key, int32_t value) {
  slm::WriteInteger(slm::FindOrAddKey(FindOrAddSection(section), key), value);
}

void TIniFile::WriteFloat(const std::u16string& section, const std::u16string& key, double value) {
  slm::WriteFloat(slm::FindOrAddKey(FindOrAddSection(section), key), value);
}

void TIniFile::WriteBool(const std::u16string& section, const std::u16string& key, bool value) {
  slm::WriteBool(slm::FindOrAddKey(FindOrAddSection(section), key), value);
}

bool TIniFile::LoadFromStream(TStream* stream) {
  // Runs before anything can fail, so a failed load leaves the document empty, not with its former
  // content.
  Clear();
  if (stream == nullptr) return false;
  TDynByteArray bytes;
  if (stream->ReadTextAsUTF8(bytes, 0) == 0) return false;
  AssignText(BytesToByteString(bytes));
  return true;
}

bool TIniFile::LoadFromFile(const std::u16string& fileName) {
  Clear();
  auto stream = TRef<TStream>::Adopt(ReadFile(fileName));
  if (!stream) return false;
  return LoadFromStream(stream.Get());
}

bool TIniFile::LoadFromEscapedBytes(const TByteString& bytes) {
  Clear();
  TByteString text;
  // Bytes that can't be unescaped also leave an empty document, since Clear has run.
  if (!TryUnescapeIniBytes(bytes, 0, kToEnd, text)) return false;
  AssignText(text);
  return true;
}

bool TIniFile::SaveToStream(TStream* stream, bool withBOM) {
  if (stream == nullptr) return false;
  auto saver = MakeRef<TStreamTextSaver>(stream, false);
  try {
    if (withBOM) saver->WriteBOM();
    WriteTo(saver.Get(), 0);
    // The final flush belongs to the save: its failure is a failed save, not a failed release.
    saver->Close();
    return true;
  } catch (const std::exception&) {
    // Nothing more goes to a stream that failed, not even on release.
    saver->Discard();
    return false;
  }
}

bool TIniFile::SaveToFile(const std::u16string& fileName) {
  try {
    // A fresh file beside the target replaces it only when complete: a failed write leaves the
    // old settings as they were (released without Commit, the temporary file goes).
    auto stream = MakeRef<TSafeFileStream>(fileName);
    // Leaving here skips Commit, so the target keeps its old content. SaveToStream has closed its
    // saver by the time it returns true, which puts the last bytes ahead of Commit.
    if (!SaveToStream(stream.Get(), true)) return false;
    stream->Commit();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TIniFile::SaveToEscapedBytes(TByteString& bytes) {
  auto saver = MakeRef<TValueTextSaver>();
  WriteTo(saver.Get(), 0);
  saver->Close();
  bytes = saver->TakeResult();
  return true;
}

// --- TObjectList ------------------------------------------------------------------------------

TIniList* TObjectList::Get(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return mItems[static_cast<size_t>(index)];
}

// Keeps the list sorted by position in the parent; it takes no reference on the node. The usual
// case appends, and a node that belongs further forward finds its place by binary search. With
// entries at positions 2 and 7, a node at 4 goes to slot 1 and the one at 7 moves to slot 2.
void TObjectList::Register(TIniList* node) {
  if (mItems.empty()) mItems.reserve(8);
  size_t position = mItems.size();
  if (!mItems.empty() && mItems.back()->Index() > node->Index()) {
    position = static_cast<size_t>(
        std::upper_bound(mItems.begin(), mItems.end(), node->Index(),
                         [](int32_t index, const TIniList* other) { return index < other->Index(); }) -
        mItems.begin());
  }
  mItems.insert(mItems.begin() + static_cast<std::ptrdiff_t>(position), node);
  for (size_t i = position; i < mItems.size(); ++i) mItems[i]->mListIndex = static_cast<int32_t>(i);
}

// The stored list index gives the slot without a search. The assertion catches an index out of
// step with the list, and mismatch tells objects and sections apart in its message.
void TObjectList::Unregister(TIniList* node, const char* mismatch) {
  const int32_t index = node->mListIndex;
  SLM_ASSERT(index >= 0 && index < Count() && mItems[static_cast<size_t>(index)] == node, mismatch);
  mItems.erase(mItems.begin() + index);
  for (size_t i = static_cast<size_t>(index); i < mItems.size(); ++i) mItems[i]->mListIndex = static_cast<int32_t>(i);
  node->mListIndex = -1;
}

TIniSection* TSectionList::GetSection(int32_t index) const { return static_cast<TIniSection*>(Get(index)); }

// --- null-safe forms --------------------------------------------------------------------------

int32_t GetCount(const TObjectList* list) { return list != nullptr ? list->Count() : 0; }

// Null stands for a list not made yet and behaves like an empty one.
TIniList* GetObject(const TObjectList* list, int32_t index) { return list != nullptr ? list->Get(index) : nullptr; }

std::u16string GetValue(const TIniItem* item) { return item != nullptr ? item->GetValue() : std::u16string(); }

TByteString GetRawValue(const TIniItem* item) { return item != nullptr ? item->GetRawValue() : EmptyByteString; }

void SetValue(TIniItem* item, const std::u16string& value) {
  if (item != nullptr) item->SetValue(value);
}

int32_t ReadInteger(const TIniItem* item, int32_t def) { return item != nullptr ? item->ReadInteger(def) : def; }

int64_t ReadInt64(const TIniItem* item, int64_t def) { return item != nullptr ? item->ReadInt64(def) : def; }

double ReadFloat(const TIniItem* item, double def) { return item != nullptr ? item->ReadFloat(def) : def; }

bool ReadBool(const TIniItem* item, bool def) { return item != nullptr ? item->ReadBool(def) : def; }

void ReadList(const TIniItem* item, char separator, TCommaList& list) {
  if (item != nullptr) item->ReadList(separator, list);
  else list.Split(EmptyByteString, ',');
}

void WriteInteger(TIniItem* item, int32_t value) {
  if (item != nullptr) item->WriteInteger(value);
}

void WriteInt64(TIniItem* item, int64_t value) {
  if (item != nullptr) item->WriteInt64(value);
}

void WriteFloat(TIniItem* item, double value) {
  if (item != nullptr) item->WriteFloat(value);
}

void WriteBool(TIniItem* item, bool value) {
  if (item != nullptr) item->WriteBool(value);
}

bool ValueEquals(const TIniItem* item, const std::u16string& text, bool caseSensitive) {
  // A missing item equals nothing, not even an empty text.
  return item != nullptr && item->ValueEquals(text, caseSensitive);
}

int32_t ValueIndex(const TIniItem* item, const std::vector<std::u16string>& values, bool ignoreCase, int32_t def) {
  return item != nullptr ? item->ValueIndex(values, ignoreCase, def) : def;
}

// False both for a missing item and for one that is in no list; true means the caller now has the
// reference.
bool Detach(TIniItem* item) { return item != nullptr && item->Detach(); }

TIniItem* FindKey(TIniList* list, const std::u16string& name) { return list != nullptr ? list->FindKey(name) : nullptr; }

TIniItem* FindKeyBytes(TIniList* list, const TByteString& bytes, int32_t start, int32_t count) {
  return list != nullptr ? list->FindKeyBytes(bytes, start, count) : nullptr;
}

TIniItem* FindNumberedKey(TIniList* list, const std::u16string& prefix, int32_t n) {
  return list != nullptr ? list->FindNumberedKey(prefix, n) : nullptr;
}

TIniItem* FindOrAddKey(TIniList* list, const std::u16string& name) {
  return list != nullptr ? list->FindOrAddKey(name) : nullptr;
}

TIniItem* FindOrAddKeyBytes(TIniList* list, const TByteString& bytes, int32_t start, int32_t count) {
  return list != nullptr ? list->FindOrAddKeyBytes(bytes, start, count) : nullptr;
}

std::u16string ReadString(TIniList* list, const std::u16string& name, const std::u16string& def) {
  return list != nullptr ? list->ReadString(name, def) : def;
}

bool ReadBool(TIniList* list, const std::u16string& name, bool def) {
  return list != nullptr ? list->ReadBool(name, def) : def;
}

void WriteString(TIniList* list, const std::u16string& name, const std::u16string& value) {
  if (list != nullptr) list->WriteString(name, value);
}

TIniObject* FindObject(TIniList* list, const std::u16string& name) {
  return list != nullptr ? list->FindObject(name) : nullptr;
}

TIniObject* FindObjectOfClass(TIniList* list, const std::u16string& name, const std::u16string& cls) {
  return list != nullptr ? list->FindObjectOfClass(name, cls) : nullptr;
}

TIniItem* ResolvePath(TIniList* list, const std::u16string& path) {
  return list != nullptr ? list->ResolvePath(path) : nullptr;
}

void WriteChildren(TIniList* list, TTextSaver* saver, int32_t indent) {
  if (list != nullptr && saver != nullptr) list->WriteChildren(saver, indent);
}

TIniSection* FindSection(TIniFile* ini, const std::u16string& name) {
  // Without a document even the empty name finds nothing.
  return ini != nullptr ? ini->FindSection(name) : nullptr;
}

}  // namespace slm
