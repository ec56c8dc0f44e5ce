// The sound tracks of a project as the timeline keeps them, for the tests: the project of four 3 s
// slides, its undo states and the track list, wired so that every commit saves the tracks into the
// project, commits one undo state and loads them again.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "editor/timeline/sound/kvSlmWaveTracks.h"
#include "engine/music/kvSlmMusicSource2.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvStrings.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/winFileAPI.h"

namespace slm::test {

class TSoundTracksRig {
 protected:
  // (track, file, start, duration, offset in the file): a clip committed as part of the first state.
  struct Seed {
    int32_t Track;
    std::u16string File;
    int32_t Start, Duration;
    int32_t Offset = 0;
  };
  void MakeProject() {
    ResetProgram();
    project = TRef<TSlmProject>::Adopt(ProjectWithSlides({3000, 3000, 3000, 3000}));
    undo = InstallSlmUndo(project.Get());
  }
  // The sound tracks on the host from its track 1 on (the slide track is 0).
  void MakeSoundTracks(TFrameTrackList* host) {
    sound = MakeRef<TWaveTrackList>();
    sound->SetHost(host, 1, GetDragDropManager());
    sound->GetSlide = [this](int32_t i) { return project->GetSlides()->GetItem(i); };
    sound->SlideChanged = [this](int32_t i) { undo->SlideChanged(i); };
    sound->Commit = [this](TWaveTrackList* list) {
      list->SaveTracks(project->GetMusicObject());
      undo->MarkMainChanged();
      undo->Commit();
      ++commits;
      Reload();
    };
  }
  // The clips become the first state; the count of commits starts after it.
  void SeedClips(const std::vector<Seed>& seeds) {
    for (const Seed& s : seeds) {
      TTrackFileList* track = sound->Model()->GetTrack(s.Track);
      if (track == nullptr) track = sound->Model()->AddTrack();
      TTrackFile& record = track->Items[size_t(track->AddItem())];
      record.Guid = u"{" + ExtractFileNameW(s.File) + u"}";
      record.FileName = s.File;
      record.Start = s.Start;
      record.Duration = s.Duration;
      record.StartInFile = s.Offset;
      record.Volume = 100;
    }
    sound->Commit(sound.Get());
    commits = 0;
  }
  // As the timeline does on a project change.
  void Reload() { sound->LoadTracks(FindMusicObject(project->GetIniFile()->FindSection(u"Main"))); }
  std::string Text() { return SavedProjectText(project.Get()); }
  // The edit just committed was one undo state: undo gives the saved project before it byte for
  // byte, redo the one after it; the tracks are then loaded again. Call it in
  // ASSERT_NO_FATAL_FAILURE.
  void ExpectOneUndoState(const std::string& before) {
    const std::string after = Text();
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Text(), before);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(Text(), after);
    Reload();
  }
  // What a drag of files from a file list carries.
  static TRef<TDragDropData> FileDrag(const std::vector<std::u16string>& files) {
    TRef<TDragDropData> data = MakeRef<TDragDropData>();
    TRef<TStringList> list = MakeRef<TStringList>();
    for (const std::u16string& f : files) list->Add(f);
    WriteDragDropStrings(data->AddFormat(DragDropFileList, kDragDropKindFiles), list.Get());
    return data;
  }

  TRef<TSlmProject> project;
  TSlmUndo* undo = nullptr;
  TRef<TWaveTrackList> sound;
  int32_t commits = 0;
};

}  // namespace slm::test
