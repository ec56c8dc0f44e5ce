// The classic navigation bar: a grid of background cells cut from texture pictures, with a line of
// buttons in one cell, each button with background and button faces for its states. Its look
// comes from a definition document ("NavBar.ini") next to its pictures.
//
// A picture that cannot be loaded leaves its faces and cells out; the rest of the bar draws.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/overlay/CustomNavBar.h"

namespace slm {

class TIniList;
class TNavBar;

// A texture and the converted pieces cut from it.
class TBmpCacheItem {
 public:
  ~TBmpCacheItem();
  // Without conversion the whole texture (bounds unchanged); with grey or dim a converted copy of
  // the piece, cached, and bounds become (0, 0, width, height). Nil without a texture.
  TSysBitmap* GetPiece(TRect& bounds, bool grey, bool dim);

  TSysBitmap* Texture = nullptr;  // owned, nil when it could not be loaded
  std::map<std::tuple<int32_t, int32_t, int32_t, int32_t, bool, bool>, TSysBitmap*> Pieces;  // owned
};

// Textures by lower-case file name.
class TBmpCache {
 public:
  explicit TBmpCache(TNavBar* owner) : mOwner(owner) {}
  // Loads the texture on first use through the bar's load-bitmap callback (asserted).
  TBmpCacheItem* GetItem(const std::u16string& fileName);

 private:
  TNavBar* mOwner;
  std::map<std::u16string, std::unique_ptr<TBmpCacheItem>> mItems;
};

struct TNavCell {
  TSysBitmap* Piece = nullptr;  // the cache's
  TRect Bounds;
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
};

// A face: a piece of a texture (the cache's bitmap, nil when missing) and its bounds in it.
struct TNavFace {
  TSysBitmap* Bitmap = nullptr;
  TRect Bounds;
};

constexpr uint8_t kNavStateNormal = 0;
constexpr uint8_t kNavStateHover = 1;
constexpr uint8_t kNavStatePressed = 2;
constexpr uint8_t kNavStateDisabled = 3;

class TNavObject {
 public:
  explicit TNavObject(TNavBar* owner) : mOwner(owner) {}
  // A different state invalidates the button (grown by the pressed shift when either state is
  // pressed); the caller redraws.
  void SetState(uint8_t state);
  // Background face, then the button face (the play face while the show is not playing) centred,
  // moved by the pressed shift while pressed.
  void Paint(TSysBitmap* target, const TRect& clip);
  TRect Rect() const { return TRect{Left, Top, Left + Width, Top + Height}; }
  bool Contains(int32_t x, int32_t y) const;

  uint8_t State = kNavStateNormal;
  TNavFace Faces[4];
  TNavFace Backgrounds[4];
  TNavFace PlayFaces[4];
  bool HasPlayFaces = false;
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Space = 0;
  int32_t PressedShift = 0;
  bool GrayNormal = false;
  bool GrayDisabled = false;

 private:
  TNavBar* mOwner;
};

class TNavBar : public TCustomNavBar {
 public:
  TNavBar();
  void Dispose() override;

  void Load(TIniFile* document, const std::u16string& folder) override;
  void Build(const std::vector<int32_t>& selected) override;
  void MouseEvent(int32_t button, uint32_t shift, int32_t x, int32_t y, int32_t kind) override;
  void UpdateState(double time) override;

  // Cell sizes and positions, the buttons in their line, the bar size.
  void Layout();
  // Adds the rectangle to the dirty area.
  void Invalidate(const TRect& rect);
  // Draws the dirty area and reports it.
  void Redraw();

  TSysBitmap* LoadBarTexture(const std::u16string& name) { return LoadTexture(Folder, name); }
  bool IsPlaying() const { return OnIsPlaying ? OnIsPlaying() : true; }

  std::u16string Folder;
  int32_t Columns = 0;
  int32_t Rows = 0;
  std::vector<TNavCell> Cells;  // column-major: (column - 1) * Rows + (row - 1)
  int32_t ObjectsColumn = 0;    // 1-based
  int32_t ObjectsRow = 0;
  int32_t LeftOffset = 0;
  int32_t TopOffset = 0;
  int32_t RightOffset = 0;
  int32_t BottomOffset = 0;
  int32_t ObjectsCount = 0;
  std::vector<std::unique_ptr<TNavObject>> Objects;
  int32_t TotalWidth = 0;
  int32_t TotalHeight = 0;
  TRect Dirty;
  bool LastPlaying = false;
  bool FirstUpdate = true;
  bool Pressing = false;
  int32_t PressedIndex = -1;
  bool HoverActive = false;
  bool Loaded = false;

 protected:
  ~TNavBar() override = default;

 private:
  TNavCell& Cell(int32_t column, int32_t row) { return Cells[static_cast<size_t>((column - 1) * Rows + (row - 1))]; }
  void ReadFace(TIniList* section, const std::u16string& boundsKey, const std::u16string& fileKey,
                const std::u16string& defaultBounds, const std::u16string& defaultFile, bool grey, bool dim,
                TNavFace& face);
  void HandleMove(uint32_t shift, int32_t x, int32_t y);

  std::unique_ptr<TBmpCache> mCache;
  std::vector<TIniList*> mButtonSections;  // the document's, in ButtonNames order
};

}  // namespace slm
