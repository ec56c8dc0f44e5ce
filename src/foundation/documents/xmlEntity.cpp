/*
 * Finds the entity object for a reference in XML text, either by name or by character number.
 * FindEntity sorts the two cases: "&#" with digits goes to CharEntity, the rest to FindNamed.
 * Named entities live in the hash list under mLock, while characters up to 0xFFFF are made on
 * first use in mUnits, a table of atomic slots that needs no lock. EntityStorage gives the one
 * shared storage, filled with the five predefined names.
 */
#include "foundation/documents/xmlEntity.h"

#include <string>

#include "foundation/text/kvUTF8.h"

namespace slm {

namespace {

constexpr uint32_t kMaxXmlCode = static_cast<uint32_t>(kMaxCodePoint);

std::u16string DecimalText(uint32_t value) {
  const std::string s = std::to_string(value);
  return std::u16string(s.begin(), s.end());
}

int DigitValue(char16_t c, bool hex) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (!hex) return -1;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

TEntityStorage::TEntityStorage() : THashList(251), mUnits(new std::atomic<TXMLEntity*>[65536]) {
  for (int i = 0; i < 65536; ++i) mUnits[i].store(nullptr, std::memory_order_relaxed);
}

void TEntityStorage::Dispose() {
  Clear(true);
  if (mUnits) {
    // Each filled slot owns one reference, which is released here.
    for (int i = 0; i < 65536; ++i) slm::Free(mUnits[i].exchange(nullptr));
    mUnits.reset();
  }
  THashList::Dispose();
}

TXMLEntity* TEntityStorage::AddEntity(const std::u16string& name, const std::u16string& text) {
  std::lock_guard<std::mutex> guard(mLock);
  TKeyItem* item = GetOrAdd(name);
  // A known name keeps its object and only gets the new text, so holders of that entity see the
  // change.
  if (item->Count() > 0) {
    auto* entity = static_cast<TXMLEntity*>(item->GetItem(0));
    entity->SetText(text);
    return entity;
  }
  TXMLEntity* entity = New<TXMLEntity>(name, text);
  item->Add(entity);
  return entity;
}

TRef<TXMLEntity> TEntityStorage::FindNamed(const std::u16string& name) {
  std::lock_guard<std::mutex> guard(mLock);
  TKeyItem* item = nullptr;
  if (!Find(name, item) || item->Count() == 0) return nullptr;
  return TRef<TXMLEntity>::Share(static_cast<TXMLEntity*>(item->GetItem(0)));
}

TRef<TXMLEntity> TEntityStorage::CharEntity(uint32_t code) {
  if (code > kMaxXmlCode) return nullptr;
  if (code > 0xFFFF) {
    // Made for the one use: caching a million possible characters is not worth it.
    const uint32_t v = code - 0x10000;
    // For 0x1F600, v is 0xF600, which gives the pair 0xD83D 0xDE00.
    std::u16string text{static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
    return MakeRef<TXMLEntity>(DecimalText(code), std::move(text));
  }
  std::atomic<TXMLEntity*>& slot = mUnits[code];
  TXMLEntity* entity = slot.load(std::memory_order_acquire);
  if (entity == nullptr) {
    TXMLEntity* made = New<TXMLEntity>(DecimalText(code), std::u16string(1, static_cast<char16_t>(code)));
    // If another thread filled the slot first, the exchange fails and loads that thread's pointer
    // into entity, so both return the same object.
    if (slot.compare_exchange_strong(entity, made, std::memory_order_acq_rel)) entity = made;
    else made->Free();  // another thread was first
  }
  return TRef<TXMLEntity>::Share(entity);
}

TRef<TXMLEntity> TEntityStorage::FindEntity(const std::u16string& text, int32_t start, int32_t count) {
  if (start < 0 || count <= 0 || static_cast<size_t>(start) >= text.size()) return nullptr;
  if (static_cast<size_t>(count) > text.size() - static_cast<size_t>(start))
    count = static_cast<int32_t>(text.size() - static_cast<size_t>(start));
  const char16_t* p = text.data() + start;
  if (count >= 3 && p[0] == u'&' && p[1] == u'#') {
    int32_t i = 2;
    const bool hex = p[2] == u'x' || p[2] == u'X';
    if (hex) ++i;
    uint32_t value = 0;
    int32_t digits = 0;
    for (; i < count; ++i) {
      const int d = DigitValue(p[i], hex);
      if (d < 0) break;
      // Past the last code point the value only has to stay out of range.
      if (value <= kMaxXmlCode) value = value * (hex ? 16u : 10u) + static_cast<uint32_t>(d);
      ++digits;
    }
    // "&#65;" and "&#x41;" both reach slot 65. Without digits, as in "&#x;", the text is looked up
    // as a name.
    if (digits > 0) return CharEntity(value);
  }
  return FindNamed(std::u16string(p, static_cast<size_t>(count)));
}

namespace {

// Frees the storage when the program ends.
struct TStorageHolder {
  TEntityStorage* Storage;
  TStorageHolder() : Storage(New<TEntityStorage>()) {
    // The keys include "&" and ";" because FindEntity looks up the reference as it stands in the
    // text.
    Storage->AddEntity(u"&lt;", u"<");
    Storage->AddEntity(u"&gt;", u">");
    Storage->AddEntity(u"&amp;", u"&");
    Storage->AddEntity(u"&apos;", u"'");
    Storage->AddEntity(u"&quot;", u"\"");
  }
  ~TStorageHolder() { FreeAndNil(Storage); }
};

}  // namespace

TEntityStorage* EntityStorage() {
  // A local static is built once, even when several threads make the first call together. The
  // holder keeps ownership, so callers must not free the pointer.
  static TStorageHolder holder;
  return holder.Storage;
}

}  // namespace slm
