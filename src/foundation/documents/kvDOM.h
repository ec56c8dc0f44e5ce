// The XML tree: elements, text, comment and CDATA nodes under a named root, read from a stream
// and walked by element name. The suite reads XML and never writes it. Attribute values and text
// are kept as read; references are decoded when they are asked for.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TStream;
class TXMLAnalyzer;
class TXMLEntity;  // xmlEntity.h

struct TAttribute {
  std::u16string Name;
  std::u16string Value;  // as read: references undecoded
  std::u16string Extra;  // never filled by the reader
};

// A node. A parent holds one reference on each child; siblings and the parent are plain links.
class TXMLElement : public TRefObject {
 public:
  TXMLElement() = default;

  // Leaves the parent, drops the attributes.
  void Dispose() override;

  virtual TXMLElement* GetChild(int32_t index);
  virtual int32_t ChildCount();
  virtual int32_t GetAttributeCount();
  virtual TXMLElement* GetNextSibling();
  virtual TXMLElement* GetPrevSibling();
  virtual std::u16string GetName() = 0;
  // The node a start tag of that name becomes (not yet inserted), or null when refused.
  virtual TXMLElement* CreateChild(const std::u16string& name);
  virtual bool AcceptChild(const std::u16string& name);
  // The entity for one reference text[start, start + count), or null when unknown.
  virtual TRef<TXMLEntity> FindEntity(const std::u16string& text, int32_t start, int32_t count);
  // Inserts at an index from 0 to ChildCount and takes over the caller's reference; false when
  // refused (the caller keeps its reference).
  virtual bool InsertChild(int32_t index, TXMLElement* child) = 0;
  // Takes the child out and hands the parent's reference to the caller; false when not a child.
  virtual bool RemoveChild(TXMLElement* child) = 0;
  virtual bool SetEmptyFlag(bool flag) = 0;
  // Negative: attributes are refused while loading.
  virtual int32_t AttributeMode();
  virtual bool AcceptAttribute(const std::u16string& name, const std::u16string& value);
  // The value GetAttribute gives for an absent attribute.
  virtual void DefaultAttribute(const std::u16string& name, std::u16string& value);
  // The concatenated text of the children, references decoded.
  virtual std::u16string GetText();
  // A non-empty text becomes a new text child at the end.
  virtual void AddText(const std::u16string& text);
  // The character position of the node's start tag in the input.
  virtual void SetSourcePosition(int64_t position);

  // Tree building from the analyzer's tokens; false when the tree cannot be completed.
  virtual bool LoadEmptyElement(TXMLAnalyzer* analyzer);
  virtual bool LoadElement(TXMLAnalyzer* analyzer);
  virtual bool Load(TXMLAnalyzer* analyzer);
  virtual bool LoadText(TXMLAnalyzer* analyzer);
  virtual bool LoadComment(TXMLAnalyzer* analyzer);
  virtual bool LoadCDATA(TXMLAnalyzer* analyzer);
  // True ends the load early (with success).
  virtual bool StopLoading();
  // The child named by the current start tag, inserted at the end and given its position; nil
  // when it cannot be made or inserted.
  TXMLElement* AddTagChild(TXMLAnalyzer* analyzer, std::u16string& name);
  // Called after a child element was read completely.
  virtual void ChildLoaded(TXMLElement* child);

  // CreateChild, then InsertChild: the new child (held by this node), or null.
  virtual TXMLElement* InsertNew(int32_t index, const std::u16string& name);
  virtual TXMLElement* AddNew(const std::u16string& name);
  // A new node of the same class; the caller holds its reference.
  virtual TXMLElement* NewEmpty() = 0;
  // Copies the attributes (and what the subclasses add).
  virtual void Assign(TXMLElement* source);

  TXMLElement* Parent() const { return mParent; }
  TXMLElement* NextSibling() const { return mNextSibling; }
  TXMLElement* PrevSibling() const { return mPrevSibling; }

  // The first child of that name (compared with case), or null.
  TXMLElement* FindChild(const std::u16string& name);
  // The next child of that name after a given child (the first when after is null).
  TXMLElement* FindNextChild(const std::u16string& name, TXMLElement* after);
  // Takes out the first child of that name, releasing it when asked; true when found.
  bool RemoveChildByName(const std::u16string& name, bool free);

  int32_t AttributeCount() const { return static_cast<int32_t>(mAttributes.size()); }
  // Exact comparison, from the last attribute; -1 when absent.
  int32_t AttributeIndex(const std::u16string& name) const;
  // The value with references decoded, or DefaultAttribute when absent; true when present.
  bool GetAttribute(const std::u16string& name, std::u16string& value);
  // Replaces the value of the attribute of that name (in its place) or appends a new one.
  void SetAttribute(const std::u16string& name, const std::u16string& value);
  // False (record cleared) out of range.
  bool GetAttributeRecord(int32_t index, TAttribute& record) const;

