/*
 * Supplies the editor's preview with documents to play, a length and a position, from a media file
 * or from the active project. A file preview owns one built document and hands out copies or fresh
 * builds, so a caller never receives the stored one. The project preview keeps no document: it
 * saves the project into a new one on request, and its position comes back through project events.
 * The creator builds file previews on a worker, guarded by its monitor, and posts each result to
 * Deliver, which passes it on only while its file is still the requested one.
 */
#include "document/preview/kvSlmPreview.h"

#include <utility>

#include "document/project/SlmLoadSave.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "foundation/app/kvAppPostman.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"

namespace slm {

namespace {

TIniFile* CopyDocument(TIniFile* document) { return static_cast<TIniFile*>(document->Clone()); }

}  // namespace

// --- the base -------------------------------------------------------------------------------------

void TSlmPreviewSource::SetPosition(int32_t ms, bool following) {
  // Setting the same values again ends here, so a handler that writes the position back does not
  // start an endless round of calls.
  if (ms == Position && following == Following) return;
  Position = ms;
  Following = following;
  if (OnPositionChanged) OnPositionChanged(this, following);
}

// --- a file ---------------------------------------------------------------------------------------

void TFilePreview::Dispose() {
  FreeAndNil(Info.Document);
  TSlmPreviewSource::Dispose();
}

void TFilePreview::Clear() {
  FileName.clear();
  Position = 0;
  FreeAndNil(Info.Document);
  Info = TFilePreviewInfo();
}

bool TFilePreview::SetFile(const std::u16string& fileName, uint32_t colour) {
  // Read before Clear frees the document: a failed build that empties a filled preview must still
  // reach OnChanged, while empty to empty stays silent.
  const bool had = Info.Document != nullptr;
  Clear();
  TFilePreviewInfo info;
  info.BackColor = colour;
  bool made = false;
  try {
    // The last argument, full screen at fixed size, is true for pictures and sounds and false for
    // videos.
    made = BuildFilePreviewProject(fileName, info, !IsVideoFileName(fileName)) && info.Document != nullptr;
  } catch (const std::exception&) {  // a file that cannot be shown leaves the preview empty
    FreeAndNil(info.Document);
    made = false;
  }
  if (made) {
    FileName = fileName;
    Info = info;
  }
  if ((had || made) && OnChanged) OnChanged(this);
  return made;
}

bool TFilePreview::SetPrepared(const std::u16string& fileName, TFilePreviewInfo& info, bool takeDocument) {
  const bool had = Info.Document != nullptr;
  Clear();
  const bool made = info.Document != nullptr;
  if (made) {
    FileName = fileName;
    Info = info;
    // Both records hold the same pointer at this point. Either the caller's is cleared or ours
    // becomes a copy, so that exactly one record frees each document.
    if (takeDocument)
      info.Document = nullptr;
    else
      Info.Document = CopyDocument(info.Document);
  }
  if ((had || made) && OnChanged) OnChanged(this);
  return made;
}

TIniFile* TFilePreview::GetDocument(bool forPlayback) {
  if (Info.Document == nullptr) return nullptr;
  if (forPlayback && IsAudioFileName(FileName)) return nullptr;
  // The two tests together pick out animated GIFs, since the second alone also accepts videos. A
  // still GIF played back therefore goes on to the rebuild below, like any other picture.
  if (!forPlayback || (IsGifFile(FileName) && IsVideoOrAnimatedGif(FileName))) return CopyDocument(Info.Document);
  TFilePreviewInfo fresh;
  fresh.BackColor = 0;
  try {
    if (BuildFilePreviewProject(FileName, fresh, !IsVideoFileName(FileName))) return fresh.Document;
  } catch (const std::exception&) {  // the file went away or changed: nothing to play
  }
  // Reached after a false return or an exception; a partly built document may remain in the
  // record.
  FreeAndNil(fresh.Document);
  return nullptr;
}

// --- the project ----------------------------------------------------------------------------------

TProjectPreview::TProjectPreview() {
  Project = GetActiveProject();
  if (Project != nullptr) {
    Position = Project->GetSlides()->GetTimePosition();
    Following = Project->GetSlides()->GetFollow();
  }
  ProjectEvents()->AddHandlers({kProjectActiveChanged, kProjectModified, kProjectCurrentSlide, kProjectTimePosition},
                               this);
}

void TProjectPreview::HandleEvent(TObject* sender, int32_t kind, void* data) {
  if (kind == kProjectActiveChanged && dynamic_cast<TSlmProject*>(sender) != nullptr) {
    Project = GetActiveProject();
    return;
  }
  // Events from any project other than the followed one go to the base class and leave position
  // and slides alone.
  if (Project == nullptr || sender != Project) {
    TSlmPreviewSource::HandleEvent(sender, kind, data);
    return;
  }
  TSlides* slides = Project->GetSlides();
  switch (kind) {
    case kProjectModified:
      if (OnChanged) OnChanged(this);
      break;
    case kProjectCurrentSlide:
      // Nesting above 0 means that the time-position case below selected this slide. Moving the
      // time then would throw playback or scrubbing back to the slide's start.
      if (Nesting == 0 && slides->GetCount() > 0) {
        const int32_t index = slides->GetCurrentIndex();
        // Goes 1 ms beyond the transition: a slide starting at 5000 with a transition of 1000
        // gives 6001. Following is false, so the resulting time event does not select a slide
        // again.
        slides->SetTimePosition(slides->GetStartTime(index) + slides->GetTransitionDuration(index, true) + 1, false);
      }
      break;
    case kProjectTimePosition: {
      const int32_t position = slides->GetTimePosition();
      const bool following = slides->GetFollow();
      TSlmPreviewSource::SetPosition(position, following);
      if (!following || slides->GetCount() == 0) break;
      // Finds the last slide that starts at or before the position. With starts 0, 4000 and 9000,
      // position 5000 gives index 1; a position before every start keeps index 0.
      int32_t index = 0;
      for (int32_t i = 0; i < slides->GetCount(); ++i)
        if (slides->GetStartTime(i) <= position) index = i;
      if (index == slides->GetCurrentIndex()) break;
      // The resulting current-slide event is the preview's own.
      ++Nesting;
      try {
        slides->SetCurrentIndex(index, true);
      } catch (...) {
        // Without this, an exception would leave the count raised and later slide selections would
        // no longer move the time.
        --Nesting;
        throw;
      }
      --Nesting;
      break;
    }
    default:
      break;
  }
}

// Stores nothing itself: Position and Following change when the project's time event reaches
// HandleEvent.
void TProjectPreview::SetPosition(int32_t ms, bool following) {
  if (Project == nullptr) return;
  Project->GetSlides()->SetTimePosition(ms, following);
}

bool TProjectPreview::HasShow() {
  // The last slide's synchronisation point is the project's total duration.
  return Project != nullptr && Project->GetIniFile() != nullptr && Project->GetSlides()->GetCount() > 0 &&
         Project->GetTotalDuration() != 0;
}

int32_t TProjectPreview::GetLength() { return Project != nullptr ? Project->GetTotalDuration() : 0; }

TIniFile* TProjectPreview::GetDocument(bool) {
  if (!HasShow()) return nullptr;
  // The project's document with its slide times written as a saved project has them.
  TRef<TIniFile> document = MakeRef<TIniFile>();
  if (!BuildProjectIni(document.Get(), Project->FileName, u"Save", Project, 0)) return nullptr;
  PrepareDocumentForPreview(document.Get());
  // Detach passes the reference to the caller; on the failed build above, TRef releases the
  // document instead.
  return document.Detach();
}

void PrepareDocumentForPreview(TIniFile* document) {
  document->WriteString(u"Main", u"opt_repeat", u"stop");
  document->WriteInteger(u"Main", u"opt_syncmode", 1);
  document->WriteBool(u"Main", u"opt_manualshow", false);
  document->WriteBool(u"Main", u"opt_scr_acceleration", true);
  document->WriteBool(u"Main", u"opt_pausewheninactive", false);
  const int32_t count = document->ReadInteger(u"Times", u"opt_slidescount", 0);
  // Slide sections are numbered from 1, so a count of 3 covers Slide1 to Slide3; missing sections
  // are skipped.
  for (int32_t i = 1; i <= count; ++i) {
    TIniSection* section = document->FindSection(u"Slide" + IntToStrW(i));
    if (section == nullptr) continue;
    // Written only where an action is set, so that slides without one do not gain an empty key.
    if (!section->ReadString(u"Pers_EndAction", u"").empty()) section->WriteString(u"Pers_EndAction", u"");
  }
}

// --- the creator ----------------------------------------------------------------------------------

namespace {

// One built preview on its way to the main thread; what nobody took is freed with it.
class TPreviewResult : public TRefObject {
 public:
  void Dispose() override {
    FreeAndNil(Info.Document);
    TRefObject::Dispose();
  }
  TFilePreviewInfo Info;

