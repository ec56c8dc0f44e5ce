// Video clips shared by several video objects: a clip is a "VideoClip" node of the project's
// section "Tracks" holding the file and its playing parameters; video objects on any slide link to
// it through "ClipGUID", and the one whose "Master" flag is set owns the parameters. These
// operations create clips, link and unlink objects, choose the master, copy the master's values
// into its clip and list the clips; the objects editor offers them in its clips menu. Every
// operation asserts its project and object. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace slm {

class TIniObject;
class TMenuDesc;
class TSlmProject;

// Clip states of a video object.
constexpr int32_t kClipNone = 0;    // no "ClipGUID", or no clip with it
constexpr int32_t kClipLinked = 1;
constexpr int32_t kClipMaster = 2;  // linked, and its "GUID" is the clip's "MasterID"

// The object's clip state; caption gets the clip's "ClipCaption" (empty for kClipNone).
int32_t GetVideoClipState(TSlmProject* project, TIniObject* video, std::u16string& caption);
// "ClipGUID" empty, "Master" 0.
void UnlinkVideoClip(TIniObject* video);
// When the object's clip exists: its "FileName", "Duration", "StartVideoTime", "StartSLMTime",
// "FPSMultiplier", "LoadFromDisk" and "Mute" copied into the clip as they stand, and "Tracks"
// marked changed in the undo store.
void UpdateClipFromMaster(TSlmProject* project, TIniObject* video);
// A new clip "VidClip_" + caption from the object, which becomes its master and is linked to it.
// The caption is the file's title, made unique among the clips (without case) by " (2)", " (3)"...
// Returns the clip.
TIniObject* CreateVideoClip(TSlmProject* project, TIniObject* video, int32_t slideIndex);
// "Master" 0 and "ClipGUID" the identifier of the clip at that index (empty when there is none).
void LinkVideoToClip(TSlmProject* project, TIniObject* video, int32_t clipIndex);
// Without a clip the object gets one (CreateVideoClip). Otherwise, unless it is flagged already,
// "Master" is cleared on every video object linked to the same clip, in the object's own tree and
// on every slide of the project, and set on this one. "MasterID" is left to the project's clip
// check.
void MakeVideoMaster(TSlmProject* project, TIniObject* video, int32_t slideIndex);
// The node that holds the object's playing values: its clip when "ClipGUID" names one, else the
// object itself.
TIniObject* VideoDataNode(TSlmProject* project, TIniObject* video);
// The clips' captions in document order.
std::vector<std::u16string> ListVideoClips(TSlmProject* project);

// The clips menu "clips" (the caller's reference): "ComboVideo1" with key "-" (unlink),
// "ComboVideo2" with key "+" (make master), a separator, then "ComboVideo3: " + caption for each
// clip, keyed by its caption. Captions are language texts of section "Objects".
TMenuDesc* BuildVideoClipsMenu(TSlmProject* project);
// A choice of that menu for the object: "-" unlinks, "+" makes it the master on the slide, a
// caption links it to that clip. False when the key names nothing (nothing changed).
bool ApplyVideoClipsChoice(TSlmProject* project, TIniObject* video, int32_t slideIndex, const std::u16string& key);

}  // namespace slm
