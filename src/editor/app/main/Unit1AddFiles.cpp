// The main window turns files into slides: the file panel's Add commands and files dropped on the
// slide panel make slides of pictures and videos (sound goes to the project's music settings), a
// slide's main file can be replaced, and large H.264 videos wait for the conversion offer that the
// window's 100 ms timer makes.
#include <algorithm>
#include <string>
#include <vector>

#include "document/files/ObjectUtils.h"
#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/preview/SlmProjectUtils.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/tree/SlmGlobalParams.h"
#include "document/tree/kvSlmSlideViewIni.h"
#include "document/tree/kvSlmUtils.h"
#include "document/undo/SlmUndo.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "editor/filebrowser/dialogs/kvFileDialog.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filepane/kvFileTreeHelper.h"
#include "editor/objecteditor/dialogs/UnitConvertVideo.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "foundation/desktop/winExtCommon.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"
#include "media/tasks/kvConvertUtils.h"
#include "media/video/kvVideoSource.h"
#include "platform/window/WindowLayer.h"

namespace slm {

namespace {

// The size text of the status bar: empty below a kilobyte.
std::u16string MainFileSizeText(int64_t size) {
  if (size <= 1023) return {};
  std::string text;
  ByteSizeText(text, size);
  return UTF8ToWide(text);
}

// A missing file and a failed size query both give 0, so callers never see a negative size.
int64_t FileSizeOf(const std::u16string& fileName) {
  return FileExistsW(fileName) ? std::max<int64_t>(GetFileSize64(fileName), 0) : 0;
}

// "\\" a backslash, "\n" a line break, the rest as it stands.
std::u16string UnescapeCommentText(const std::u16string& text) {
  // One pass from left to right, skipping the second character of each pair it has read. The
  // stored characters a\nb become a, a line break and b. A doubled backslash followed by n becomes
  // one backslash and a plain n, because the second backslash is consumed before the n is looked
  // at. A lone backslash at the end stays.
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\\' && i + 1 < text.size() && (text[i + 1] == u'\\' || text[i + 1] == u'n')) {
      out.push_back(text[i + 1] == u'n' ? u'\n' : u'\\');
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::vector<std::u16string> SplitCommentLines(const std::u16string& text) {
  // Starts with one line, so empty text gives one empty line and text ending in a break gives an
  // empty last line. Carriage returns are dropped, which makes "a\r\nb" the two lines "a" and "b".
  std::vector<std::u16string> lines(1);
  for (char16_t c : text) {
    if (c == u'\n') lines.emplace_back();
    else if (c != u'\r') lines.back().push_back(c);
  }
  return lines;
}

}  // namespace

// --- adding ---------------------------------------------------------------------------------------

void TForm1::ButtonAddClick(TObject*) {
  if (!mFileTree || !mProject) return;
  // Time -1 means "insert by index", and the slide count as index puts the new slides at the end.
  AddSelectedFiles(mFileTree->FileList(), -1, false, mProject->GetSlides()->GetCount());
}

void TForm1::Addallpictures1Click(TObject*) {
  if (!mFileTree || !mProject) return;
  AddSelectedFiles(mFileTree->FileList(), -1, true, mProject->GetSlides()->GetCount());
}

void TForm1::AddSelectedFiles(TFrameFileListHelper* list, int32_t time, bool selectAll, int32_t index) {
  if (!list) return;
  // This changes the selection the user sees in the panel; the loop below then collects by the
  // same selected flag in both modes.
  if (selectAll) list->SelectAll();
  std::vector<std::u16string> files;
  for (int32_t i = 0; i < list->ItemCount(); ++i) {
    TFileItemData* item = list->GetItem(i);
    // Selecting everything also takes in the up entry and folders, which must not become slides.
    if (!list->IsSelected(i) || item->IsUpEntry() || item->IsFolder) continue;
    files.push_back(item->Path);
  }
  AddFilesAsSlides(time, index, files);
}

void TForm1::CollectDraggedFiles(std::vector<std::u16string>& list) {
  // Appends to the list, so entries the caller already has in it are kept.
  const std::vector<std::u16string> files = SelectedPanelFiles(false);
  list.insert(list.end(), files.begin(), files.end());
}

// Gives the duration in milliseconds for a slide showing this file, and reports through
// needsConversion whether the file is a large H.264 video. The flag is set on every path.
int32_t TForm1::VideoSlideLength(const std::u16string& fileName, bool& needsConversion) {
  TVideoParams params;
  GetVideoFileParams(fileName, params);
  needsConversion = IsLargeH264Video(params);
  // A looping file may be very short, so the project's default duration is its lower limit: with
  // the setting at 5000, a 1200 ms loop gives 5000 and an 8000 ms loop gives 8000.
  if (params.LoopDuration > 0)
    return std::max(params.LoopDuration, mProject ? mProject->GetInt(u":virt:virtdefduration:5000") : 5000);
  return VideoDurationMs(params);
}

// Builds all slides first and inserts them in one call, so they land together. The index counts
// only when time is -1; any other time chooses the place instead. False means an empty list or no
// project; true does not promise that a slide was made, since the files may all be sounds or be
// skipped.
bool TForm1::AddFilesAsSlides(int32_t time, int32_t index, const std::vector<std::u16string>& files) {
  if (files.empty() || !mProject) return false;
  TSlides* slides = mProject->GetSlides();
  index = std::clamp(index, 0, slides->GetCount());
  std::vector<std::u16string> sounds;
  std::vector<TSlide*> added;
  for (const std::u16string& name : files) {
    if (IsAudioFileName(name)) {
      sounds.push_back(name);
      continue;
    }
    // Missing paths and folders are skipped without a word.
    if (!FileExistsW(name) || DirectoryExistsW(name)) continue;
    TRef<TSlide> slide = MakeRef<TSlide>();
    slide->SetSlideName(FileBaseName(name));
    // SlidesInserted registers slides by their selected flag, so a new slide has to carry it.
    slide->SetSelected(true);
    slide->MainFileSize = FileSizeOf(name);
    bool needsConversion = false;
    if (IsVideoOrAnimatedGif(name)) {
      const int32_t length = VideoSlideLength(name, needsConversion);
      // A length of 0 or less leaves the slide with the duration it was created with.
      if (length > 0) {
        slide->SetDuration(length);
        slide->SetMetaFullTime(length);
      }
      if (needsConversion) PendingVideos.push_back(name);
    }
    std::u16string identifier;
    // The duration has to be set before this, because the main object is built with it.
    ConvertSlide(slide->GetRootObject(), name, identifier, slide->GetDuration());
    // The identifier exists only once the object has been made, so the object is queued here and
    // its file above. OfferVideoConversion uses both lists.
    if (needsConversion) PendingObjects.push_back(identifier);
    // Detach gives up the local reference; otherwise the slide would be released at the end of
    // this pass while its raw pointer sits in the list.
    added.push_back(slide.Detach());
  }
  if (!added.empty()) {
    if (time == -1) slides->InsertSlides(added, index, false, true);
    else slides->InsertSlidesAtTime(added, time);
  }
  if (!sounds.empty()) {
    if (OpenProjectOptionsWithSounds) OpenProjectOptionsWithSounds(sounds);
    else OpenProjectOptionsWithSoundFiles(sounds);
  }
  if (mSlidePanel && mSlidePanel->Handle()) platform::SetFocus(mSlidePanel->Handle());
  return true;
}

void TForm1::ConvertSlide(TIniList* root, const std::u16string& fileName, std::u16string& identifier, int32_t duration) {
  // The main object comes first, since the project settings applied next work on it. The
  // identifier is handed back for the caller's pending list.
  AddMainObject(root, fileName, duration, identifier);
  AssignGlobalParamsToObjects(root);
}

void TForm1::AssignGlobalParamsToObjects(TIniList* root) {
  if (!mProject || !root) return;
  const int32_t mode = mProject->GetInt(u"::opt_slidemode:0");
  // Mode 0 leaves the fit of the new object alone.
  if (mode != 0) ApplyGlobalFitModeToMainObject(root, mode);
  const int32_t percent = mProject->GetInt(u"::opt_scrpercent:100");
  // Only shrinking is applied here: 80 zooms the object, while 100 or more changes nothing.
  if (percent < 100) ApplyGlobalZoomToMainObject(root, percent);
  if (mProject->GetBool(u"::opt_global_ShadowEnable:0"))
    ApplyGlobalShadowToMainObject(root, mProject->Document()->FindSection(u"Main"));
  const std::u16string comment = mProject->GetString(u"::Comment_DefText:");
  // Unescaping must come before splitting, because the stored \n only then becomes the break that
  // the split looks for. "Hello\nworld" in the setting gives a comment of two lines.
  if (!comment.empty() && AddDefaultTextComment) AddDefaultTextComment(root, SplitCommentLines(UnescapeCommentText(comment)));
}

// --- inserted slides --------------------------------------------------------------------------------

void TForm1::SlidesInserted(TSlides* list, int32_t index, bool commit) {
  if (!list) return;
  // The selection is saved before the current index moves and written back afterwards, so that
  // moving it cannot lose which slides were selected. The loop below relies on those flags.
  std::vector<bool> selected;
  list->GetSelection(&selected);
  list->SetCurrentIndex(index, true);
  for (int32_t i = 0; i < list->GetCount() && i < static_cast<int32_t>(selected.size()); ++i)
    list->GetItem(i)->SetSelected(selected[static_cast<size_t>(i)]);
  // The undo belongs to the project's own slides; for another list it stays null and nothing is
  // recorded.
  TAbstractSlmUndo* undo = mProject && list == mProject->GetSlides() ? mProject->GetUndo() : nullptr;
  for (int32_t i = 0; i < list->GetCount(); ++i) {
    TSlide* slide = list->GetItem(i);
    if (!slide->IsSelected()) continue;
    CurList_Add(slide->GetMainFileName());
    if (undo) undo->SlideChanged(i);
  }
  // Without commit the changes stay noted but uncommitted, and the project is not marked as
  // modified.
  if (!commit) return;
  if (undo) undo->Commit();
  MarkModified();
  RunMainCommand(this, "UpdateSelectionInfo");
  RunMainCommand(this, "UpdateSlideMenuStates");
}

// --- replacing a slide's file -----------------------------------------------------------------------

void TForm1::ChangeImageFile1Click(TObject* sender) { EditSlidePictureButtonClick(sender); }

void TForm1::EditSlidePictureButtonClick(TObject*) {
  if (!mProject) return;
  TSlides* slides = mProject->GetSlides();
  const int32_t index = slides->GetCurrentIndex();
  // Replacing works on one slide only: exactly one must be selected and the current index must be
  // valid.
  if (slides->GetSelectedCount() != 1 || slides->GetCount() == 0 || index < 0 || index >= slides->GetCount()) return;
  const std::u16string filter = BuildDialogFilter({kFilterAllSupported, kFilterPictures, kFilterVideo});
  std::u16string fileName = slides->GetItem(index)->GetMainFileName();
  bool chosen = false;
  if (ChooseSlideFile) {
    chosen = ChooseSlideFile(filter, fileName);
  } else {
    TRef<TOpenDialog> dialog = MakeRef<TOpenDialog>(Services());
    dialog->Filter = filter;
    dialog->FilterIndex = 1;
    dialog->FileName = fileName;
    dialog->InitialDir = ExtractFilePathW(fileName, false);
    chosen = dialog->Execute() && !dialog->FileName.empty();
    if (chosen) fileName = dialog->FileName;
  }
  // A cancelled dialog or a path that does not exist leaves the slide and the undo untouched.
  if (!chosen || !FileExistsW(fileName)) return;
  ReplaceSlideFile(index, fileName);
  // ReplaceSlideFile records no undo itself, so its caller has to do it.
  if (TAbstractSlmUndo* undo = mProject->GetUndo()) {
    undo->SlideChanged(index);
    undo->Commit();
  }
  RunMainCommand(this, "UpdateSelectionInfo");
  MarkModified();
}

void TForm1::ReplaceSlideFile(int32_t index, const std::u16string& fileName) {
  if (!mProject) return;
  TSlides* slides = mProject->GetSlides();
  if (index < 0 || index >= slides->GetCount()) return;
  std::u16string name = fileName;
  // A path pasted with quotes loses one at each end. The second emptiness check covers a name that
  // shrank after the first cut.
  if (name.size() >= 2) {
    if (name.front() == u'"') name.erase(0, 1);
    if (!name.empty() && name.back() == u'"') name.pop_back();
  }
  TSlide* slide = slides->GetItem(index);
  // The old name must be read before the replacement, which needs it to find the references and to
  // drop it from the current list.
  const std::u16string old = slide->GetMainFileName();
  CurList_Remove(old);
  ReplaceObjectMainPicture(index, name, old);
  CurList_Add(name);
  slide->MainFileSize = FileSizeOf(name);
  // The status bar shows the size for a single selected slide, so it changes only when that slide
  // is the one replaced.
  if (slides->GetSelectedCount() == 1 && slides->GetCurrentIndex() == index && slide->IsSelected())
    SetStatusText(u"mediafilesize", MainFileSizeText(slide->MainFileSize));
}

void TForm1::ReplaceObjectMainPicture(int32_t index, const std::u16string& newFile, const std::u16string& oldFile) {
  // Callers must have checked that there is a project; it is used here without a test.
  TSlides* slides = mProject->GetSlides();
  SLM_ASSERT(index >= 0 && index < slides->GetCount(), "The replaced slide lies outside the slides");
  TSlide* slide = slides->GetItem(index);
  const std::u16string blank = GetLangText(u"Messages", u"BlankSlide", u"Blank slide");
  // A missing new file only renames the slide to the blank caption; its objects keep their
  // references.
  if (!FileExistsW(newFile)) {
    slide->SetSlideName(blank);
    return;
  }
  const bool newVideo = IsVideoOrAnimatedGif(newFile);
  const bool oldVideo = IsVideoOrAnimatedGif(oldFile);
  const bool oldExists = FileExistsW(oldFile);
  bool needsConversion = false;
  if (newVideo) {
    const int32_t length = VideoSlideLength(newFile, needsConversion);
    // From video to video, a duration the user has altered is kept. From picture to video, the
    // slide takes the video's length. From video to picture, the duration stays as it is.
    if (oldVideo) {
      // The slide follows the new length only while it still has the old one.
      bool oldNeeds = false;
      const int32_t oldLength = VideoSlideLength(oldFile, oldNeeds);
      // Here the full duration is compared, and the next slide's transition is taken off the new
      // length: a 12000 ms video before a 2000 ms transition gives a duration of 10000.
      if (slide->GetKeepFullDuration()) {
        if (oldLength == slide->GetFullDuration())
          slide->SetDuration(length - slides->GetTransitionDuration(index + 1, true));
      } else if (oldLength == slide->GetDuration()) {
        slide->SetDuration(length);
      }
    } else {
      slide->SetDuration(length);
    }
    if (needsConversion) PendingVideos.push_back(newFile);
  }
  TIniList* root = slide->GetRootObject();
  std::u16string identifier;
  // When the kind changes between picture and video, the main object itself has to be converted,
  // so swapping file names is not enough. This needs the old file to exist; if it is gone, the
  // plain reference swap below is used.
  if (newVideo != oldVideo && oldExists) {
    TObjectFilesScanner scanner(mProject->GetTracksSection(), nullptr);
    if (newVideo) {
      TVideoParams params;
      GetVideoFileParams(newFile, params);
      scanner.ReplaceMainVideo(root, newFile, oldFile, VideoDurationMs(params), identifier);
    } else {
      scanner.ReplaceMainOnly(root, newFile, oldFile);
    }
  } else {
    // Every reference to the old file takes the new one.
    int32_t replaced = 0;
    TRef<TSlmFileScanner> scanner = MakeRef<TSlmFileScanner>(
        [&](TSlmFileScanner*, TIniObject*, std::u16string& name, bool& changed, bool, bool) {
          // Slashes are normalised on both sides, so the same path written with either slash
          // matches. An empty old name matches nothing, which leads to the fallback below.
          if (oldFile.empty() || !SameTextW(NormalizeSlashes(name), NormalizeSlashes(oldFile))) return;
          name = newFile;
          changed = true;
          ++replaced;
        });
    scanner->Scan(root, mProject->GetTracksSection());
    // No reference was found, as on a slide without a main file, so a main object is built as for
    // a new slide.
    if (replaced == 0) {
      CurList_Add(newFile);
      bool unused = false;
      ConvertSlide(root, newFile, identifier, newVideo ? VideoSlideLength(newFile, unused) : slide->GetDuration());
    }
  }
  // The identifier is passed only to ReplaceMainVideo and ConvertSlide; after a plain reference
  // swap it is empty and there is no object to queue.
  if (needsConversion && !identifier.empty()) PendingObjects.push_back(identifier);
  const std::u16string name = slide->GetSlideName();
  // A slide still named after its old file takes the new file's name, while a title of its own
  // stays. If the old file is gone, the blank caption is replaced too.
  if (SameTextW(name, FileBaseName(oldFile)) || (!oldExists && name == blank)) slide->SetSlideName(FileBaseName(newFile));
}

// --- the conversion offer ---------------------------------------------------------------------------

void TForm1::OfferVideoConversion() {
  // The timer calls this again and again, so the usual case must end here at once.
  if (PendingVideos.empty()) return;
  TRef<TFormAskConvertVideo> form = MakeRef<TFormAskConvertVideo>(mProject);
  for (const std::u16string& video : PendingVideos) form->AddVideo(video);
  // Emptied before the question is shown: the timer can fire while the dialog is open, and the
  // empty list makes that nested call return instead of asking twice.
  PendingVideos.clear();
  // The pending objects are dropped whatever happens below.
  struct TClearPending {
    std::vector<std::u16string>& List;
    ~TClearPending() { List.clear(); }
  } clearPending{PendingObjects};
  bool run = false;
  if (GetSlmProgram()->GetInt(u":Main:sav_askvideoconvert:0") == 1) {
    // No question: the conversions start at once under their default names.
    if (!form->FilesToConvert().empty()) QueueConversion(form->FilesToConvert(), false, true);
    run = true;
  } else {
    run = (ShowConvertQuestion ? ShowConvertQuestion(form.Get()) : form->ShowModalFor(this)) == mrOk;
  }
  if (!run || !mProject) return;
  // Has to run before the function ends, when the guard above empties the list.
  MarkWaitingConversions(mProject, PendingObjects);
  if (form->ConvertedFiles().empty()) return;
  if (ApplyConvertedVideos) ApplyConvertedVideos(form->ConvertedFiles(), form->ConvertedOutputs());
  else ApplyConvertedVideoPairs(form->ConvertedFiles(), form->ConvertedOutputs());
}

void TForm1::ApplyConvertedVideoPairs(const std::vector<std::u16string>& sources,
                                      const std::vector<std::u16string>& converted) {
  if (!mProject) return;
  TSlides* slides = mProject->GetSlides();
  TAbstractSlmUndo* undo = mProject->GetUndo();
  // The two lists are matched by position; with three sources and two results only the first two
  // pairs are used.
  const size_t pairs = std::min(sources.size(), converted.size());
  bool anyChanged = false, clipChanged = false;
  for (int32_t i = 0; i < slides->GetCount(); ++i) {
    TSlide* slide = slides->GetItem(i);
    // Taken out under the old name and added again after the replacement, so the current list
    // follows the file the slide really uses. Unchanged slides get the same name back.
    CurList_Remove(slide->GetMainFileName());
    bool changed = false;
    for (size_t k = 0; k < pairs; ++k) {
      bool clipUsed = false;
      // Every pair is tried on every slide, since one slide can hold several of the videos and one
      // video can appear on several slides.
      if (ReplaceConvertedVideo(mProject, slide->GetRootObject(), sources[k], converted[k], false, clipUsed)) {
        changed = true;
        clipChanged = clipChanged || clipUsed;
      }
    }
    const std::u16string mainFile = slide->GetMainFileName();
    if (changed) slide->SetSlideName(FileBaseName(mainFile));
    CurList_Add(mainFile);
    if (changed && undo) undo->SlideChanged(i);
    anyChanged = anyChanged || changed;
  }
  if (!anyChanged) return;
  if (clipChanged && undo) {
    undo->MarkMainChanged();
    // The clip list is a section of its own: an undo must bring the old files back there too.
    undo->SectionChanged(u"Tracks");
  }
  // One commit after the loop makes the changes of all slides a single undo step.
  if (undo) undo->Commit();
  RunMainCommand(this, "UpdateSelectionInfo");
  MarkModified();
}

}  // namespace slm
