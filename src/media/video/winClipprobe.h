// The video decoding test: before the video library opens a video file, the outside program
// Clipprobe tries to decode it in a process of its own, within a time limit, and the answer is
// remembered per file version in the document "video.info" of the user's data folder. The test is
// the frame sources' open filter (installed by InstallVideoDecodingTest).
//
// "video.info": one section per tested file, named by the escaped path (VideoInfoSectionName), with
// the key "info" = the file's stamp (VideoFileStamp), "," and "1" (decodable) or "0". Answers
// reach the disk when the program ends (FinalizeClipprobe).
#pragma once
#include <cstdint>
#include <string>

namespace slm {

class TIniFile;

// True when the video library may open the file: the stored answer when the file's stamp still
// matches, else the answer of RunClipprobe, then stored. A file whose information cannot be read
// (a missing one) is not decodable and nothing is stored. folder: where Clipprobe lies (empty: the
// folder of the video library).
bool IsVideoDecodable(const std::u16string& fileName, const std::u16string& folder = std::u16string());
// Runs Clipprobe once with the file as its one argument and waits up to ClipprobeTimeoutMs: a
// program that cannot be started answers true, one that does not end in time is killed and answers
// false; otherwise true exactly for the exit code 8.
bool RunClipprobe(const std::u16string& fileName, const std::u16string& folder);
// The program RunClipprobe starts.
std::u16string ClipprobePath(const std::u16string& folder);
// The time limit of a test (5000 ms).
extern uint32_t ClipprobeTimeoutMs;
// Tests started in this process so far.
int32_t ClipprobeRuns();

// The answer document, made and loaded on first use (the caller does not release it; use it under
// no other lock than the unit's own, which the operations above take).
TIniFile* GetVideoInfoDocument();
// Where the document is kept: the local application-data folder, "Korvell/video.info".
std::u16string VideoInfoPath();
// The file path with "?" before every "<", ">" and "?", then "[" as "<" and "]" as ">".
std::u16string VideoInfoSectionName(const std::u16string& fileName);
// The low 32 bits of the file size as a signed number, "," and its last-write time as
// "DD.MM.YYYY hh:mm:ss"; false when the file's information cannot be read.
bool VideoFileStamp(const std::u16string& fileName, std::u16string& stamp);

// The filter form of IsVideoDecodable, and its installation as FrameSourceOpenFilter.
bool VideoDecodingFilter(const std::u16string& fileName);
void InstallVideoDecodingTest();

// The unit's end: saves the document (when it was made) and frees it; a later use loads it again.
void FinalizeClipprobe();

}  // namespace slm
