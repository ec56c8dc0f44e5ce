/*
 * Plays a project as a show in a borderless popup and takes it down in stages driven by posted
 * messages. Prepare hooks the window and posts the start message; when the message loop delivers
 * it, WindowMessage runs Start, which loads the project, builds a show from it and opens that in a
 * child box. Keys and clicks from the form and the show meet in HandleEvent and pass through
 * RequestClose to CanClose, which the services' close query asks too. mPending, mPlayer and
 * mClosing carry the state between these steps.
 */
#include "publish/welcome/UnitWelcome.h"

#include <cmath>

#include "document/convert/OpenSlmProject.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmLoadSave.h"
#include "document/project/SlmProject.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/menus/MenuCommands.h"
#include "editor/controls/forms/winFormShadow.h"
#include "editor/timeline/panel/kvFrameSlmPreview.h"
#include "engine/viewer/kvFrameShowViewer.h"
#include "foundation/app/kxLog.h"
#include "foundation/desktop/winExtCommon.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "publish/welcome/SlmAboutFrame.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "toolkit/forms/winFrameForms.h"
#include "toolkit/native/kvFrameDrawDevice.h"

namespace slm {

namespace p = platform;

namespace {

// The hand over the show (the cursor kinds of the frame controls).
constexpr int32_t kHandCursor = 4;

}  // namespace

TWelcomePlayer::TWelcomePlayer() = default;

void TWelcomePlayer::Resized() {
  // The viewer is made by the first call that finds a root control and reused afterwards, so
  // Viewer() can still be null after a call without one.
  if (!mViewer && RootControl()) mViewer = CreateFrameShowViewer(RootControl());
  if (mViewer && RootControl()) mViewer->SetBounds(TRect{0, 0, RootControl()->Width(), RootControl()->Height()});
}

TFormWelcome::TFormWelcome(TFrameControl* host, bool fitToHost) : TFormComponent(host, fitToHost) {
  mFrame = ScaleForDpi(8);
  mPlayerWidth = ScaleForDpi(800);
  // Derived from the width after DPI scaling, so the shape holds at each scale: 800 / 1.7777 is
  // 450.01, rounded to 450.
  mPlayerHeight = static_cast<int32_t>(std::lround(mPlayerWidth / 1.7777));
}

void TFormWelcome::Dispose() {
  // The hook's lambda captures this, so it has to be gone before the form is.
  if (mHook) p::RemoveWindowHook(mWindow, mHook);
  mHook = 0;
  if (mKeySource) mKeySource->Events()->RemoveHandler(kCtlUnhandledKey, this);
  mKeySource = nullptr;
  FreePlayer();
  TFormComponent::Dispose();
}

void TFormWelcome::FreePlayer() {
  if (!mPlayer) return;
  TWelcomePlayer* player = mPlayer;
  // The member is cleared before the free, so code that runs while the viewer stops finds no
  // player and cannot free it a second time.
  mPlayer = nullptr;
  // Freeing the viewer stops the show and its threads.
  player->Free();
}

void TFormWelcome::Paint(TDrawSurface* surface) {
  // A one-pixel black line around the white frame of the show.
  surface->FillRect(TRect{0, 0, Width(), Height()}, 0xFF000000u);
  surface->FillRect(TRect{1, 1, Width() - 1, Height() - 1}, 0xFFFFFFFFu);
}

void TFormWelcome::Prepare(const TRect& centreOn) {
  TFormServices* services = Services();
  if (!services) return;
  // Each side adds one pixel of black line and mFrame of white: a player of 800 x 450 with a frame
  // of 8 makes a window of 818 x 468.
  services->SetCaption(u"Welcome to Slidemill!");
  // Borderless: the window's rectangle is its client area.
  const int32_t width = mPlayerWidth + 2 * mFrame + 2, height = mPlayerHeight + 2 * mFrame + 2;
  // An empty rectangle gives no place to centre on, so the screen is used instead.
  if (centreOn.Right > centreOn.Left && centreOn.Bottom > centreOn.Top) {
    const int32_t left = (centreOn.Left + centreOn.Right - width) / 2, top = (centreOn.Top + centreOn.Bottom - height) / 2;
    services->SetBounds(TRect{left, top, left + width, top + height});
  } else {
    services->SetBounds(TRect{0, 0, width, height});
    services->CenterOnScreen();
  }
  services->OnCloseQuery = [this](TFormServices*) { return CanClose(); };
  // The window is made now: the shadow and the start message need it.
  if (auto* form = dynamic_cast<TWinForm*>(services->GetForm())) mWindow = form->Handle();
  if (mWindow) {
    mHook = p::AddWindowHook(mWindow, [this](HWND, p::UINT message, p::WPARAM, p::LPARAM, p::LRESULT& result) {
      // Messages that WindowMessage does not know return false and leave the result untouched.
      if (!WindowMessage(message)) return false;
      result = 0;
      return true;
    });
    // The shadow follows the window and goes with it.
    winformshadow::TShadow::Create(mWindow, 0xA8000000u, 35, 90, 20);
    // Counted only when the post succeeded; otherwise CanClose would go on refusing for a start
    // that never arrives.
    if (p::PostMessage(mWindow, kWelcomeStartMessage, 0, 0)) ++mPending;
  }
  if (TFrameControl* root = HostControl()) {
    mKeySource = root;
    root->Events()->AddHandler(kCtlUnhandledKey, this);
  }
}

bool TFormWelcome::WindowMessage(p::UINT message) {
  if (message == kWelcomeStartMessage) {
    try {
      Start();
    } catch (const std::exception& e) {
      LogWrite(std::string("Welcome: the sample project did not open: ") + e.what());
    }
    // The count drops before CloseForm, because CanClose refuses while it is above zero. A caught
    // exception ends up here as well, and a start that made no player closes the window at once.
    if (mPending > 0) --mPending;
    if (!mPlayer && !mClosing && Services()) Services()->CloseForm(false);
    return true;
  }
  if (message == kWelcomeCloseMessage) {
    // CanClose freed the player before posting this message, so its second run lets the form
    // close.
    if (Services()) Services()->CloseForm(false);
    return true;
  }
  return false;
}

void TFormWelcome::Start() {
  if (mPlayer) return;
  Invalidate();
  TSlmProgram* program = GetSlmProgram();
  const std::u16string file = SampleProject.empty() ? program->SampleProject : SampleProject;
  if (!FileExistsW(file)) return;
  bool converted = false, newer = false;
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(
      OpenProjectFile(file, program->ButtonsFolderSlash, program->Version + program->Release, false, converted, newer, false));
  if (!document) return;
  RelinkMovedFiles(document.Get(), file);
  // Read as a project is read, so that its files resolve near it; the program's current project
  // folder stays the window's.
  const std::u16string keptFolder = program->CurrentProjectFolder;
  document->WriteString(u"Main", u"ProjectFilePath", file);
  TRef<TSlmProject> project = MakeRef<TSlmProject>();
  const bool loaded = LoadProjectFromIni(document.Get(), project.Get());
  // Put back before the result is tested, so a load that returns false also leaves the program's
  // folder as it was.
  program->CurrentProjectFolder = keptFolder;
  if (!loaded) return;
  TRef<TIniFile> show = MakeRef<TIniFile>();
  if (!BuildProjectIni(show.Get(), file, u"Save", project.Get(), 0)) return;
  mPlayer = New<TWelcomePlayer>();
  mPlayer->CreateHandle(mWindow);
  mPlayer->SetBounds(TRect{1 + mFrame, 1 + mFrame, 1 + mFrame + mPlayerWidth, 1 + mFrame + mPlayerHeight});
  // Called directly because Viewer() stays null until Resized has run with a root control.
  mPlayer->Resized();
  TFrameShowViewer* viewer = mPlayer->Viewer();
  if (!viewer) return;
  viewer->SetHiderColor(0xFFFFFF);
  // The show's files are named from the sample project's folder.
  TRef<TFileAccessor> accessor = TRef<TFileAccessor>::Adopt(SharedFileAccessor()->Clone());
  // Set on the clone, so the shared accessor keeps its own base folder.
  accessor->SetBaseFolder(ExtractFilePathW(file, true));
  viewer->OpenShowCopy(accessor.Get(), show.Get(), 0);
  viewer->SetPaused(false);
  // A press on the show closes the window; the hand says so.
  viewer->Events()->AddHandler(kCtlMouse, this);
  if (viewer->DeviceControl) viewer->DeviceControl->Events()->AddHandler(kCtlMouse, this);
  if (TFrameControl* root = mPlayer->RootControl()) root->Events()->AddHandler(kCtlUnhandledKey, this);
}

bool TFormWelcome::CanClose() {
  if (mPending > 0) return false;
  // The first close is answered with a refusal: the window vanishes at once, the show is stopped,
  // and the posted message closes the form later. mClosing also keeps WindowMessage from closing a
  // window that is already on its way out.
  if (mPlayer && !mClosing) {
    mClosing = true;
    if (Services()) Services()->SetVisible(false);
    FreePlayer();
    if (mWindow) p::PostMessage(mWindow, kWelcomeCloseMessage, 0, 0);
    return false;
  }
  return true;
}

void TFormWelcome::RequestClose() {
  if (CanClose() && Services()) Services()->CloseForm(false);
}

void TFormWelcome::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlUnhandledKey && param) {
    auto* key = static_cast<TKeyboardData*>(param);
    // Only the press counts, not the release; Handled marks the key as used before the closing
    // begins.
    if (key->Kind == kKeyRecordDown &&
        (key->Key == p::VK_ESCAPE || key->Key == p::VK_RETURN || key->Key == p::VK_SPACE)) {
      key->Handled = true;
      RequestClose();
      return;
    }
  }
  // Without a player, mouse events go to the base class, so a late one during closing does not ask
  // again.
  if (code == kCtlMouse && param && mPlayer) {
    auto* mouse = static_cast<TMouseData*>(param);
    mouse->Cursor = kHandCursor;
    if (mouse->Kind == kMouseDown) {
      RequestClose();
      return;
    }
  }
  TFormComponent::HandleEvent(sender, code, param);
}

