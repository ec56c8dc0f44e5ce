// Transition filters that need more than a growing outline: the clock hand, the broom, the curling
// roll, the card flip and the swap of two slides in depth. Their geometry comes from ArrowGenerator,
// BroomGenerator and RollTriangles3 and is drawn through the tile controller.
#pragma once
#include <cstdint>
#include <vector>

#include "render/transitions/ArrowGenerator.h"
#include "render/transitions/BroomGenerator.h"
#include "render/transitions/RollTriangles3.h"
#include "render/transitions/kvDrawFilter.h"

namespace slm {

// 2x^2 below 0.5, else 1 - 2(1 - x)^2.
double Ease2(double x);

// Opaque black, ARGB: the background of the flip and the swap.
inline constexpr uint32_t kOpaqueBlack = 0xFF000000u;

// The incoming slide shows in the sector swept clockwise from twelve o'clock (counter-clockwise with
// Mirror) to a hand that turns once over the transition.
class TClockEffect : public TDrawFilter {
 public:
  TClockEffect(bool mirror, float centerX, float centerY) : CenterX(centerX), CenterY(centerY), Mirror(mirror) {}
  void Draw(TEffController* controller) override;

  TRef<TArrow> Arrow;  // made at the first Draw
  float CenterX, CenterY;
  bool Mirror;

 protected:
  ~TClockEffect() override = default;

 private:
  void AddTriangle(const TTriVertex (&triangle)[3]);
  TEffTile* mTile = nullptr;  // only during Draw
};

// A broom pivoting beside the rectangle sweeps the incoming slide in.
class TBroomEffect : public TDrawFilter {
 public:
  // index 1..8 (see MakeBroom); 9..16 the same brooms running backwards. broomWidth: how far beyond
  // the rectangle the pivot lies.
  TBroomEffect(int32_t index, float broomWidth);
  void Draw(TEffController* controller) override;

  TRef<TBroom> Broom;  // made at the first Draw
  float BroomWidth;
  int32_t BroomIndex;
  float StartAngle = 0;
  float AngleRange = 0;

 protected:
  ~TBroomEffect() override = default;

 private:
  void AddTriangle(const TTriVertex (&triangle)[3]);
  TEffTile* mTile = nullptr;
};

struct TRollColor {
  uint8_t Blue = 0, Green = 0, Red = 0;
};

// The slide unrolls over the rectangle from a roll; its back face is the slide or a colour.
class TRollEffect2 : public TDrawFilter {
 public:
  // kind 14 along an axis, 15 along a diagonal; direction 1..8, above 4 running backwards.
  TRollEffect2(int32_t kind, int32_t direction);
  void Draw(TEffController* controller) override;
  // The roller type for the kind and direction; asserts on anything outside the table.
  static int32_t RollerType(int32_t kind, int32_t direction);

  int32_t Kind;
  int32_t RollDirection;
  TRef<TRoller3> Roller;                  // made at the first Draw
  TRef<T2DSeparator> FrontSeparator;      // made at the first Draw
  TRef<T2DSeparator> BackSeparator;
  bool Pipe = false;
  int32_t RollRadius = 0;  // pixels
  bool UseColor = false;
  TRollColor RollColor;
  bool UseVolume = false;
  float Volume3D = 0;
  double RollStart = 0, RollEnd = 0;
  // The controller's columns and rows that meet the clip rectangle, from the first Draw.
  int32_t FirstColumn = 0, FirstRow = 0;
  std::vector<float> ColumnBounds, RowBounds;

 protected:
  ~TRollEffect2() override = default;

 private:
  void Prepare(TEffController* controller);
  void DrawFaces(TEffController* controller, T2DSeparator* separator, bool back);
  // The back face's colour at a brightness: RollColor scaled, opaque.
  uint32_t ColorAt(float brightness) const;
};

// The slide turns like a card about its middle (directions 1..4) or with spin about its centre
// (5..8); directions 1, 2, 5, 6 turn about the vertical axis. The drawer draws the outgoing slide
// through it in the first half and the incoming one in the second.
class TOverturnEffect : public TDrawFilter {
 public:
  // direction 1..4; spinCenter adds 4.
  TOverturnEffect(int32_t direction, float depth, bool spinCenter, bool nonLinearSpeed);
  void Draw(TEffController* controller) override;

  int32_t FlipDirection;
  bool NonLinearSpeed;
  float FlipDepth;

 protected:
  ~TOverturnEffect() override = default;
};

// The two slides swap places in depth: one moves aside and back while the other comes forward. The
// drawer draws it twice a frame, one slide each time.
class TTwoSlidesEffect : public TDrawFilter {
 public:
  // direction 1..4, angle in degrees.
  TTwoSlidesEffect(int32_t direction, float depth, float distance, float angle);
  void Draw(TEffController* controller) override;

  int32_t SwapDirection;
  float SwapDepth;
  float SwapDistance;
  float SwapAngle;  // radians
  int32_t DrawCount = 0;

 protected:
  ~TTwoSlidesEffect() override = default;
};

}  // namespace slm
