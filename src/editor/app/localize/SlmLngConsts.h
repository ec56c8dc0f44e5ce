// The interface texts of the editor's main window: the record of language texts that status texts,
// questions and captions read (TSlmLngConsts), and the table that says where each menu caption
// comes from. The texts keep their full UTF-16: nothing passes through an 8-bit code page. Main
// thread only.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace slm {

// One language text per field, filled in the order of LngConstKeys() by FillLngConsts.
struct TSlmLngConsts {
  std::u16string ButtonPicture;  // "MainForm"/"Button_Picture"
  std::u16string ButtonVideo;  // "MainForm"/"Button_Video"
  std::u16string ButtonTimeline;  // "MainForm"/"Button_Timeline"
  std::u16string ButtonSlidesView;  // "MainForm"/"Button_SlidesView"
  std::u16string ButtonAddSound;  // "MainForm"/"Button_AddSound"
  std::u16string LabelName;  // "MainForm"/"Label_name"
  std::u16string LabelSize;  // "MainForm"/"Label_size"
  std::u16string LabelDate;  // "MainForm"/"Label_date"
  std::u16string LabelIl;  // "MainForm"/"Label_il"
  std::u16string LabelSize2;  // "MainForm"/"Label_size (again)"
  std::u16string Effectlongerthanslide;  // "Messages"/"lng_effectlongerthanslide"
  std::u16string SynchLabel3;  // "SynchWindow"/"Label3"
  std::u16string SlideTime;  // "Messages"/"SlideTime"
  std::u16string Effectduration;  // "Messages"/"lng_effectduration"
  std::u16string ButtonCustomize;  // "MainForm"/"Button_Customize"
  std::u16string ButtonSlideStyle;  // "MainForm"/"Button_SlideStyle"
  std::u16string ItemNone;  // "Reserved"/"Item_None"
  std::u16string Floppy;  // "Messages"/"floppy"
  std::u16string Slide;  // "Messages"/"slide"
  std::u16string LightTableLabel1;  // "LightTable"/"Label1"
  std::u16string StatusbarFullDuration;  // "Messages"/"Statusbar_FullDuration"
  std::u16string StatusbarDuration;  // "Messages"/"Statusbar_Duration"
  std::u16string Of;  // "Messages"/"of"
  std::u16string Selected;  // "Messages"/"selected"
  std::u16string SelSlides;  // "Messages"/"SelSlides"
  std::u16string Folder;  // "Messages"/"folder"
  std::u16string Up;  // "Messages"/"up"
  std::u16string Modified;  // "Messages"/"modified"
  std::u16string Modified2;  // "Messages"/"modified (again)"
  std::u16string Loaded;  // "Messages"/"loaded"
  std::u16string Saved;  // "Messages"/"saved"
  std::u16string Created;  // "Messages"/"created"
  std::u16string Creating;  // "Messages"/"creating"
  std::u16string CreatingEncodingMP3;  // "Messages"/"CreatingEncodingMP3"
  std::u16string Warnpersmusic;  // "Messages"/"warnpersmusic"
  std::u16string Calcofmusic;  // "Messages"/"calcofmusic"
  std::u16string Runningpreview;  // "Messages"/"runningpreview"
  std::u16string Convertimages;  // "Messages"/"convertimages"
  std::u16string Exefile2;  // "Messages"/"exefile2"
  std::u16string SCR;  // the fixed text "SCR"
  std::u16string SameFileNames;  // "Messages"/"SameFileNames"
  std::u16string SaveQuestion;  // "Messages"/"SaveQuestion"
  std::u16string SaveQuestionReelsmith;  // "Messages"/"SaveQuestion_Reelsmith"
  std::u16string FileNotFound;  // "Messages"/"FileNotFound"
  std::u16string ErrorOnSave1;  // "Messages"/"ErrorOnSave1"
  std::u16string ErFile;  // "Messages"/"er_File"
  std::u16string ErPicture;  // "Messages"/"er_Picture"
  std::u16string ErVideo;  // "Messages"/"er_Video"
  std::u16string ErSound;  // "Messages"/"er_Sound"
  std::u16string ErSound1;  // "Messages"/"er_Sound1"
  std::u16string ErBgPic;  // "Messages"/"er_BgPic"
  std::u16string ErMusic;  // "Messages"/"er_Music"
  std::u16string ErEffect;  // "Messages"/"er_Effect"
  std::u16string ErIncorrectver;  // "Messages"/"er_incorrectver"
  std::u16string QuestionOnSave1;  // "Messages"/"QuestionOnSave1"
  std::u16string QuestionOnSave2;  // "Messages"/"QuestionOnSave2"
  std::u16string DriveNotReady;  // "Messages"/"DriveNotReady"
  std::u16string Nonlatinsymbols;  // "Messages"/"nonlatinsymbols"
  std::u16string IconMess1a;  // "Messages"/"IconMess1a"
  std::u16string IconMess1b;  // "Messages"/"IconMess1b"
  std::u16string SoundLabel;  // "Messages"/"SoundLabel"
  std::u16string ClearImageList;  // "Messages"/"ClearImageList"
  std::u16string DefSettingsToAllSlides;  // "Messages"/"DefSettingsToAllSlides"
  std::u16string CantCreatePreview1a;  // "Messages"/"CantCreatePreview1a"
  std::u16string CantCreatePreview1b;  // "Messages"/"CantCreatePreview1b"
  std::u16string CantCreatePreview1c;  // "Messages"/"CantCreatePreview1c"
  std::u16string TemplateMessage2;  // "CustTemplates"/"Message2"
  std::u16string TemplateMessage3;  // "CustTemplates"/"Message3"
  std::u16string TemplateMessage5;  // "CustTemplates"/"Message5"
  std::u16string TemplateIsLoaded;  // "Messages"/"TemplateIsLoaded"
  std::u16string TemplateIsSaved;  // "Messages"/"TemplateIsSaved"
  std::u16string SndEditorCaption;  // "Messages"/"SndEditorCaption"
  std::u16string SndEditorLabel;  // "Messages"/"SndEditorLabel"
  std::u16string CaptionConfirm;  // "Messages"/"Caption_Confirm"
  std::u16string CaptionInfo;  // "Messages"/"Caption_Info"
  std::u16string CaptionError;  // "Messages"/"Caption_Error"
  std::u16string PosLeft;  // "Reserved"/"pos_Left"
  std::u16string PosRight;  // "Reserved"/"pos_Right"
  std::u16string PosTop;  // "Reserved"/"pos_Top"
  std::u16string PosBottom;  // "Reserved"/"pos_Bottom"
  std::u16string PosLeftTop;  // "Reserved"/"pos_Left-Top"
  std::u16string PosLeftBottom;  // "Reserved"/"pos_Left-Bottom"
  std::u16string PosRightTop;  // "Reserved"/"pos_Right-Top"
  std::u16string PosRightBottom;  // "Reserved"/"pos_Right-Bottom"
  std::u16string PosCenter;  // "Reserved"/"pos_Center"
  std::u16string ClickToPreview;  // "Messages"/"ClickToPreview"
  std::u16string SizeKB;  // "Common"/"Size_KB"
  std::u16string SizeMB;  // "Common"/"Size_MB"
  std::u16string SizeGB;  // "Common"/"Size_GB"
  std::u16string Seconds1;  // "Common"/"Seconds1"
  std::u16string SynchLabel4;  // "SynchWindow"/"Label4"
  std::u16string SynchLabel20;  // "SynchWindow"/"Label20"
  std::u16string SynchLabel19;  // "SynchWindow"/"Label19"
  std::u16string SynchLabel21;  // "SynchWindow"/"Label21"
  std::u16string SynchLabel25;  // "SynchWindow"/"Label25"
  std::u16string SynchLabel38;  // "SynchWindow"/"Label38"
  std::u16string SynchLabel40;  // "SynchWindow"/"Label40"
  std::u16string SynchLabel39;  // "SynchWindow"/"Label39"
  std::u16string NavActionHome;  // "NavigationBar"/"Action_home"
  std::u16string NavActionBackward;  // "NavigationBar"/"Action_backward"
  std::u16string NavActionForward;  // "NavigationBar"/"Action_forward"
  std::u16string NavActionPause;  // "NavigationBar"/"Action_pause"
  std::u16string NavActionPrint;  // "NavigationBar"/"Action_print"
  std::u16string NavActionExit;  // "NavigationBar"/"Action_exit"
  std::u16string NavActionHelp;  // "NavigationBar"/"Action_help"
  std::u16string NavActionHyperlink;  // "NavigationBar"/"Action_hyperlink"
  std::u16string NavActionTrackbar;  // "NavigationBar"/"Action_trackbar"
  std::u16string TextCommentName;  // "Objects"/"M_Obj_TextCommentName"
  // Placeholders of slide objects whose media is missing or unreadable.
  std::u16string VideoNotFound;       // "Messages"/"er_VideoNotFound" (moving video)
  std::u16string StillVideoNotFound;  // "Messages"/"er_VideoNotFound" (still video)
  std::u16string ImageNotFound;       // "Messages"/"er_ImageNotFound"
  std::u16string ImageLoadError;      // "Messages"/"er_ImageLoadError"
  std::u16string PathRefused;         // "Messages"/"er_Path"
};

