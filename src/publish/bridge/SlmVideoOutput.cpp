/*
 * Answers the requests of a video-making program from a hidden window. The constructor routes each
 * request on the link through a callback to the project document, the renderer, the track parser
 * or the AVI creator. OpenProject loads the document the others depend on, and Setup passes it to
 * the renderer with the link's current parameters; until both have run, frames show a notice. The
 * AVI creator asks for its frames through a post box when there is one, and FreeAvi takes that
 * path down in a fixed order.
 */
#include "publish/bridge/SlmVideoOutput.h"

#include <cmath>
#include <exception>

#include "document/convert/OpenSlmProject.h"
#include "document/files/SlmIniUtils.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmLoadSave.h"
#include "document/project/SlmProject.h"
#include "document/tree/kvSlmUtils.h"
#include "editor/app/program/SlmProgramModes.h"
#include "engine/music/kvSlmMusicSource2.h"
#include "engine/show/kvSlmLoader2.h"
#include "foundation/app/kvAppPostman.h"
#include "foundation/app/kxCommandLine.h"
#include "foundation/app/kxLog.h"
#include "foundation/app/vclApplication.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/desktop/kvFileCopyUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvTempManager.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/cache/SlmFileDate.h"
#include "imaging/pixels/FastDIB.h"
#include "media/audio/MusicExtensions.h"
#include "media/soundtrack/ReelsmithSound.h"
#include "platform/base/PlatformSystem.h"
#include "publish/bridge/AviCreator.h"
#include "publish/bridge/DetectTypeSlideshow.h"
#include "publish/bridge/SlmVideoRender2.h"
#include "slide/files/kvSlmFileAccessor2.h"

namespace slm {

namespace {

// A frame the creator's thread asks the main thread for.
class TRenderRequest : public TRefObject {
 public:
  TFastDIB* Bitmap = nullptr;
  int32_t Frame = 0;

