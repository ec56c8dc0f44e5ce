/*
 * Paints classic button frames from a fill and one-pixel edges, and fits captions into a given
 * width. The text functions keep no state and shorten by trial, measuring each candidate on the
 * caller's canvas. DrawPathEllipsis only splits its caption and hands both parts to
 * DrawTextEllipsis, which draws, while EndEllipsisText leaves the drawing to its caller.
 */
#include "editor/controls/vcl/CommonButton.h"

namespace slm {

void DrawPushButtonFrame(TVclCanvas& canvas, const TRect& rect, int32_t state, int64_t background, bool isDefault) {
  TRect r = rect;
  if (isDefault) {
    canvas.FrameRect(r, clBlack);
    r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
  }
  // The 64-bit parameter leaves room for a negative marker beside every 32-bit colour value.
  canvas.FillRect(r, background < 0 ? clBtnFace : static_cast<uint32_t>(background));
  const TRect inner{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
  if (state == kStatePressed) {
    canvas.Edge(r, clBtnShadow, clBtnHighlight);
    canvas.Edge(inner, cl3DDkShadow, cl3DLight);
  } else {
    canvas.Edge(r, clBtnHighlight, cl3DDkShadow);
    canvas.Edge(inner, cl3DLight, clBtnShadow);
  }
}

void DrawToolbarFrame(TVclCanvas& canvas, const TRect& rect, int32_t state, uint32_t colour) {
  canvas.FillRect(rect, colour);
  if (state == kStateHot) canvas.Edge(rect, clBtnHighlight, clBtnShadow);
  else if (state == kStatePressed) canvas.Edge(rect, clBtnShadow, clBtnHighlight);
}

// "A&&B&C" gives "A&BC": the first ampersand of a pair is kept and the index skips the second, so
// it cannot start a new pair.
std::u16string StripAccelerators(const std::u16string& text) {
  std::u16string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'&') {
      result += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == u'&') {
      result += u'&';
      ++i;
    }
  }
  return result;
}

std::u16string DrawTextEllipsis(TVclCanvas& canvas, const std::u16string& head, const std::u16string& tail,
                                const TRect& rect, int32_t x, int32_t y, uint32_t colour) {
  const int32_t room = rect.Right - x;
  std::u16string text = head + tail;
  if (canvas.TextExtent(text).X > room) {
    if (canvas.TextExtent(u"..." + tail).X > room) {
      text = u"..." + tail;
    } else {
      // The check above proved that "..." + tail fits, so the loop ends with a fitting text even
      // if the whole head goes.
      std::u16string shortened = head;
      while (!shortened.empty() && canvas.TextExtent(shortened + u"..." + tail).X > room) shortened.pop_back();
      text = shortened + u"..." + tail;
    }
  }
  canvas.TextOut(x, y, text, colour, rect);
  return text;
}

std::u16string DrawPathEllipsis(TVclCanvas& canvas, const std::u16string& caption, const TRect& rect, int32_t x,
                                int32_t y, uint32_t colour) {
  // The backslash goes with the tail: "C:\a\b.png" splits into "C:\a" and "\b.png".
  const size_t slash = caption.rfind(u'\\');
  if (slash == std::u16string::npos) return DrawTextEllipsis(canvas, caption, u"", rect, x, y, colour);
  return DrawTextEllipsis(canvas, caption.substr(0, slash), caption.substr(slash), rect, x, y, colour);
}

std::u16string EndEllipsisText(TVclCanvas& canvas, const std::u16string& text, int32_t width) {
  if (canvas.TextExtent(text).X <= width) return text;
  // In a width too small even for the dots, the result is still "...".
  std::u16string shortened = text;
  while (!shortened.empty() && canvas.TextExtent(shortened + u"...").X > width) shortened.pop_back();
  return shortened + u"...";
}

}  // namespace slm
