// XML entities: the predefined named references and the character references, kept in one
// process-wide storage that the XML tree decodes references through. No other entities exist:
// documents cannot declare their own, and nothing is ever fetched from outside.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/core/SysObj2.h"
#include "foundation/core/kvHashLists.h"

namespace slm {

class TXMLEntity : public TRefObject {
 public:
  TXMLEntity(std::u16string name, std::u16string text) : mName(std::move(name)), mText(std::move(text)) {}

  const std::u16string& Name() const { return mName; }
  const std::u16string& Text() const { return mText; }
  void SetText(const std::u16string& text) { mText = text; }

 protected:
  ~TXMLEntity() override = default;

 private:
  std::u16string mName;
  std::u16string mText;
};

// Named entities keyed by their whole reference text ("&lt;"), compared with case, and the
// entities of single characters, made on first use (one per UTF-16 code unit).
class TEntityStorage : public THashList {
 public:
  TEntityStorage();
  void Dispose() override;

  // Adds a named entity; an existing name gets the new text. Meant for start-up: entities handed
  // out earlier change their text in place.
  TXMLEntity* AddEntity(const std::u16string& name, const std::u16string& text);
  // The named entity, or null.
  TRef<TXMLEntity> FindNamed(const std::u16string& name);
  // The entity of one character (name: its decimal number; text: the character, a surrogate pair
  // above U+FFFF). Null above U+10FFFF.
  TRef<TXMLEntity> CharEntity(uint32_t code);
  // The entity for the reference text[start, start + count) ("&" to ";" inclusive): "&#" with
  // decimal digits or "&#x" / "&#X" with hexadecimal ones give the character (digits end at the
  // first other character), anything else is looked up by name. Null when unknown.
  TRef<TXMLEntity> FindEntity(const std::u16string& text, int32_t start, int32_t count);

 protected:
  ~TEntityStorage() override = default;

 private:
  std::mutex mLock;  // the hash list's look-up cache is written on every look-up
  std::unique_ptr<std::atomic<TXMLEntity*>[]> mUnits;
};

// The process's storage, made on first use with the five predefined entities ("&lt;", "&gt;",
// "&amp;", "&apos;", "&quot;") and freed at exit.
TEntityStorage* EntityStorage();

}  // namespace slm