 protected:
  ~TPreviewResult() override = default;
};

}  // namespace

TAsyncPreviewCreator::TAsyncPreviewCreator() {
  if (TAppPostman* postman = AppPostman())
    mPostBox = postman->CreatePostBox([this](int32_t, TObject*& object) { Deliver(object); });
  // Started last, because Execute reads mPostBox.
  Start(false, [this] { Execute(); });
}

void TAsyncPreviewCreator::Dispose() {
  if (mPostBox != nullptr) {
    mPostBox->Close();
    FreeAndNil(mPostBox);
  }
  TActiveMonitor::Dispose();
}

void TAsyncPreviewCreator::Terminate() {
  TActiveMonitor::Terminate();
  if (mPostBox != nullptr) mPostBox->Close();
}

bool TAsyncPreviewCreator::Request(const std::u16string& fileName) {
  if (fileName.empty() || !FileExistsW(fileName)) return false;
  Enter();
  Requested = fileName;
  // Counts even when the name is unchanged, which lets a worker waiting after a failed build try
  // the same file again.
  ++mRequestSerial;
  Leave();
  return true;
}

void TAsyncPreviewCreator::Cancel() {
  Enter();
  // With the name empty, a result already on its way fails the test in Deliver and is dropped.
  Requested.clear();
  ++mRequestSerial;
  Leave();
}

void TAsyncPreviewCreator::Deliver(TObject* object) {
  auto* result = dynamic_cast<TPreviewResult*>(object);
  if (result == nullptr) return;
  Enter();
  const bool current = Working == Requested && !Working.empty();
  const std::u16string name = Working;
  if (current) Requested.clear();
  Leave();
  // Called outside the monitor, with the name copied under it, so a slow handler does not block
  // the worker. A document the handler leaves in the record is freed with the result.
  if (current && OnPreviewReady) OnPreviewReady(name, result->Info);
}

void TAsyncPreviewCreator::Execute() {
  Enter();
  while (!Terminated()) {
    if (Requested.empty()) {
      Wait();
      continue;
    }
    Working = Requested;
    // Taken under the same lock as the name, so a request arriving during the build shows up as a
    // changed serial.
    const uint32_t serial = mRequestSerial;
    const std::u16string name = Working;
    // The build runs outside the monitor, so Request and Cancel need not wait for it.
    Leave();
    TRef<TPreviewResult> result = MakeRef<TPreviewResult>();
    bool built = false;
    try {
      built = BuildFilePreviewProject(name, result->Info, !IsVideoFileName(name)) && result->Info.Document != nullptr;
    } catch (...) {  // any failure of the build is a failed build
      built = false;
    }
    if (built && !Terminated() && mPostBox != nullptr) {
      // This reference travels with the message; the worker's own is dropped by Reset below.
      result->AddRef();
      mPostBox->Send(kPreviewReady, result.Get());
    }
    result.Reset();
    Enter();
    // A file that cannot be previewed is not built again and again: the worker waits until the
    // request changes (another file, the same file asked for anew, or a cancel).
    if (!built)
      while (!Terminated() && serial == mRequestSerial) Wait();
  }
  Leave();
}

}  // namespace slm
