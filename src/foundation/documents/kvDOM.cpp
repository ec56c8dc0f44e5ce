/*
 * Builds an XML tree out of analyzer tokens and answers look-ups by name and index.
 * LoadXMLDocument joins a stream reader, a converter and an analyzer and gives the analyzer the
 * root. Load takes tokens in a loop and recurses through LoadElement for nested start tags, with
 * the child inserted before its content is read. InsertChild and RemoveChild of TBaseXMLElement
 * are the two places that change parent and sibling links, and one reference moves with the child.
 * Text and attribute values stay raw until GetText or GetAttribute passes them to DecodeXMLText.
 */
#include "foundation/documents/kvDOM.h"

#include <typeinfo>

#include "foundation/streams/kvStream.h"
#include "foundation/text/kvTextConverter.h"
#include "foundation/documents/kvXMLAnalyzer.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/xmlEntity.h"

namespace slm {

// --- TXMLElement ------------------------------------------------------------------------------

void TXMLElement::Dispose() {
  // A node disposed while still linked would leave its address in the parent's child list and in
  // both neighbours. ClearChildren unlinks a child before freeing it, so on that path mParent is
  // already null here.
  if (mParent != nullptr) mParent->RemoveChild(this);
  mAttributes.clear();
  TRefObject::Dispose();
}

TXMLElement* TXMLElement::GetChild(int32_t) { return nullptr; }
int32_t TXMLElement::ChildCount() { return 0; }
int32_t TXMLElement::GetAttributeCount() { return AttributeCount(); }
TXMLElement* TXMLElement::GetNextSibling() { return mNextSibling; }
TXMLElement* TXMLElement::GetPrevSibling() { return mPrevSibling; }
// Refuses by default, which makes AddTagChild fail. A class that is to load nested tags has to
// override this, as TNamedXMLElement does.
TXMLElement* TXMLElement::CreateChild(const std::u16string&) { return nullptr; }
bool TXMLElement::AcceptChild(const std::u16string&) { return true; }

// DecodeXMLText calls this once per reference, so a subclass can supply its own entities by
// overriding it.
TRef<TXMLEntity> TXMLElement::FindEntity(const std::u16string& text, int32_t start, int32_t count) {
  return EntityStorage()->FindEntity(text, start, count);
}

int32_t TXMLElement::AttributeMode() { return 0; }
bool TXMLElement::AcceptAttribute(const std::u16string&, const std::u16string&) { return true; }
// Clearing matters because GetAttribute hands over the caller's string: its old content must not
// pass for the attribute's value.
void TXMLElement::DefaultAttribute(const std::u16string&, std::u16string& value) { value.clear(); }

std::u16string TXMLElement::GetText() {
  std::u16string text;
  const int32_t n = ChildCount();
  for (int32_t i = 0; i < n; ++i)
    if (TXMLElement* child = GetChild(i)) text += child->GetText();
  return text;
}

void TXMLElement::AddText(const std::u16string& text) {
  if (text.empty()) return;
  TXMLText* node = New<TXMLText>(text);
  // New gives one reference. The tree takes it on success; after a refusal it is still ours and
  // has to be freed here.
  if (!InsertChild(ChildCount(), node)) node->Free();
}

void TXMLElement::SetSourcePosition(int64_t) {}

// Hands the tag name back through name because LoadElement needs it later to check the end tag.
// The position is set after insertion, so a refused child never gets one.
TXMLElement* TXMLElement::AddTagChild(TXMLAnalyzer* analyzer, std::u16string& name) {
  analyzer->GetTagName(name);
  TXMLElement* child = CreateChild(name);
  if (child == nullptr) return nullptr;
  if (!InsertChild(ChildCount(), child)) {
    child->Free();
    return nullptr;
  }
  child->SetSourcePosition(analyzer->TokenPosition());
  return child;
}

// There is no Load call: the new child takes no tokens of its own, and ChildLoaded follows at
// once.
bool TXMLElement::LoadEmptyElement(TXMLAnalyzer* analyzer) {
  std::u16string name;
  TXMLElement* child = AddTagChild(analyzer, name);
  if (child == nullptr) return false;
  child->SetEmptyFlag(true);
  ChildLoaded(child);
  return true;
}

namespace {
// Pairs EnterElement with LeaveElement on every way out of LoadElement, exceptions included. A
// refused entry is not left again, which keeps the analyzer's count balanced. The count matters
// because Load and LoadElement call each other, so nesting in the input uses up stack.
struct TDepthGuard {
  TXMLAnalyzer* Analyzer;
  bool Entered;
  explicit TDepthGuard(TXMLAnalyzer* analyzer) : Analyzer(analyzer), Entered(analyzer->EnterElement()) {}
  ~TDepthGuard() {
    if (Entered) Analyzer->LeaveElement();
  }
};
}  // namespace

// The child is already in the tree when the depth, content or end tag check fails, so a failed
// load leaves a partly read child behind. For "<a><b></a>" the inner Load returns true at the end
// token, and IsEndOf with "b" then fails.
bool TXMLElement::LoadElement(TXMLAnalyzer* analyzer) {
  std::u16string name;
  TXMLElement* child = AddTagChild(analyzer, name);
  if (child == nullptr) return false;
  TDepthGuard depth(analyzer);
  if (!depth.Entered) return false;
  if (!child->Load(analyzer) || !analyzer->IsEndOf(name)) return false;
  ChildLoaded(child);
  return true;
}

// The end token seen here belongs to this node, because nested elements use up theirs in the
// recursive call. The name on the end tag is not compared here; LoadElement does that for its
// child.
bool TXMLElement::Load(TXMLAnalyzer* analyzer) {
  for (;;) {
    switch (analyzer->NextToken()) {
      case kTokenEnd:
        return true;
      case kTokenStartTag:
        if (!LoadElement(analyzer)) return false;
        break;
      case kTokenEmptyElement:
        if (!LoadEmptyElement(analyzer)) return false;
        break;
      case kTokenAttribute: {
        std::u16string name, value;
        analyzer->ReadAttribute(name, value);
        // A refused attribute fails the whole load; it is not skipped.
        if (AttributeMode() < 0 || !AcceptAttribute(name, value)) return false;
        SetAttribute(name, value);
        break;
      }
      case kTokenText:
        if (!LoadText(analyzer)) return false;
        break;
      case kTokenComment:
        if (!LoadComment(analyzer)) return false;
        break;
      case kTokenCDATA:
        if (!LoadCDATA(analyzer)) return false;
        break;
      default:  // declarations and processing instructions leave no node
        break;
    }
    // Asked after every token that did not fail, including those that leave no node. A nested
    // element that stops early must still pass the IsEndOf check in LoadElement.
    if (StopLoading()) return true;
  }
}

namespace {
// Shared by the three text loaders: T picks the node class and fill the analyzer method that
// supplies its text. The node is filled before it is inserted, so the parent receives it complete.
template <class T>
bool AppendTextNode(TXMLElement* parent, TXMLAnalyzer* analyzer, void (TXMLAnalyzer::*fill)(TXMLText*)) {
  T* node = New<T>();
  (analyzer->*fill)(node);
  if (parent->InsertChild(parent->ChildCount(), node)) return true;
  node->Free();
  return false;
}
}  // namespace

bool TXMLElement::LoadText(TXMLAnalyzer* analyzer) {
  return AppendTextNode<TXMLText>(this, analyzer, &TXMLAnalyzer::FillText);
}

bool TXMLElement::LoadComment(TXMLAnalyzer* analyzer) {
  return AppendTextNode<TXMLComments>(this, analyzer, &TXMLAnalyzer::FillComment);
}

bool TXMLElement::LoadCDATA(TXMLAnalyzer* analyzer) {
  return AppendTextNode<TXMLCDATA>(this, analyzer, &TXMLAnalyzer::FillCDATA);
}

bool TXMLElement::StopLoading() { return false; }
void TXMLElement::ChildLoaded(TXMLElement*) {}

TXMLElement* TXMLElement::InsertNew(int32_t index, const std::u16string& name) {
  TXMLElement* child = CreateChild(name);
  if (child == nullptr) return nullptr;
  if (!InsertChild(index, child)) {
    child->Free();
    return nullptr;
  }
  return child;
}

TXMLElement* TXMLElement::AddNew(const std::u16string& name) { return InsertNew(ChildCount(), name); }

void TXMLElement::Assign(TXMLElement* source) {
  if (source == nullptr || source == this) return;
  mAttributes = source->mAttributes;
}

TXMLElement* TXMLElement::FindChild(const std::u16string& name) { return FindNextChild(name, nullptr); }

// Passing the previous result as after walks all children of one name. With children a, b, a and
// after set to the first a, the search starts at index 1 and returns the node at index 2.
TXMLElement* TXMLElement::FindNextChild(const std::u16string& name, TXMLElement* after) {
  const int32_t n = ChildCount();
  int32_t i = 0;
  if (after != nullptr) {
    while (i < n && GetChild(i) != after) ++i;
    if (i == n) return nullptr;  // not a child of this node
    ++i;
  }
  for (; i < n; ++i) {
    TXMLElement* child = GetChild(i);
    if (child != nullptr && child->GetName() == name) return child;
  }
  return nullptr;
}

// With free false the parent's reference passes to the caller, who needs the pointer from an
// earlier look-up to release it.
bool TXMLElement::RemoveChildByName(const std::u16string& name, bool free) {
  TXMLElement* child = FindChild(name);
  if (child == nullptr || !RemoveChild(child)) return false;
  if (free) child->Free();
  return true;
}

int32_t TXMLElement::AttributeIndex(const std::u16string& name) const {
  // The test runs before the decrement: three attributes are visited as 2, 1, 0, and an empty list
  // ends the loop at once.
  for (auto i = static_cast<int32_t>(mAttributes.size()); i-- > 0;)
    if (mAttributes[static_cast<size_t>(i)].Name == name) return i;
  return -1;
}

bool TXMLElement::GetAttribute(const std::u16string& name, std::u16string& value) {
  const int32_t i = AttributeIndex(name);
  if (i < 0) {
    DefaultAttribute(name, value);
    return false;
  }
  // Decoded anew on every call; the stored value stays raw.
  value = DecodeXMLText(this, mAttributes[static_cast<size_t>(i)].Value);
  return true;
}

// The value is stored as given and decoded on reading, so a literal "&" passed in here is treated
// as the start of a reference by GetAttribute.
void TXMLElement::SetAttribute(const std::u16string& name, const std::u16string& value) {
  const int32_t i = AttributeIndex(name);
  if (i >= 0) {
    mAttributes[static_cast<size_t>(i)].Value = value;
    return;
  }
  if (mAttributes.capacity() == 0) mAttributes.reserve(4);
  mAttributes.push_back(TAttribute{name, value, std::u16string()});
}

bool TXMLElement::GetAttributeRecord(int32_t index, TAttribute& record) const {
  if (index < 0 || static_cast<size_t>(index) >= mAttributes.size()) {
    record = TAttribute();
    return false;
  }
  record = mAttributes[static_cast<size_t>(index)];
  return true;
}

// --- TBaseXMLElement --------------------------------------------------------------------------

void TBaseXMLElement::Dispose() {
  // Children go first, while this node is still linked; the inherited Dispose then takes the node
  // itself out of its parent.
  ClearChildren();
  TXMLElement::Dispose();
}

void TBaseXMLElement::ClearChildren() {
  // Out of the tree first: a child someone else still holds keeps living without links here.
  while (!mChildren.empty()) {
    // Taking the last child lets RemoveChild, which searches from the end, find it at once and
    // erase without moving others.
    TXMLElement* child = mChildren.back();
    RemoveChild(child);
    child->Free();
  }
  mChildren.shrink_to_fit();
}

TXMLElement* TBaseXMLElement::GetChild(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= mChildren.size()) return nullptr;
  return mChildren[static_cast<size_t>(index)];
}

