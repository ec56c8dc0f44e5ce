#include "render/transitions/ArrowGenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace slm {

namespace {

struct TIntEaseTable {
  float T[256];
  TIntEaseTable() {
    for (int32_t i = 0; i < 128; ++i) {
      T[i] = float((i * i) / 128);
      T[255 - i] = 255 - T[i];
    }
  }
};

const TIntEaseTable gIntEase;

constexpr int32_t kSlices = 10;
constexpr int32_t kHubSteps = 10;

}  // namespace

float IntEase(int32_t index) { return gIntEase.T[std::clamp(index, 0, 255)]; }

float IntEaseAt(double position) {
  // Written so that a NaN lands on 0.
  if (!(position > 0)) return IntEase(0);
  return IntEase(int32_t(std::nearbyint(std::min(position, 255.0))));
}

TArrow::TArrow(const TRect& rect, float edgeWidth, TPoint center, TTriangleSink sink)
    : Top(float(rect.Top)),
      Height(float(rect.Bottom - rect.Top)),
      Left(float(rect.Left)),
      Width(float(rect.Right - rect.Left)),
      CenterX(float(center.X)),
      CenterY(float(center.Y)),
      EdgeWidth(edgeWidth == 0 ? 0.001f : edgeWidth),
      mSink(std::move(sink)) {}

void TArrow::Send(TTriVertex a, TTriVertex b, TTriVertex c) const {
  const TTriVertex triangle[3] = {a, b, c};
  mSink(triangle);
}

void TArrow::SendQuad(const TTriVertex& a, const TTriVertex& b, const TTriVertex& c, const TTriVertex& d) const {
  Send(a, b, d);
  Send(b, c, d);
}

void TArrow::SendRegion(std::initializer_list<THalfPlane> planes, float value) const {
  std::vector<TTriVertex> polygon = {
      {Left, Top, value}, {Left + Width, Top, value}, {Left + Width, Top + Height, value}, {Left, Top + Height, value}};
  for (const THalfPlane& plane : planes) {
    polygon = ClipToHalfPlane(polygon, plane.NX, plane.NY, plane.Offset + plane.NX * CenterX + plane.NY * CenterY);
    if (polygon.empty()) return;
  }
  for (size_t i = 1; i + 1 < polygon.size(); ++i) Send(polygon[0], polygon[i], polygon[i + 1]);
}

float TArrow::HubValue(double x, double y, double phi, double handNormalX, double handNormalY) const {
  const double e = EdgeWidth;
  const double b = IntEaseAt((x - CenterX + e / 2) * 255 / e);
  const double f = IntEaseAt(((x - CenterX) * handNormalX + (y - CenterY) * handNormalY + e / 2) * 255 / e);
  const double lo = std::min(f, b), hi = std::max(f, b);
  // Before half a turn the sector is where both bands show (an AND), after it where either does (an
  // OR); far from a half turn the blend tends to the sum, so that nothing shows at the very start
  // and all of it at the end.
  double shown;
  if (phi < 0.9 * std::numbers::pi) {
    const double k = (0.9 * std::numbers::pi - phi) / (0.9 * std::numbers::pi);
    shown = lo + (f + b - 255 - lo) * k * k;
  } else if (phi < std::numbers::pi) {
    shown = lo;
  } else if (phi <= 1.1 * std::numbers::pi) {
    shown = hi;
  } else {
    const double k = (phi - 1.1 * std::numbers::pi) / (0.9 * std::numbers::pi);
    shown = hi + (f + b - hi) * k * k;
  }
  return float(255 - std::clamp(shown, 0.0, 255.0));
}

