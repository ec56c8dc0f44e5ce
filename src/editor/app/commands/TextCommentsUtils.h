// The main window's side of slide text comments: the comment settings of the project's "Main"
// section, creating, restyling and removing a slide's comment, its lines, and the modal editor of
// the selected slides' comments. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "document/timing/SlmTextComments2.h"

namespace slm {

class TFormServices;
class TIniList;
class TOptionsStore;
class TSlmProject;

// The settings every comment is made with (see the table of "Comment_" keys in the .cpp).
void ReadTextCommentParams(TTextCommentParams& params, TOptionsStore* options);
// "Comment_Position" as an index into CommentPositionNames (ignoring case); 1 ("Top") otherwise.
int32_t TextCommentPositionIndex(TOptionsStore* options);
// "Comment_ShadowColor": red, green and blue separated by commas; a missing or non-numeric part 0.
TRgbColor TextCommentShadowColor(const std::u16string& text);

// No lines, or one empty line: the comment object goes. Otherwise the comment is written in the
// current settings: a new one always styled, an existing one restyled only with restyle.
void WriteTextComment(TIniList* root, const std::vector<std::u16string>& lines, bool restyle, TOptionsStore* options);
// The slide's comment lines without restyling. An index outside the slides or no lines is an
// assertion failure.
void SetSlideCommentLines(int32_t index, const std::vector<std::u16string>* lines, TSlmProject* project);
// The comment of a new slide (root and lines must be given).
void AddDefaultTextComment(TIniList* root, const std::vector<std::u16string>* lines, TOptionsStore* options);
void GetSlideCommentLines(int32_t index, std::vector<std::u16string>* lines, TSlmProject* project);
// Empty when the slide has no comment.
std::u16string GetSlideCommentFirstLine(int32_t index, TSlmProject* project);
// The first line replaced by the text (the only line when there were none); the others stay.
void SetSlideCommentFirstLine(int32_t index, const std::u16string& text, TSlmProject* project);

// The multi-line editor over the current slide's comment; on OK its lines go into every selected
// slide. True when closed with OK; nothing is written otherwise.
bool EditCommentLinesDialog(TFormServices* owner, TSlmProject* project);

}  // namespace slm