// Where a field's text comes from: a section and key of the language files (a nil section: the
// key itself is the text) and the default when both language documents lack the key.
struct TLngConstKey {
  const char16_t* Section;
  const char16_t* Key;
  std::u16string TSlmLngConsts::*Field;
  const char16_t* Default = u"";
};
// Every field of the record except the placeholders, in the order they are filled.
const std::vector<TLngConstKey>& LngConstKeys();
// The placeholder fields and their keys, in order.
const std::vector<TLngConstKey>& PlaceholderKeys();

// The process's record; ClearSlmLngConsts empties it (the program's end).
TSlmLngConsts& SlmLngConsts();
void ClearSlmLngConsts();
// Every field of LngConstKeys() and PlaceholderKeys() from the current language (English, then the
// default, where it lacks a key).
void FillLngConsts(TSlmLngConsts& texts);

// The menu items captioned by one language text (the suffix appended), in the order they are set.
struct TMenuCaptionKey {
  const char16_t* Section;
  const char16_t* Key;
  const char16_t* Suffix;
  std::vector<const char*> Items;
};
const std::vector<TMenuCaptionKey>& MenuCaptionKeys();
// Items that take the caption just set on another item: (item, the item it copies).
const std::vector<std::pair<const char*, const char*>>& MenuCaptionCopies();
// The caption of a table row: the text, then the suffix.
std::u16string MenuCaptionText(const TMenuCaptionKey& row);

}  // namespace slm