void TArrow::Draw(double phi) {
  Angle = phi;
  if (std::abs(phi) < 1e-6) return;
  if (std::abs(phi - 2 * std::numbers::pi) < 1e-6) {
    SendRegion({}, 0);
    return;
  }
  // At exactly half a turn the two rays are one line and their mitre has no place.
  if (std::abs(phi - std::numbers::pi) < 1e-6) phi = 3.1415915;

  const double e = EdgeWidth;
  const double cx = CenterX, cy = CenterY;
  const double sinPhi = std::sin(phi), cosPhi = std::cos(phi);
  // Directions of the rays and the normals that point into the swept side of each.
  const double up[2] = {0, -1}, hand[2] = {sinPhi, -cosPhi};
  const double handNormal[2] = {-cosPhi, -sinPhi};
  const double cotHalf = std::cos(phi / 2) / std::sin(phi / 2);
  const bool reflex = phi > std::numbers::pi;

  // Outside the band: the swept sector at 0, the rest at 255. Before half a turn the sector is the
  // meeting of the two half-planes, after it their union.
  const double h = e / 2;
  if (!reflex) {
    SendRegion({{1, 0, h}, {handNormal[0], handNormal[1], h}}, 0);
    SendRegion({{-1, 0, h}}, 255);
    SendRegion({{1, 0, -h}, {-handNormal[0], -handNormal[1], h}}, 255);
  } else {
    SendRegion({{1, 0, h}}, 0);
    SendRegion({{-1, 0, -h}, {handNormal[0], handNormal[1], h}}, 0);
    SendRegion({{-1, 0, h}, {-handNormal[0], -handNormal[1], h}}, 255);
  }

  // The band: slices of equal width from the hidden side (offset -e/2) to the swept one (+e/2). Each
  // slice is a V of two arms meeting in the mitre on the bisector; the part of the arms where the
  // other band still overlaps is the hub, whose values blend both bands.
  struct TSliceEdge {
    double MitreX, MitreY;
    float Value;
  };
  auto edgeAt = [&](int32_t k) {
    const double t = -h + k * e / kSlices;
    return TSliceEdge{cx + t, cy - t * cotHalf, IntEaseAt(255 - 25.5 * k)};
  };
  const double reach = double(Width) + Height + e;
  // Beyond e / |sin phi| from the mitre an arm has left the other band.
  const double hubFor = std::abs(sinPhi) > 1e-9 ? e / std::abs(sinPhi) : 1e30;
  auto at = [](const TSliceEdge& edge, const double* direction, double distance, float value) {
    return TTriVertex{float(edge.MitreX + direction[0] * distance), float(edge.MitreY + direction[1] * distance), value};
  };
  std::vector<TTriVertex> twelveArms;  // sent last
  for (int32_t k = 0; k < kSlices; ++k) {
    const TSliceEdge a = edgeAt(k), b = edgeAt(k + 1);
    const double length =
        std::max(std::hypot(a.MitreX - cx, a.MitreY - cy), std::hypot(b.MitreX - cx, b.MitreY - cy)) + reach;
    const double hub = std::min(hubFor, length);
    if (hub < length) {
      SendQuad(at(a, hand, hub, a.Value), at(a, hand, length, a.Value), at(b, hand, length, b.Value),
               at(b, hand, hub, b.Value));
      for (const TTriVertex& v : {at(a, up, hub, a.Value), at(a, up, length, a.Value), at(b, up, length, b.Value),
                                  at(b, up, hub, b.Value)})
        twelveArms.push_back(v);
    }
    for (int32_t n = 0; n < kHubSteps; ++n) {
      const double near = hub * n / kHubSteps, far = hub * (n + 1) / kHubSteps;
      for (const double* arm : {hand, up}) {
        TTriVertex quad[4] = {at(a, arm, near, 0), at(a, arm, far, 0), at(b, arm, far, 0), at(b, arm, near, 0)};
        for (TTriVertex& v : quad) v.V = HubValue(v.X, v.Y, phi, handNormal[0], handNormal[1]);
        SendQuad(quad[0], quad[1], quad[2], quad[3]);
      }
    }
  }
  for (size_t i = 0; i + 3 < twelveArms.size(); i += 4)
    SendQuad(twelveArms[i], twelveArms[i + 1], twelveArms[i + 2], twelveArms[i + 3]);
}

}  // namespace slm