int32_t TBaseXMLElement::ChildCount() { return static_cast<int32_t>(mChildren.size()); }

std::u16string TBaseXMLElement::GetName() { return std::u16string(); }

bool TBaseXMLElement::InsertChild(int32_t index, TXMLElement* child) {
  if (index < 0 || static_cast<size_t>(index) > mChildren.size()) SLM_FAIL("Child Insert Index is out of Range");
  if (child == nullptr || child->mParent != nullptr) return false;
  // Walks up from this node to the root. Accepting an ancestor as child would close a cycle, and
  // recursive calls such as GetText would not end.
  for (TXMLElement* node = this; node != nullptr; node = node->mParent)
    if (node == child) return false;
  if (mChildren.capacity() == 0) mChildren.reserve(4);
  // The neighbours are read after the insertion. Putting x at 1 in a, b gives a, x, b: the
  // previous one is at index 0 and the next at index 2. At either end the missing neighbour is
  // null.
  mChildren.insert(mChildren.begin() + index, child);
  child->mParent = this;
  child->mPrevSibling = index > 0 ? mChildren[static_cast<size_t>(index - 1)] : nullptr;
  child->mNextSibling = static_cast<size_t>(index) + 1 < mChildren.size() ? mChildren[static_cast<size_t>(index + 1)] : nullptr;
  if (child->mPrevSibling != nullptr) child->mPrevSibling->mNextSibling = child;
  if (child->mNextSibling != nullptr) child->mNextSibling->mPrevSibling = child;
  // A node with a child can't count as empty, the same rule SetEmptyFlag enforces.
  mEmpty = false;
  return true;
}

