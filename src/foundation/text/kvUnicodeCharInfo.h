// The Unicode 3.0 character table of the Basic Multilingual Plane: one record per UTF-16 code unit,
// built on first use and read-only afterwards (safe on any thread).
#pragma once
#include <cstdint>
#include <span>

namespace slm {

// Kinds of characters (general category groups).
enum TCharKind : uint8_t {
  ckUnassigned = 0,
  ckLetter = 1,
  ckMark = 2,  // combining mark
  ckNumber = 3,
  ckSeparator = 4,
  ckOther = 5,  // control, format, surrogate, private use
  ckPunctuation = 6,
  ckSymbol = 7,
};

struct TCharComposition {
  char16_t Base;
  char16_t Composed;
};

struct TWideCharInfo {
  char16_t Upper;  // simple upper-case mapping, else the character itself
  char16_t Lower;  // simple lower-case mapping, else the character itself
  uint8_t Kind;    // TCharKind
  bool ComposingMark;  // the mark of at least one two-element decomposition
  bool UpperCase;      // an upper-case letter
  bool TitleCase;      // a title-case letter
  bool CasePair;       // a letter whose upper and lower forms map to each other both ways
  bool Present;        // assigned (Kind is not ckUnassigned)
  uint8_t CombiningClass;
  uint8_t DecompositionLength;  // 0, or 2: base and combining mark
  char16_t Decomposition[2];
  std::span<const char16_t> TitleVariants;  // of an upper or lower letter: the title-case letters mapping to it
  std::span<const TCharComposition> Compositions;  // of a mark: (base, composed) of each decomposition into it
};

// The record of a code unit.
const TWideCharInfo& WideCharInfo(char16_t c);
// All 65536 records, indexed by code unit.
const TWideCharInfo* WideCharInfoTable();
// A combining mark of class 0, 9 or 27 to 34: never moved when marks are put in canonical order.
bool IsFixedMark(char16_t c);
// Order of kinds: separator 1, punctuation 2, number 3, symbol 4, letter 5, mark 6, other 7, unassigned 255.
int KindRank(uint8_t kind);
// The character at the end of the chain of first decomposition elements (itself without decomposition).
char16_t FinalBase(char16_t c);

}  // namespace slm