 protected:
  ~TRenderRequest() override = default;
};

}  // namespace

TSlmVideoOutputBridge::TSlmVideoOutputBridge(TFormServices* form, const std::vector<std::u16string>& tokens,
                                             uintptr_t window)
    : mForm(form) {
  SLM_ASSERT(form != nullptr, "TSlmVideoOutputBridge: no form");
  // Without a program block the path stays empty until a caller sets it; RequestCreateAvi asserts
  // that it names an existing file.
  if (TSlmProgram* program = GetSlmProgram()) ConfigFile = IncludeTrailingBackslashW(program->ProgramFolder) + kAviConfigName;
  LocateMusicExtensions();
  mRenderer = New<TSlmVideoRender>();
  mLinker = New<TBridgeLinker>(tokens.size() > 2 ? tokens[2] : std::u16string());
  mLinker->OnTerminate = [this] {
    if (OnEnd) OnEnd();
  };
  mLinker->OnOpenProject = [this](const std::string& path, bool colour) { return OpenProject(path, colour); };
  mLinker->OnSetup = [this] { Setup(); };
  mLinker->OnRenderFrame = [this](TFastDIB* bitmap, int32_t frame) { RenderFrameMessage(bitmap, frame); };
  // Tracks parses the show anew at each call, so the mixed sound and the track list given to the
  // program come from the same layout.
  mLinker->OnFillSound = [this](TReelsmithSound* mixer) {
    for (const TBridgeTrack& t : Tracks()) mixer->AddClip(t.FileName, t.Start, 0, t.Length, 0, 0);
  };
  // Without a document, wide and ratio keep the values the linker passed in.
  mLinker->OnGetAspect = [this](bool& wide, double& ratio) {
    if (mDocument) wide = IsWideScreenShow(mDocument, ratio);
  };
  // The detector exists only while a project is open; without one the show counts as having no
  // motion.
  mLinker->OnGetMotion = [this] { return mDetector ? !mDetector->IsStatic() : false; };
  mLinker->OnGetSlideCount = [this] {
    return mDocument ? mDocument->ReadInteger(u"Times", u"opt_slidescount", 0) : 0;
  };
  mLinker->OnGetSlideTime = [this](int32_t i) { return mDocument ? GetSyncPos(i, mDocument) : 0; };
  mLinker->OnGetTracks = [this] { return Tracks(); };
  mLinker->OnRequestCreateAvi = [this](const std::u16string& name, bool idOnly) {
    return RequestCreateAvi(name, idOnly);
  };
  mLinker->OnRequestCreateAvi2 = [this] { RequestCreateAvi2(); };
  mLinker->OnDestroyAvi = [this] { DestroyAvi(); };
  // Connecting comes last, so that no request can meet an unset callback. The tokens program,
  // switch and identifier make three and connect; with two the linker has an empty identifier and
  // stays unconnected.
  if (tokens.size() > 2) mLinker->Connect(window);
}

TSlmVideoOutputBridge::~TSlmVideoOutputBridge() = default;

// The AVI creator goes first, because its frames are drawn by the renderer from the document. The
// linker follows, since its callbacks capture this object. ReleaseDocument then finds no renderer
// and frees only the detector and the document, after clearing the parser.
void TSlmVideoOutputBridge::Dispose() {
  FreeAvi();
  FreeAndNil(mLinker);
  FreeAndNil(mRenderer);
  ReleaseDocument();
  TRefObject::Dispose();
}

void TSlmVideoOutputBridge::ReleaseDocument() {
  // The renderer's show refers to the document: it goes first.
  if (mRenderer) mRenderer->Release();
  // From here RenderFrameMessage draws the notice until Setup has run for another document.
  mRendererSetUp = false;
  mDetector.reset();
  mParser.Clear();
  FreeAndNil(mDocument);
}

int32_t TSlmVideoOutputBridge::OpenProject(const std::string& path, bool) {
  const std::u16string file = WideFromSys(path);
  // The same path with an unchanged file date gets the stored answer without reading the file.
  // That holds for failures too: a project that could not be opened keeps answering 0 until its
  // file changes or another path is asked for.
  if (!mPath.empty() && path == mPath && !FileDateDiffers(file, mDateText)) return mNoProject ? 0 : mParser.ShowLength;
  mPath = path;
  // The date is taken before the file is read, so a change made during the reading shows as a
  // difference at the next request and the project is opened again.
  GetFileDateText(file, mDateText);
  ReleaseDocument();
  ++Openings;
  TSlmProgram* program = GetSlmProgram();
  const std::u16string buttons = program ? program->ButtonsFolderSlash : u"";
  try {
    bool converted = false, newer = false;
    mDocument = OpenProjectFile(file, buttons, program ? program->Version + program->Release : u"", true, converted,
                                newer, false);
    // A newer format may load and still not be shown: the document is dropped, and the request
    // ends like a failed opening.
    if (mDocument && newer) {
      LogWrite(u"TSlmVideoOutputBridge: the project is of a newer format: " + file);
      FreeAndNil(mDocument);
    }
  } catch (const std::exception& e) {
    LogWrite(std::string("TSlmVideoOutputBridge: the project cannot be opened: ") + e.what());
    FreeAndNil(mDocument);
  }
  // Set before the steps below because Setup, called near the end, returns at once while this flag
  // is true.
  mNoProject = mDocument == nullptr;
  if (mNoProject) return 0;
  RelinkMovedFiles(mDocument, file);
  UpdatePathModifiersForDocument(mDocument, file);
  SharedFileAccessor()->SetBaseFolder(ExtractFilePathW(file, true));
  mDocument->WriteString(u"Main", u"PathToButtons", buttons);
  if (program) ShowColorState().ColorManagementSwitchedOff = !program->GetBool(u":Main:sav_colormanagement_enabled:1");
  // The parser must have the document before the return below, which reads the show's length from
  // it.
  mParser.SetProject(mDocument);
  mDetector = std::make_unique<TStaticDetector>(mDocument);
  // The renderer of the last parameters follows the new show.
  if (mLinker->Width > 0) Setup();
  return mParser.ShowLength;
}

// Draws nothing: the renderer stores the values and opens the show at the next frame. The nominal
// size is passed width first but the real size height first; all four are int32_t, so a swap would
// compile unnoticed.
void TSlmVideoOutputBridge::Setup() {
  if (mNoProject) return;
  TBridgeLinker* l = mLinker;
  mRenderer->Setup(mDocument, mParser.ShowLength, l->ColourCorrection, l->Fill, l->Smoothing, l->FieldOrder,
                   l->Interlaced, l->FrameRate, l->NominalWidth, l->NominalHeight, l->Height, l->Width);
  mRendererSetUp = true;
}

std::vector<TBridgeTrack> TSlmVideoOutputBridge::Tracks() {
  std::vector<TBridgeTrack> tracks;
  if (mNoProject) return tracks;
  // A show without music has no play list to lay out.
  if (FindMusicObject(mDocument->FindOrAddSection(u"Main")) == nullptr) return tracks;
  // The transitions have to be in the parser before Parse lays out the tracks. Without the hook
  // the parser keeps what it had.
  if (ShowTransitionsHook) mParser.Transitions = ShowTransitionsHook(mDocument);
  mParser.SetProject(mDocument);
  mParser.Parse(mDocument);
  for (int32_t i = 0; i < mParser.GetCount(); ++i) {
    const TSlmAudioTrack& t = mParser.GetTrack(i);
    tracks.push_back({t.FileName, t.Start, t.Duration});
  }
  return tracks;
}

void TSlmVideoOutputBridge::DrawNoProjectFrame(TFastDIB* bitmap) {
  bitmap->SetBrush(BS_SOLID, 0, 0x00C0C0C0);
  bitmap->FillRect(TRect{0, 0, bitmap->Width(), bitmap->Height()});
  // 38 points at 96 pixels per inch.
  bitmap->SetFont("Arial", 0, -51, 400, false, false, false);
  bitmap->SetTransparent(true);
  bitmap->SetTextColor(0);
  // The lines start at 10, 60 and 110 pixels from the top, whatever the bitmap's size.
  bitmap->TextOut(11, 10, "Use newer");
  bitmap->TextOut(11, 60, "version of");
  bitmap->TextOut(11, 110, "Reelsmith");
}

void TSlmVideoOutputBridge::RenderFrameMessage(TFastDIB* bitmap, int32_t frame) {
  if (bitmap == nullptr) return;
  // A failed RenderFrame may already have given the bitmap the render size, so the size is checked
  // after it and the notice fills the bitmap as it is then. Without a project the bitmap keeps the
  // caller's size.
  if (!mNoProject && mRendererSetUp && mRenderer->RenderFrame(frame, bitmap)) return;
  // Without a show, or when it cannot draw this frame, the program still gets a frame.
  if (bitmap->Width() <= 0 || bitmap->Height() <= 0) return;
  DrawNoProjectFrame(bitmap);
}

// Prepares the creator from a private copy of the configuration. With idOnly it returns the
// creator's identifier and writes nothing, leaving the server to RequestCreateAvi2; otherwise it
// writes the file, starts the server and returns 0. Each creator has to be ended by DestroyAvi
// before the next request, or the assertion below fails.
int32_t TSlmVideoOutputBridge::RequestCreateAvi(const std::u16string& fileName, bool idOnly) {
  SLM_ASSERT(mAviCreator == nullptr, "FAviCreator already created in OnRequestCreateAvi.");
  SLM_ASSERT(FileExistsW(ConfigFile), WideToUTF8(ConfigFile) + " file does not exists.");
  mAviCreator = std::make_unique<TAviCreator>();
  if (TAppPostman* postman = AppPostman())
    mRenderBox = postman->CreatePostBox([this](int32_t id, TObject*& object) {
      auto* request = dynamic_cast<TRenderRequest*>(object);
      if (id == int32_t(kBridgeRenderMessage) && request) RenderFrameMessage(request->Bitmap, request->Frame);
    });
  // Runs on the server's thread. With a box the frame is sent to the main thread and waited for,
  // which is why the request can carry the caller's bitmap as a plain pointer; without a box it is
  // drawn directly.
  mAviCreator->OnFrame = [this](TFastDIB* bitmap, int32_t frame) {
    if (mRenderBox == nullptr) {
      RenderFrameMessage(bitmap, frame);
      return;
    }
    TRef<TRenderRequest> request = MakeRef<TRenderRequest>();
    request->Bitmap = bitmap;
    request->Frame = frame;
    request->AddRef();  // the box gives one back
    mRenderBox->Send(int32_t(kBridgeRenderMessage), request.Get());
  };
  uint8_t random[4] = {};
  platform::RandomBytes(random, sizeof random);
  // Three bytes form a number, lowest first, reduced to 0 .. 99998. Bytes 1, 2 and 0 give 1 + 2 x
  // 256 = 513 and the file name apr_aviformp4513.avq.
  const uint32_t number = (uint32_t(random[0]) | uint32_t(random[1]) << 8 | uint32_t(random[2]) << 16) % 99999;
  mConfigFolder = CreateTempFolder(true);
  mConfigCopy = mConfigFolder + u"apr_aviformp4" + UTF8ToWide(std::to_string(number)) + u".avq";
  // The creator loads its options from the copy, not from the configuration beside the program. A
  // copy that failed is caught by the assertion that follows.
  if (!FileExistsW(mConfigCopy)) CopyOneFile(ConfigFile, mConfigCopy, false, false, true);
  SLM_ASSERT(FileExistsW(mConfigCopy), WideToUTF8(mConfigCopy) + " file does not exists.");
  int32_t flags = 0;
  mAviCreator->LoadOptions(mConfigCopy, flags);
  mAviCreator->SetDuration(mNoProject ? 0 : mParser.ShowLength, 0);
  // The rate is passed in thousandths: 25 becomes 25000. Rounding matters because 29.97 held as a
  // float is slightly less, and cutting off would give 29969 instead of 29970.
  mAviCreator->SetVideoFormat(mLinker->Width, mLinker->Height, 0,
                              int32_t(std::nearbyint(double(mLinker->FrameRate) * 1000)));
  mAviCreator->SetNoSound(true);
  if (idOnly) return mAviCreator->Id();
  // The file is written before the server that supplies its frames starts.
  mAviCreator->WriteAvi(fileName);
  mAviCreator->StartFrameServer();
  return 0;
}

// Second step after a request with idOnly: the creator kept from it starts serving.
void TSlmVideoOutputBridge::RequestCreateAvi2() {
  SLM_ASSERT(mAviCreator != nullptr, "FAviCreator not created in OnRequestCreateAvi2.");
  mAviCreator->StartFrameServer();
}

// Requires a creator, unlike FreeAvi, which Dispose calls whether or not there is one.
void TSlmVideoOutputBridge::DestroyAvi() {
  SLM_ASSERT(mAviCreator != nullptr, "FAviCreator already destroyed");
  FreeAvi();
}

void TSlmVideoOutputBridge::FreeAvi() {
  // A frame the server thread waits for is given up first: the thread then sees the stop.
  if (mRenderBox) mRenderBox->Close();
  // Stopping before the box is closed could leave both threads waiting: this one for the server's
  // end, the server for a frame only this thread draws.
  if (mAviCreator) mAviCreator->StopFrameServer();
  mAviCreator.reset();
  // The box goes after the creator because OnFrame reads mRenderBox: a null there would make a
  // late frame draw directly on the server's thread.
  FreeAndNil(mRenderBox);
  if (!mConfigCopy.empty() && FileExistsW(mConfigCopy)) FileAPI->DeleteFile(mConfigCopy);
  if (!mConfigFolder.empty()) ReleaseTempFolder(mConfigFolder);
  // Cleared names make a second call do nothing, so DestroyAvi followed by Dispose is in order.
  mConfigCopy.clear();
  mConfigFolder.clear();
}

// --- the window ---------------------------------------------------------------------------------

TSlmBridgeForm::TSlmBridgeForm(TFrameControl* host, bool fitToHost) : TFormComponent(host, fitToHost) {}

void TSlmBridgeForm::Dispose() {
  // The bridge goes before the base class because it holds a pointer to the form's services.
  FreeAndNil(mBridge);
  TFormComponent::Dispose();
}

void TSlmBridgeForm::Start(const std::vector<std::u16string>& tokens) {
  TFormServices* services = Services();
  if (services) {
    services->SetCaption(u"Slidemill Bridge");
    services->SetBounds(TRect{0, 0, 0, 0});
  }
  const auto window = reinterpret_cast<uintptr_t>(ServicesWindowHandle(services));
  // Without a window handle the address of this object serves as a non-zero number in its place.
  mBridge = New<TSlmVideoOutputBridge>(services, tokens, window != 0 ? window : reinterpret_cast<uintptr_t>(this));
  // Set only after the constructor may have connected; an end raised during it finds OnEnd empty
  // and is passed over. The services are asked for again at the call, as they may be gone by then.
  mBridge->OnEnd = [this] {
    if (TFormServices* s = Services()) s->CloseForm(true);
  };
}

TSlmBridgeForm* RunBridgeMode() {
  TFormServices* made = nullptr;
  TObject* object = AllocHostForm(
      made,
      [](TRootControl* root, TFormServices*) -> TObject* {
        return CreateFormComponent<TSlmBridgeForm>(root, true, false);
      },
      kHostPopup);
  // Takes over the reference that came with the new form, so the early return below releases it.
  TRef<TFormServices> services = TRef<TFormServices>::Adopt(made);
  auto* window = static_cast<TSlmBridgeForm*>(object);
  if (window == nullptr || !services) return nullptr;
  TVCLApplication* app = GetVCLApplication();
  if (app)
    if (auto* form = dynamic_cast<TRefObject*>(services->GetForm())) {
      TRefObject* kept = nullptr;
      // The application gets a reference of its own to the form, apart from the one held here.
      app->CreateForm(kept, [form] {
        form->AddRef();
        return form;
      });
      app->SetShowMainForm(false);
    }
  // Start makes the bridge, and with it the link, so Linked can be asked only afterwards.
  window->Start(CommandLineTokens());
  (void)services.Detach();
  if (!window->Bridge()->Linker()->Linked()) {
    LogWrite(u"RunBridgeMode: no video-making program to serve; the bridge ends");
    if (app) app->Terminate();
  }
  return window;
}

// The hook's argument is ignored: RunBridgeMode reads the command line itself.
void InstallBridgeMode() {
  RunBridgeModeHook = [](const std::u16string&) { RunBridgeMode(); };
}

}  // namespace slm