bool TBaseXMLElement::RemoveChild(TXMLElement* child) {
  if (child == nullptr || child->mParent != this) return false;
  for (size_t i = mChildren.size(); i-- > 0;) {
    if (mChildren[i] != child) continue;
    mChildren.erase(mChildren.begin() + static_cast<std::ptrdiff_t>(i));
    // The neighbours are joined through the child's links, so this has to come before those links
    // are cleared. Nothing is freed here.
    if (child->mPrevSibling != nullptr) child->mPrevSibling->mNextSibling = child->mNextSibling;
    if (child->mNextSibling != nullptr) child->mNextSibling->mPrevSibling = child->mPrevSibling;
    child->mParent = nullptr;
    child->mPrevSibling = nullptr;
    child->mNextSibling = nullptr;
    return true;
  }
  return false;
}

bool TBaseXMLElement::SetEmptyFlag(bool flag) {
  if (flag && !mChildren.empty()) return false;
  mEmpty = flag;
  return true;
}

TXMLElement* TBaseXMLElement::NewEmpty() { return New<TBaseXMLElement>(); }

void TBaseXMLElement::Assign(TXMLElement* source) {
  if (source == nullptr || source == this) return;
  // The source may live inside this tree: keep it alive while the children go.
  TRef<TXMLElement> keep = TRef<TXMLElement>::Share(source);
  // If the source hangs below this node, this releases its ancestors and unlinks it, but its own
  // children stay with it for the copy loop.
  ClearChildren();
  ClearAttributes();
  TXMLElement::Assign(source);
  // Children and the empty flag are copied for exactly the same class; from any other class just
  // the attributes arrive.
  if (typeid(*source) != typeid(*this)) return;
  auto* from = static_cast<TBaseXMLElement*>(source);
  for (TXMLElement* child : from->mChildren) {
    // NewEmpty and Assign are virtual, so the copy is deep and every node keeps its own class.
    TXMLElement* copy = child->NewEmpty();
    copy->Assign(child);
    if (!InsertChild(ChildCount(), copy)) copy->Free();
  }
  // Set last, because each InsertChild above resets the flag.
  mEmpty = from->mEmpty;
}

