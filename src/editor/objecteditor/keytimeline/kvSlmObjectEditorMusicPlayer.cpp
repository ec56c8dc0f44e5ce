/*
 * Plays the show's music along with the timeline by running a music player on an adjusted copy of
 * the project. Open retires the last player, prepares the copy and starts a new player; SetPaused,
 * Poll and Seek then control it. Paused and StartPending carry the state between these calls, so
 * Poll has to be called repeatedly for a waiting start to happen.
 */
#include "editor/objecteditor/keytimeline/kvSlmObjectEditorMusicPlayer.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "engine/music/kvSlmMusicPlayer2.h"
#include "engine/timing/kvSlmSource2.h"
#include "foundation/documents/kvIni.h"
#include "foundation/core/kxSysUtils.h"
#include "slide/files/kvSlmFileAccessor2.h"

namespace slm {

bool PrepareMusicDocument(TIniFile* document) {
  if (document == nullptr) return false;
  document->WriteString(u"Main", u"opt_repeat", u"stop");
  document->WriteInteger(u"Main", u"opt_syncmode", 1);
  document->WriteBool(u"Main", u"opt_manualshow", false);
  const int32_t count = document->ReadInteger(u"Times", u"opt_slidescount", 0);
  // Slide sections are numbered from 1; a missing count reads as 0 and leaves them all alone.
  for (int32_t i = 1; i <= count; ++i) {
    const std::u16string section = u"Slide" + IntToStrW(i);
    // A stop or a loop at a slide's end would hold the music where the editor's slide ends.
    if (document->FindSection(section) != nullptr && !document->ReadString(section, u"Pers_EndAction", u"").empty())
      document->WriteString(section, u"Pers_EndAction", u"");
  }
  document->WriteBool(u"Main", u"opt_disablemusicrandom", true);
  document->WriteBool(u"Main", u"opt_random", false);
  return true;
}

TObjectEditorMusicPlayer::TObjectEditorMusicPlayer() {
  OnPrepare = [](TObjectEditorMusicPlayer*, TIniFile* document) { return PrepareMusicDocument(document); };
}

void TObjectEditorMusicPlayer::Dispose() {
  SetStartPending(false);
  Stop(true);
  TRefObject::Dispose();
}

void TObjectEditorMusicPlayer::SetStartPending(bool pending) {
  if (StartPending == pending) return;
  StartPending = pending;
  if (OnPendingChanged) OnPendingChanged(this, pending);
}

bool TObjectEditorMusicPlayer::Open(TIniFile* document, TFileAccessor* accessor) {
  // The old player stops even if the opening fails later, and it is kept in OldPlayer for now.
  Stop(false);
  if (document == nullptr) return false;
  TRef<TIniFile> copy = MakeRef<TIniFile>();
  copy->Assign(document);
  if (OnPrepare && !OnPrepare(this, copy.Get())) return false;
  if (accessor == nullptr) accessor = SharedFileAccessor();
  if (accessor == nullptr) return false;
  TRef<TSlmMusicPlayer> player;
  try {
    // The source owns the copy from here on.
    TRef<TSlmSource> source = MakeRef<TSlmSource>(accessor, copy.Get(), true);
    // Let go only once the source exists: if its constructor throws, the reference still frees the
    // copy. The source is handed to the player in the same way.
    copy.Detach();
    // Player is already null here, so this frees the player kept by the first Stop.
    Stop(true);
    player = MakeRef<TSlmMusicPlayer>(source.Get(), true);
    source.Detach();
    // On failure the local reference releases the new player, and Player stays null.
    if (!player->Run()) return false;
  } catch (const std::exception&) {
    // A damaged document or a failed thread: no preview, nothing left behind.
    return false;
  }
  Player = player.Detach();
  return true;
}

void TObjectEditorMusicPlayer::Stop(bool release) {
  if (Player != nullptr) {
    TSlmMusicPlayer* player = Player;
    Player = nullptr;
    player->Stop();
    // Room for one stopped player only, so the earlier one goes before this one takes its place.
    if (OldPlayer != nullptr) FreeAndNil(OldPlayer);
    if (release) player->Free();
    else OldPlayer = player;
  } else if (release && OldPlayer != nullptr) {
    FreeAndNil(OldPlayer);
  }
  Paused = true;
}

void TObjectEditorMusicPlayer::SetPaused(bool paused) {
  if (Player == nullptr || paused == Paused) return;
  Paused = paused;
  if (paused) {
    if (Player->PlayingRequested()) Player->SetPlaying(false);
    SetStartPending(false);
    return;
  }
  if (Player->Ready()) Player->SetPlaying(true);
  else SetStartPending(true);
}

void TObjectEditorMusicPlayer::Poll() {
  if (!StartPending || Paused || Player == nullptr || !Player->Ready() || Player->PlayingRequested()) return;
  SetStartPending(false);
  Player->SetPlaying(true);
}

int32_t TObjectEditorMusicPlayer::GetClock() {
  if (Player == nullptr) return 0;
  return static_cast<int32_t>(std::lround(Player->GetClock()));
}

void TObjectEditorMusicPlayer::Seek(double ms) {
  if (Player == nullptr) return;
  // Times before the start of the show are raised to 0.
  Player->SetPosition(std::max(ms, 0.0));
  if (Paused) return;
  // SetPaused ignores a value that is already set. Setting the flag first makes the call below
  // test the player's readiness again and wait if the new position is not ready.
  Paused = true;
  SetPaused(false);
}

}  // namespace slm
