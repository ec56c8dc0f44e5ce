// File masks: TSingleFileMask is one mask such as '*.jp?g', TCompoundFileMask include masks and
// exclude masks written in one text such as '*.jpg;*.png|thumb*'. A mask matches a whole file name
// (without folder); literals ignore case. Parse errors raise EFileMaskParsing. One thread at a time
// per mask object.
#pragma once
#include <string>

#include "foundation/core/SysObj2.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

class EFileMaskParsing : public TCommonException {
 public:
  using TCommonException::TCommonException;
};

// The state of one match: the name lower-cased on first need.
struct TCheckParams {
  std::u16string LowerName;
  int LowerLength = 0;
  int NameLength = 0;
  bool LowerMade = false;
};

// One element of a parsed mask; each holds the next one of its mask (nil for the last).
class TMaskPart : public TRefObject {
 public:
  // Also releases the following elements.
  void Dispose() override;
  // Whether the name from position (1-based) on matches this element and those after it.
  virtual bool Match(const std::u16string& name, TCheckParams& check, int dotsPassed, int position) const = 0;

  TRef<TMaskPart> Next;
};

// A run of other characters, kept lower-cased.
class TEqualPart : public TMaskPart {
 public:
  explicit TEqualPart(std::u16string lowered) : Text(std::move(lowered)), Length(static_cast<int>(Text.size())) {}
  bool Match(const std::u16string& name, TCheckParams& check, int dotsPassed, int position) const override;
  std::u16string Text;
  int Length;
};

// "*": any run of characters, the empty one included.
class TAnyChars : public TMaskPart {
 public:
  bool Match(const std::u16string& name, TCheckParams& check, int dotsPassed, int position) const override;
};

// "?": exactly one character, a dot included.
class TSingleChar : public TMaskPart {
 public:
  bool Match(const std::u16string& name, TCheckParams& check, int dotsPassed, int position) const override;
};

// ".": a dot; at the end of the name it can also match nothing (see the .cpp).
class TDotChar : public TMaskPart {
 public:
  explicit TDotChar(int ordinal) : Ordinal(ordinal) {}
  bool Match(const std::u16string& name, TCheckParams& check, int dotsPassed, int position) const override;
  int Ordinal;
};

class TSingleFileMask : public TRefObject {
 public:
  // Releases the elements and the following masks of a compound list.
  void Dispose() override;
  // Nothing when the text equals the current one; otherwise parses it whole. A separator
  // ("," ";" "|") raises "Incorrect Single File Mask Format at pos: N"; the text and the elements
  // made before an error stay.
  void SetMask(const std::u16string& text);
  const std::u16string& Mask() const { return mText; }
  // False for a mask without elements.
  bool Matches(const std::u16string& name) const;
  // Parses text from start (1-based) up to the next separator or the end into this mask's
  // elements; returns the stop position (the separator's, or length + 1).
  int Parse(const std::u16string& text, int start);

  TMaskPart* First() const { return mFirst.Get(); }
  TRef<TSingleFileMask> Next;

 private:
  std::u16string mText;
  TRef<TMaskPart> mFirst;
};

class TCompoundFileMask : public TRefObject {
 public:
  void Dispose() override;
  // Nothing when the text equals the current one; otherwise clears, stores and parses it. An empty
  // text leaves both lists empty. Errors raise EFileMaskParsing and keep the masks made before.
  void SetMask(const std::u16string& text);
  const std::u16string& Mask() const { return mText; }
  void Clear();
  // False when an exclude mask matches; else True without include masks or when one matches.
  bool Matches(const std::u16string& name) const;

  TSingleFileMask* FirstInclude() const { return mIncludes.Get(); }
  TSingleFileMask* FirstExclude() const { return mExcludes.Get(); }

 private:
  std::u16string mText;
  TRef<TSingleFileMask> mIncludes;
  TRef<TSingleFileMask> mExcludes;
};

}  // namespace slm