// --- TNamedXMLElement -------------------------------------------------------------------------

TXMLElement* TNamedXMLElement::CreateChild(const std::u16string& name) {
  if (!AcceptChild(name)) return nullptr;
  return New<TNamedXMLElement>(name);
}

TXMLElement* TNamedXMLElement::NewEmpty() { return New<TNamedXMLElement>(); }

void TNamedXMLElement::Assign(TXMLElement* source) {
  if (source == nullptr || source == this) return;
  // The base method drops its own hold when it returns. Without this one the source could be gone
  // before its name is read below.
  TRef<TXMLElement> keep = TRef<TXMLElement>::Share(source);
  TBaseXMLElement::Assign(source);
  // The name is taken from any named element, even where the base method copied no children
  // because the classes differ.
  if (auto* named = dynamic_cast<TNamedXMLElement*>(source)) mName = named->mName;
}

// --- text nodes -------------------------------------------------------------------------------

int32_t TXMLText::GetAttributeCount() { return 0; }
std::u16string TXMLText::GetName() { return u"#text"; }
// Text nodes are leaves: inserting, removing and loading are all refused, and the caller keeps its
// reference.
bool TXMLText::InsertChild(int32_t, TXMLElement*) { return false; }
bool TXMLText::RemoveChild(TXMLElement*) { return false; }
bool TXMLText::SetEmptyFlag(bool) { return false; }
int32_t TXMLText::AttributeMode() { return -1; }
std::u16string TXMLText::GetText() { return DecodeXMLText(this, mText); }
void TXMLText::AddText(const std::u16string& text) { mText = text; }
bool TXMLText::Load(TXMLAnalyzer*) { return false; }
TXMLElement* TXMLText::NewEmpty() { return New<TXMLText>(); }

