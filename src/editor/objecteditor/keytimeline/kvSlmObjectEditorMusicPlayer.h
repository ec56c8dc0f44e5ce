// The music of the show while the objects editor's keyframe timeline plays a slide: a private copy
// of the project document made to play its music straight through, the show's music player started
// at the slide's place in the show, paused and started with the timeline, and its clock for the
// timeline's cursor. A start asked for before the player is ready at its position waits
// (StartPending) until Poll finds it ready. Main thread only; the music player runs its own thread.
#pragma once
#include <cstdint>
#include <functional>

#include "foundation/core/SysObj2.h"

namespace slm {

class TFileAccessor;
class TIniFile;
class TObjectEditorMusicPlayer;
class TSlmMusicPlayer;

// Makes a copied project play its music through without interaction: no repeat ("stop"), music
// synchronised, no manual show, no slide's end action, no random music or slide order. True.
bool PrepareMusicDocument(TIniFile* document);

class TObjectEditorMusicPlayer : public TRefObject {
 public:
  // OnPrepare is PrepareMusicDocument; paused.
  TObjectEditorMusicPlayer();
  // No start pending (reported), every player stopped and freed.
  void Dispose() override;

  // Plays the music of a copy of the document over the accessor (the program's shared one for
  // nil); false, and no player, when the preparation refuses or the show cannot be built. The
  // document stays the caller's.
  bool Open(TIniFile* document, TFileAccessor* accessor);
  // Stops the player; it is freed with release, else kept as the one stopped player until the
  // next stop (a player thread is never freed in the moment another starts). Paused afterwards.
  void Stop(bool release);
  // Pauses, or starts as soon as the player is ready at its position.
  void SetPaused(bool paused);
  // A pending start begins once the player is ready.
  void Poll();
  // The music clock in whole milliseconds (nearest); 0 without a player.
  int32_t GetClock();
  // Moves the player to a show time; a running preview starts again from there once ready.
  void Seek(double ms);

  TSlmMusicPlayer* Player = nullptr;     // owned
  TSlmMusicPlayer* OldPlayer = nullptr;  // owned, stopped
  bool Paused = true;
  bool StartPending = false;
  // Adjusts the copy before it plays; false refuses the opening.
  std::function<bool(TObjectEditorMusicPlayer* player, TIniFile* document)> OnPrepare;
  std::function<void(TObjectEditorMusicPlayer* player, bool pending)> OnPendingChanged;

 protected:
  ~TObjectEditorMusicPlayer() override = default;

 private:
  void SetStartPending(bool pending);
};

}  // namespace slm
