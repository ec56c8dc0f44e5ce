/*
 * Turns the XML of a style into text for a memo and the memo's text back into a stored style. Load
 * reads the template element and copies the project, Refresh writes that element into the memo,
 * and Save parses the memo afresh and hands the result with the project copy to the user's
 * storage. Template feeds the memo and nothing else, so hand edits reach a style through the
 * memo's text alone. Save needs a storage helper and an earlier Load with a project.
 */
#include "editor/styles/wizard/kvStyleEditorHelper.h"

#include <vector>

#include "document/tree/kvTemplateIniUtils.h"
#include "editor/controls/edits/kvFrameMemo.h"
#include "editor/styles/storage/kvSLMStyleStorage.h"
#include "editor/styles/storage/kvStyleStorageHelper.h"
#include "editor/styles/templates/kvXMLTemplates.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvDOM.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxWideStrUtils.h"

namespace slm {

namespace {

constexpr char16_t kEditorDefaultName[] = u"MyStyle";

// A missing attribute and an empty one count the same, so Save's defaults fill both.
bool EmptyAttribute(TXMLElement* element, const std::u16string& name) {
  std::u16string value;
  return !element->GetAttribute(name, value) || value.empty();
}

std::u16string AttributeText(TXMLElement* element, const std::u16string& name) {
  std::u16string value;
  element->GetAttribute(name, value);
  return value;
}

}  // namespace

TXMLElement* ParseTemplateText(const std::u16string& text) {
  auto stream = MakeRef<TMemoryStream>();
  stream->WriteAnsi(WideToUTF8(text));
  // The write leaves the position behind the text; without the step back the reader would start at
  // the end.
  stream->SetPosition(0);
  auto root = TRef<TNamedXMLElement>::Adopt(NewXMLRoot(u"root"));
  try {
    if (LoadXMLDocument(stream.Get(), root.Get()) != kXMLLoaded) return nullptr;
  } catch (const Exception&) {
    return nullptr;  // the reader's syntax error: the text is no style description
  }
  TXMLElement* element = root->FindChild(xmlnames::kTemplate);
  // Taken out, the root's reference becomes the caller's.
  if (element == nullptr || !root->RemoveChild(element)) return nullptr;
  return element;
}

TStyleEditorHelper::TStyleEditorHelper(TFrameControl* host) : Host(host) {
  SLM_ASSERT(host != nullptr, "SlmLib2\\styles\\kvStyleEditorHelper: no host");
  Memo = New<TFrameMemo>(host->CreateChildFrame());
  Memo->Name = "stylexml";
  // The handler hears of later resizes, so the first bounds are set by hand right after it.
  host->Events()->AddHandler(kCtlAfterResize, this);
  Memo->SetBounds(TRect{0, 0, host->Width(), host->Height()});
}

// The pointers become nil once freed, and the other methods test Memo, so a late call finds
// nothing to work on.
void TStyleEditorHelper::Dispose() {
  // The base ends the subscription.
  if (Memo) Memo->Free();
  Memo = nullptr;
  if (Template) Template->Free();
  Template = nullptr;
  if (Project) Project->Free();
  Project = nullptr;
  TEventHandler::Dispose();
}

void TStyleEditorHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlAfterResize && sender == Host && Memo) Memo->SetBounds(TRect{0, 0, Host->Width(), Host->Height()});
  TEventHandler::HandleEvent(sender, code, param);
}

void TStyleEditorHelper::SetInfo(const std::u16string& name, const std::u16string& category, const std::u16string& author) {
  Name = name;
  Category = category;
  Author = author;
}

void TStyleEditorHelper::SetVisible(bool visible) {
  if (Memo) Memo->SetVisible(visible);
}

bool TStyleEditorHelper::Load(const std::u16string& path, TIniFile* project) {
  // A nil project leaves the earlier Template and Project as they were.
  if (project == nullptr) return false;
  if (Project) Project->Clear();
  else Project = New<TIniFile>();
  TXMLElement* element = nullptr;
  try {
    element = LoadTemplateElement(ExpandStylePath(path));
  } catch (const Exception&) {
    element = nullptr;  // a file that exists but cannot be opened
  }
  // The old element goes even when the read failed, so Template is nil then and not the previous
  // style.
  if (Template) Template->Free();
  Template = element;
  // The project is copied even without a template; a style typed into an empty memo can still be
  // saved.
  Project->Assign(project);
  return Template != nullptr;
}

void TStyleEditorHelper::Refresh() {
  if (!Memo) return;
  Memo->Clear();
  if (!Template) return;
  std::vector<std::u16string> lines;
  XMLElementToLines(Template, lines, 0);
  std::u16string text;
  bool first = true;
  for (const std::u16string& line : lines) {
    const std::u16string kept = TrimRightW(line);
    if (kept.empty()) continue;
    // The break goes before a kept line, except the first, so the text ends without an empty line.
    if (!first) text += u"\r\n";
    text += kept;
    first = false;
  }
  Memo->SetText(text);
  Memo->ResetPosition();
}

bool TStyleEditorHelper::Save(std::u16string& key) {
  key.clear();
  TSLMStyleStorage* user = StorageHelper ? StorageHelper->GetUser() : nullptr;
  if (!Memo || !Project || !user) return false;
  TRef<TXMLElement> element = TRef<TXMLElement>::Adopt(ParseTemplateText(Memo->GetText()));
  if (!element) return false;
  // A typed guid names the style's folder: only a real GUID may (AddStyle draws a new one then).
  if (!IsStyleGuid(AttributeText(element.Get(), u"guid"))) element->SetAttribute(u"guid", u"");
  if (EmptyAttribute(element.Get(), u"name")) SetEscapedAttribute(element.Get(), u"name", FirstFreeStyleName(user, kEditorDefaultName));
  SetEscapedAttribute(element.Get(), u"name", TrimBlanks(AttributeText(element.Get(), u"name")));
  if (EmptyAttribute(element.Get(), u"subtype")) SetEscapedAttribute(element.Get(), u"subtype", Category);
  SetEscapedAttribute(element.Get(), u"subtype", TrimBlanks(AttributeText(element.Get(), u"subtype")));
  if (EmptyAttribute(element.Get(), u"author")) SetEscapedAttribute(element.Get(), u"author", Author);
  // A style without slides would build nothing.
  TXMLElement* body = element->FindChild(xmlnames::kBody);
  // Leaving here drops the parsed element through its TRef; neither the memo nor a storage has
  // been changed yet.
  if (body == nullptr || body->FindChild(xmlnames::kSlide) == nullptr) return false;
  if (user->AddStyle(element.Get(), Project) != kStyleDone) return false;
  // Read back after AddStyle, because the guid that was typed may have been replaced.
  key = AttributeText(element.Get(), u"guid");
  // Runs after the style is safely stored, so a refused style costs no other storage its entry.
  // The user's own storage is skipped, as it now holds the new style under this very key.
  for (int32_t i = 0; i < StorageHelper->GetCount(); ++i) {
    TSLMStyleStorage* storage = StorageHelper->GetStorage(i);
    if (i == StorageHelper->BuiltInIndex || storage == user || storage == nullptr) continue;
    TStyleInfo info;
    if (storage->FindStyle(key, info, kStyleKeyGuid)) storage->DeleteStyle(key, kStyleKeyGuid, false);
  }
  return !key.empty();
}

}  // namespace slm