void TXMLText::Assign(TXMLElement* source) {
  if (source == nullptr || source == this) return;
  TXMLElement::Assign(source);
  if (auto* text = dynamic_cast<TXMLText*>(source)) mText = text->mText;
}

std::u16string TXMLCDATA::GetName() { return u"#CDATA"; }
TXMLElement* TXMLCDATA::NewEmpty() { return New<TXMLCDATA>(); }

std::u16string TXMLComments::GetName() { return u"#comment"; }
TXMLElement* TXMLComments::NewEmpty() { return New<TXMLComments>(); }

// --- functions --------------------------------------------------------------------------------

std::u16string DecodeXMLText(TXMLElement* element, const std::u16string& text) {
  const size_t amp = text.find(u'&');
  if (amp == std::u16string::npos) return text;
  std::u16string out;
  out.reserve(text.size());
  out.append(text, 0, amp);
  size_t i = amp;
  // At each turn out holds the result for everything before i.
  while (i < text.size()) {
    if (text[i] != u'&') {
      const size_t next = text.find(u'&', i);
      const size_t end = next == std::u16string::npos ? text.size() : next;
      out.append(text, i, end - i);
      i = end;
      continue;
    }
    // In "a&b&c;" the first "&" finds its ";" at 5, but another "&" at 3 comes sooner, so it is
    // copied alone. The second one gives start 3 and count 3, the reference "&c;". Without any ";"
    // the rest of the text is tried as one reference.
    const size_t semi = text.find(u';', i + 1);
    const size_t end = semi == std::u16string::npos ? text.size() : semi + 1;
    // A bare "&" (another one follows before the ";") stays as it is.
    const size_t nextAmp = text.find(u'&', i + 1);
    if (nextAmp != std::u16string::npos && nextAmp < end) {
      out += u'&';
      ++i;
      continue;
    }
    const auto start = static_cast<int32_t>(i);
    const auto count = static_cast<int32_t>(end - i);
    TRef<TXMLEntity> entity = element != nullptr ? element->FindEntity(text, start, count)
                                                 : EntityStorage()->FindEntity(text, start, count);
    if (entity) out += entity->Text();
    else out.append(text, i, end - i);
    // Goes on behind the reference, so an "&" inside the replacement text is not expanded again.
    i = end;
  }
  return out;
}

TNamedXMLElement* NewXMLRoot(const std::u16string& name) { return New<TNamedXMLElement>(name); }

int LoadXMLDocument(TStream* stream, TXMLElement* root) {
  if (root == nullptr) return kXMLNoRoot;
  if (stream == nullptr) return kXMLUnknownEncoding;
  // The two callbacks below capture plain pointers. Reader and analyzer refer to each other, and
  // counted references both ways would keep both alive after this function returns.
  TRef<TStreamReader> reader = MakeRef<TStreamReader>(stream);
  TStreamReader* r = reader.Get();
  TRef<TXMLAnalyzer> analyzer = MakeRef<TXMLAnalyzer>(
      [r](char16_t* buffer, int32_t capacity, int32_t& filled) { return r->Read(buffer, capacity, filled); });
  TXMLAnalyzer* a = analyzer.Get();
  reader->SetRawReadCallback(
      [a](TObject* source, int64_t position, int64_t size) { a->NotifyProgress(source, position, size); });
  TCommonConverter* converter = reader->DetectConverter();
  if (converter == nullptr) return kXMLUnknownEncoding;
  reader->SetConverter(converter);
  converter->Free();
  // Detection has already taken bytes from the stream; the fresh state makes reading start over,
  // now through the chosen converter.
  reader->SetState(TReaderState());
  // On kXMLIncomplete the root keeps whatever was loaded up to that point.
  return analyzer->Analyze(root) ? kXMLLoaded : kXMLIncomplete;
}

}  // namespace slm