 protected:
  ~TXMLElement() override = default;
  void ClearAttributes() { mAttributes.clear(); }

 private:
  friend class TBaseXMLElement;
  TXMLElement* mParent = nullptr;
  TXMLElement* mNextSibling = nullptr;
  TXMLElement* mPrevSibling = nullptr;
  std::vector<TAttribute> mAttributes;
};

// An element with children and without a name of its own.
class TBaseXMLElement : public TXMLElement {
 public:
  TBaseXMLElement() = default;
  // Releases the children (last first), then the inherited Dispose.
  void Dispose() override;

  TXMLElement* GetChild(int32_t index) override;
  int32_t ChildCount() override;
  std::u16string GetName() override;
  // An index outside 0..ChildCount is the assertion "Child Insert Index is out of Range". Refused:
  // no child, a child that has a parent, or the node itself or one of its ancestors.
  bool InsertChild(int32_t index, TXMLElement* child) override;
  bool RemoveChild(TXMLElement* child) override;
  bool SetEmptyFlag(bool flag) override;
  TXMLElement* NewEmpty() override;
  void Assign(TXMLElement* source) override;

  bool EmptyFlag() const { return mEmpty; }

 protected:
  ~TBaseXMLElement() override = default;
  void ClearChildren();

 private:
  std::vector<TXMLElement*> mChildren;
  bool mEmpty = false;
};

// The element class of every parsed element.
class TNamedXMLElement : public TBaseXMLElement {
 public:
  explicit TNamedXMLElement(std::u16string name = std::u16string()) : mName(std::move(name)) {}

  std::u16string GetName() override { return mName; }
  void SetName(const std::u16string& name) { mName = name; }
  TXMLElement* CreateChild(const std::u16string& name) override;
  TXMLElement* NewEmpty() override;
  void Assign(TXMLElement* source) override;

 protected:
  ~TNamedXMLElement() override = default;

 private:
  std::u16string mName;
};

// Character data; the text is kept as read.
class TXMLText : public TXMLElement {
 public:
  TXMLText() = default;
  explicit TXMLText(std::u16string text) : mText(std::move(text)) {}

  int32_t GetAttributeCount() override;
  std::u16string GetName() override;
  bool InsertChild(int32_t index, TXMLElement* child) override;
  bool RemoveChild(TXMLElement* child) override;
  bool SetEmptyFlag(bool flag) override;
  int32_t AttributeMode() override;
  // Its own text with references decoded.
  std::u16string GetText() override;
  // Replaces the raw text.
  void AddText(const std::u16string& text) override;
  bool Load(TXMLAnalyzer* analyzer) override;
  TXMLElement* NewEmpty() override;
  void Assign(TXMLElement* source) override;

  const std::u16string& RawText() const { return mText; }
  void SetRawText(std::u16string text) { mText = std::move(text); }

 protected:
  ~TXMLText() override = default;

 private:
  std::u16string mText;
};

// A CDATA section; its raw text is the whole section, markers included.
class TXMLCDATA : public TXMLText {
 public:
  using TXMLText::TXMLText;
  std::u16string GetName() override;
  TXMLElement* NewEmpty() override;

 protected:
  ~TXMLCDATA() override = default;
};

// A comment; its raw text is the whole comment, markers included.
class TXMLComments : public TXMLText {
 public:
  using TXMLText::TXMLText;
  std::u16string GetName() override;
  TXMLElement* NewEmpty() override;

 protected:
  ~TXMLComments() override = default;
};

// The text with every reference ("&" up to the next ";" or the end) replaced through the
// element's FindEntity (the shared storage without an element). An unknown reference, and an "&"
// followed by another "&" before any ";", stay as written.
std::u16string DecodeXMLText(TXMLElement* element, const std::u16string& text);

// A new root element for LoadXMLDocument; the caller holds its reference.
TNamedXMLElement* NewXMLRoot(const std::u16string& name);

// Result codes of LoadXMLDocument.
constexpr int kXMLLoaded = 0;
constexpr int kXMLUnknownEncoding = 1;  // no converter accepts the bytes
constexpr int kXMLIncomplete = 2;       // mismatched or missing end tag, refused node, nesting too deep
constexpr int kXMLNoRoot = 3;

// Reads the stream into root: the encoding is detected from up to 512 bytes at the stream's
// position, then reading starts at the beginning of the stream. Syntax errors are assertion
// failures of kvXMLAnalyzer (the texts of TXMLAnalyzer), which abort with an exception.
int LoadXMLDocument(TStream* stream, TXMLElement* root);

}  // namespace slm