TFormWelcome* CreateWelcomeWindow(const TRect& centreOn, TRef<TFormServices>& services) {
  TFormServices* made = nullptr;
  TObject* object = AllocHostForm(
      made,
      [](TRootControl* root, TFormServices*) -> TObject* { return CreateFormComponent<TFormWelcome>(root, true, true); },
      kHostPopup);
  // Adopt takes over the reference that AllocHostForm handed out, so the Reset on the failure path
  // lets go of it.
  services = TRef<TFormServices>::Adopt(made);
  auto* window = static_cast<TFormWelcome*>(object);
  if (!window || !services) {
    services.Reset();
    return nullptr;
  }
  window->Prepare(centreOn);
  return window;
}

void Startup1Click(TForm1* form) {
  if (form == nullptr) return;
  if (TFrameSlmPreview* pane = form->Preview()) pane->SetPaused(true);
  TRect bounds;
  SafeGetBounds(form->Services(), bounds);
  TRef<TFormServices> services;
  TFormWelcome* window = CreateWelcomeWindow(bounds, services);
  if (!window) return;
  // Keeps the form object alive across the modal loop, in which closing may drop other references
  // to it.
  TRef<TFormWelcome> keep = TRef<TFormWelcome>::Share(window);
  services->ShowModal(form->Services());
}

void InstallHelpWindows() {
  InstallMenuCommand("Startup1Click", [](TForm1* form, const TMenuCommand&) { Startup1Click(form); });
  InstallMenuCommand("About1Click", [](TForm1* form, const TMenuCommand&) {
    if (form) ShowAboutDialog(form->Services());
  });
}

}  // namespace slm
