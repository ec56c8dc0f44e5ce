/*
 * Carries the slide controls' requests to the main window's callbacks, at once or through the
 * application's event queue. A deferred request is packed into a data object, posted under the
 * caller's own event id and unpacked again in Deliver, which raises the same callback the direct
 * path would. Callers keep plain pointers to their control and to the shared events record, so
 * both must outlive them. Beside this stand helpers that sort dropped paths into kind bits, draw
 * text into pictures, and move slide documents through the clipboard as header-marked text.
 */
#include "editor/timeline/panel/NewSlidePanelEvents.h"

#include <algorithm>
#include <climits>

#include "document/preview/SlmProjectUtils.h"
#include "foundation/app/kvApplication.h"
#include "foundation/app/kvMonitors.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/streams/winFileAPI.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/text/kvFontUtils.h"
#include "toolkit/system/winClipbrd.h"

namespace slm {

// Without an application the event id stays 0. Direct calls still work then, while Post has
// nowhere to queue and gives its object back.
TSlideEventsCaller::TSlideEventsCaller(TFrameControl* sender, TSlidePanelEvents* events)
    : Sender(sender), Events(events) {
  // The methods below use the record without testing it for nil, so it has to be ruled out here.
  SLM_ASSERT(events != nullptr, "Assertion failure");
  if (TApplication* app = GetApplication())
    EventId = app->AddNewHandler(EventMethod<&TSlideEventsCaller::Deliver>(this));
}

// The handler is removed with the same id and method pair that registered it. Clearing the id
// makes a second call skip the removal and makes a later Post give its object back.
void TSlideEventsCaller::Dispose() {
  if (EventId != 0)
    if (TApplication* app = GetApplication())
      app->RemoveHandler(EventId, EventMethod<&TSlideEventsCaller::Deliver>(this));
  EventId = 0;
  TRefObject::Dispose();
}

// The object is handed over in either case: to the queue, or released here when there is none. The
// poster must not go on using it without a reference of its own.
void TSlideEventsCaller::Post(TObject* data) {
  TApplication* app = GetApplication();
  if (app == nullptr || EventId == 0) {
    GiveBackObject(data);
    return;
  }
  app->Post(EventId, data);
}

// Runs from the event queue and sorts the object by its class. Callbacks are looked up now and not
// when the object was posted, so one assigned or cleared in between counts as it stands at
// delivery. The parameter must hold a TObject pointer, as the cast is unchecked.
void TSlideEventsCaller::Deliver(TObject*, int32_t eventId, void* param) {
  if (eventId != EventId) return;
  TObject* data = static_cast<TObject*>(param);
  if (auto* click = dynamic_cast<TClickData*>(data)) {
    switch (click->Kind) {
      case kClickDouble:
        if (Events->OnSlideDblClick) Events->OnSlideDblClick(Sender, click->Button);
        return;
      case kClickShowOptions:
        if (Events->OnShowOptions) Events->OnShowOptions(Sender, click->Text, click->Track, click->Clip);
        return;
      case kClickShowEffect:
        if (Events->OnShowSlideEffect) Events->OnShowSlideEffect(Sender);
        return;
      default:
        SLM_ASSERT(false, "Assertion failure");
    }
  }
  if (auto* tools = dynamic_cast<TTimeLineToolsData*>(data)) {
    if (Events->OnToolsMenu) Events->OnToolsMenu(Sender, tools->ScreenRect);
    // The completion runs after the menu callback has returned, and also when no menu callback is
    // assigned. The panel is passed on as the bare pointer stored at posting, so it must still
    // exist.
    if (tools->Completion) tools->Completion(tools->Panel, this);
    return;
  }
  // A nil object fails both casts above and so arrives here as well.
  if (OnOtherData) OnOtherData(this, data);
}

int32_t TSlideEventsCaller::GetPanelHeight() { return Events->OnGetPanelHeight ? Events->OnGetPanelHeight() : 0; }

void TSlideEventsCaller::SetPanelHeight(int32_t height) {
  if (Events->OnSetPanelHeight) Events->OnSetPanelHeight(height);
}

int32_t TSlideEventsCaller::GetSplitterHeight() {
  return Events->OnGetSplitterHeight ? Events->OnGetSplitterHeight() : 0;
}

bool TSlideEventsCaller::IsPlaying() { return Events->OnIsPlaying ? Events->OnIsPlaying(Sender) : false; }

void TSlideEventsCaller::TogglePlayback() {
  if (Events->OnTogglePlay) Events->OnTogglePlay(Sender);
}

TBitmap* TSlideEventsCaller::GetSlideBitmap(const std::u16string& fileName) {
  return Events->OnGetSlideBitmap ? Events->OnGetSlideBitmap(Sender, fileName) : nullptr;
}

bool TSlideEventsCaller::CanRender() { return Events->OnCanRender ? Events->OnCanRender(Sender) : true; }

void TSlideEventsCaller::Zoom(int32_t wheelDelta) {
  if (Events->OnZoom) Events->OnZoom(Sender, wheelDelta);
}

// Deferred, the request travels as a click record without further data; Deliver finds the sender
// in this caller, not in the record.
void TSlideEventsCaller::ShowSlideEffect(bool deferred) {
  if (deferred) {
    auto* data = New<TClickData>();
    data->Kind = kClickShowEffect;
    Post(data);
  } else if (Events->OnShowSlideEffect) {
    Events->OnShowSlideEffect(Sender);
  }
}

void TSlideEventsCaller::SlideDblClick(int32_t button, bool deferred) {
  if (deferred) {
    auto* data = New<TClickData>();
    data->Kind = kClickDouble;
    data->Button = button;
    Post(data);
  } else if (Events->OnSlideDblClick) {
    Events->OnSlideDblClick(Sender, button);
  }
}

// The deferred path copies the GUID into the record, so the string passed in need not live until
// delivery.
void TSlideEventsCaller::EditAudioItem(const std::string& guid, int32_t track, int32_t clip, bool deferred) {
  if (deferred) {
    auto* data = New<TClickData>();
    data->Kind = kClickShowOptions;
    data->Text = guid;
    data->Track = track;
    data->Clip = clip;
    Post(data);
  } else if (Events->OnShowOptions) {
    Events->OnShowOptions(Sender, guid, track, clip);
  }
}

// Deferred, the request is queued whether or not the event is assigned, and the result only
// reports the assignment. At once, the completion runs only behind an assigned event.
bool TSlideEventsCaller::ShowToolsMenu(const TRect& screenRect, bool deferred,
                                       TTimeLineToolsData::TCompletion completion, TObject* panel) {
  // Read before the event is raised, so the result describes the state at the call even if the
  // callback changes the record.
  const bool assigned = static_cast<bool>(Events->OnToolsMenu);
  if (deferred) {
    auto* data = New<TTimeLineToolsData>();
    data->ScreenRect = screenRect;
    data->Completion = std::move(completion);
    data->Panel = panel;
    Post(data);
  } else if (assigned) {
    Events->OnToolsMenu(Sender, screenRect);
    if (completion) completion(panel, this);
  }
  return assigned;
}

void TSlideEventsCaller::ShowSlideMenu(int32_t x, int32_t y) {
  if (Events->OnSlideMenu) Events->OnSlideMenu(Sender, x, y);
}

void TSlideEventsCaller::ShowAudioMenu(int32_t x, int32_t y, const std::string& guid, int32_t track,
                                       int32_t clip) {
  if (Events->OnAudioMenu) Events->OnAudioMenu(Sender, x, y, guid, track, clip);
}

bool TSlideEventsCaller::DropFiles(int32_t timeMs, int32_t index, const std::vector<std::u16string>& files) {
  return Events->OnAddFiles ? Events->OnAddFiles(timeMs, index, files) : false;
}

int32_t GetPanelHeight(TSlideEventsCaller* caller) { return caller != nullptr ? caller->GetPanelHeight() : 0; }

void SetPanelHeight(TSlideEventsCaller* caller, int32_t height) {
  if (caller != nullptr) caller->SetPanelHeight(height);
}

void RaiseAudioCommand(TSlidePanelEvents* events, TFrameControl* sender, int32_t command) {
  if (events != nullptr && events->OnAudioCommand) events->OnAudioCommand(sender, command);
}

// The folder test comes first because a folder's name may end like a file's: a folder called
// "clip.mp3" yields the folder bit, not audio. The first match wins, so exactly one bit is
// returned.
uint32_t GetFileKind(const std::u16string& path) {
  if (DirectoryExistsW(path)) return kFileKindFolder;
  if (IsAudioFileName(path)) return kFileKindAudio;
  if (IsVideoFileName(path)) return kFileKindVideo;
  if (IsPictureFileName(path)) return kFileKindPicture;
  return kFileKindOther;
}

uint32_t GetFileKinds(const std::vector<std::u16string>& paths) {
  // The folder bit belongs to the full set: stopping before it would miss a folder further on.
  constexpr uint32_t kAllFileKinds =
      kFileKindFolder | kFileKindOther | kFileKindAudio | kFileKindVideo | kFileKindPicture;
  uint32_t kinds = 0;
  for (const std::u16string& path : paths) {
    kinds |= GetFileKind(path);
    // Further paths cannot add a bit once all five are set, and stopping spares their folder
    // lookups. Audio, video, picture and other together give 0x40000007, which goes on; a folder
    // makes it 0xC0000007 and ends the loop.
    if (kinds == kAllFileKinds) break;
  }
  return kinds;
}

// Matches are appended, so what output already holds stays and is not counted. An audio, a picture
// and a video file with mask 3 (audio or video) give 2.
int32_t CountFilesOfKind(std::vector<std::u16string>* output, const std::vector<std::u16string>& paths,
                         uint32_t mask) {
  int32_t count = 0;
  for (const std::u16string& path : paths) {
    if ((GetFileKind(path) & mask) == 0) continue;
    ++count;
    if (output != nullptr) output->push_back(path);
  }
  return count;
}

TImage* RenderTextImage(TSlideEventsCaller*, const TFontParams& font, const std::u16string& text, TPoint& size) {
  // Set before drawing, so the size is zero when no image comes back.
  size = TPoint{0, 0};
  TPoint offset;
  // Characters are counted from 1 here: the range runs from the first to the last unit of the
  // text. The offset is required by the call but not passed on.
  TImage* image = RenderTextImage(font, text, 1, static_cast<int32_t>(text.size()), offset);
  if (image != nullptr) size = image->Size();
  return image;
}

// The pixels are copied before the image's reference is given back, so the result does not depend
// on the image. An image without a direct bitmap is still released and yields nil.
TDirectBitmap* RenderTextBitmap(TSlideEventsCaller* caller, const TFontParams& font, const std::u16string& text) {
  TPoint size;
  TImage* image = RenderTextImage(caller, font, text, size);
  if (image == nullptr) return nullptr;
  TDirectBitmap* source = GetImageDirectBitmap(image);
  TDirectBitmap* copy = nullptr;
  if (source != nullptr) {
    copy = New<TDirectBitmap>(source->Width(), source->Height(), source->PixelFormat());
    copy->CopyFrom(source);
  }
  ReleaseImageRef(image);
  return copy;
}

// --- the slide clipboard's text ------------------------------------------------------------------

void GetClipboardText(std::u16string& text) {
  text.clear();
  if (TClipbrd* clipboard = Clipbrd()) clipboard->GetText(text);
}

void SetClipboardText(const std::u16string& text, size_t length) {
  TClipbrd* clipboard = Clipbrd();
  if (clipboard == nullptr) throw Exception("There is no clipboard");
  // The length is clamped, so a caller may pass one more than the text holds. The next line then
  // cuts at the first zero unit: "ab", zero, "cd" with length 5 leaves "ab". With no zero, find
  // gives npos and the whole text stays.
  std::u16string units = text.substr(0, std::min(length, text.size()));
  units = units.substr(0, units.find(u'\0'));
  // The window layer's clipboard says whether it could be had; another one just takes the text.
  auto* own = dynamic_cast<TClipboard*>(clipboard);
  // From here on each way out has to close the clipboard again, which is why the catch block
  // closes it before passing the exception on.
  if (own != nullptr && !own->Open()) throw Exception("The clipboard cannot be opened");
  try {
    clipboard->SetText(units);
  } catch (...) {
    if (own != nullptr) own->Close();
    throw;
  }
  if (own != nullptr) own->Close();
}

// The text is complete before the clipboard is touched, so a document that fails to save leaves
// the clipboard's content alone.
void PutDocumentOnClipboard(TIniFile* document, const std::u16string& header) {
  SLM_ASSERT(document != nullptr, "PutDocumentOnClipboard without a document");
  auto stream = MakeRef<TMemoryStream>();
  if (!document->SaveToStream(stream.Get(), true)) throw Exception("The slides could not be written");
  const auto* bytes = reinterpret_cast<const char*>(stream->Memory());
  const size_t size = static_cast<size_t>(stream->GetSize());
  // A stream shorter than the mark is skipped whole, which keeps the remaining length from going
  // below zero.
  const size_t skip = size >= 3 ? 3 : size;  // the byte-order mark
  const std::u16string text = header + u"\r\n" + UTF8ToWide(std::string(bytes + skip, size - skip));
  SetClipboardText(text, text.size() + 1);
}

bool GetDocumentFromClipboard(TIniFile* document, const std::u16string& header) {
  SLM_ASSERT(document != nullptr, "GetDocumentFromClipboard without a document");
  std::u16string text;
  GetClipboardText(text);
  if (text.size() < header.size() || text.compare(0, header.size(), header) != 0) return false;
  // Two more units than the header go, for the line break. With a header of 6 units, 8 are
  // removed; a text that is the header alone loses just its 6 and leaves an empty document text.
  text.erase(0, std::min(text.size(), header.size() + 2));
  // Puts back the byte-order mark that was cut off when the document was copied.
  const std::string utf8 = "\xEF\xBB\xBF" + WideToUTF8(text);
  // The stream's write takes a signed 32-bit count, so a longer text is refused before the cast
  // could wrap.
  if (utf8.size() > static_cast<size_t>(INT32_MAX)) return false;
  auto stream = MakeRef<TMemoryStream>();
  stream->WriteBuf(utf8.data(), static_cast<int32_t>(utf8.size()));
  // Writing left the position at the end; loading has to start from the first byte.
  stream->SetPosition(0);
  return document->LoadFromStream(stream.Get());
}

}  // namespace slm
