#include "slide/SlideTestSupport.h"

#include <fstream>
#include <sstream>

#include "foundation/streams/kvStream.h"

namespace slm::test {

bool TRecordingDrawer::DrawItem(TDrawItem* item) {
  auto* object = dynamic_cast<TSlmObject*>(item);
  Calls.push_back("DrawItem " + (object ? object->NodeName.ToStdString() : std::string("?")));
  return TDeviceDrawer::DrawItem(item);
}

void TRecordingObject::DrawContent(TDeviceDrawer* drawer) {
  if (ThrowInContent) throw Exception("broken content");
  if (auto* recorder = dynamic_cast<TRecordingDrawer*>(drawer)) recorder->Calls.push_back("Content " + NodeName.ToStdString());
}

void TRecordingObject::Load(TSlmObjectProps* state, bool existed) {
  TSlmObject::Load(state, existed);
  Size = TFloatPoint{static_cast<float>(ReadFloat(state->FindObjectKey(u"W"), 100)),
                     static_cast<float>(ReadFloat(state->FindObjectKey(u"H"), 50))};
}

namespace {
TSlmObject* MakeRecording(uint8_t kind, TSlmObject* parent, TSlmObjectProps* state) {
  if (kind == kKindNone) return nullptr;
  return CreateSlmObject<TRecordingObject>(parent, state);
}
TSlmObjectProps* NewLoadedState(TIniObject* root, const TSlmTiming& timing) {
  TSlmObjectProps* state = New<TSlmObjectProps>();
  state->Load(root, timing);
  return state;
}
}  // namespace

TTestSlide::TTestSlide(TIniObject* root, const TSlmTiming& timing, float width, float height)
    : TSlmObject(nullptr, NewLoadedState(root, timing)) {
  OwnState = Props;
  Size = TFloatPoint{width, height};
  Eye = TVec3{width / 2, height / 2, -height};
  SlideEnd = NextEffectBegin = timing.Length - timing.NextEffectLength;
  SlideEnd = timing.Length;
  PrevEffectEnd = timing.PrevEffectEnd;
  PosMode = kModeAbsolute;
  NodeName = root->RawName();
  LoadChildren();
}

void TTestSlide::Dispose() {
  TSlmObjectProps* state = OwnState;
  OwnState = nullptr;
  TSlmObject::Dispose();
  slm::Free(state);
}

double TTestSlide::GetOriginTime(uint8_t origin) {
  switch (origin) {
    case kOriginSlideBegin: return SlideBegin;
    case kOriginPrevEffectEnd: return PrevEffectEnd;
    case kOriginNextEffectBegin: return NextEffectBegin;
    default: return SlideEnd;
  }
}

bool TTestSlide::GetParentFrame(TAffineFrame3D& frame) {
  frame = TAffineFrame3D{};
  frame.Axis1 = TVec3{1, 0, 0};
  frame.Axis2 = TVec3{0, 1, 0};
  frame.Axis3 = TVec3{0, 0, 1};
  frame.InvDeterminant = 1;
  return true;
}

void TTestSlide::Draw(TDeviceDrawer* drawer) {
  CacheState(false);
  for (int32_t i = 0; i < GetChildCount(); ++i) drawer->DrawItem(GetChild(i));
}

TSlmObjectCreator InstallRecordingCreator() { return InstallSlmObjectCreator(MakeRecording); }

TIniFile* LoadIniText(const std::string& text) {
  TRef<TIniFile> ini = MakeRef<TIniFile>();
  TRef<TStringStream> stream = MakeRef<TStringStream>("\xEF\xBB\xBF" + text);
  if (!ini->LoadFromStream(stream.Get())) return nullptr;
  return ini.Detach();
}

TIniFile* LoadIniFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return in ? LoadIniText(text.str()) : nullptr;
}

std::string IniText(TIniFile* ini) {
  TRef<TMemoryStream> stream = MakeRef<TMemoryStream>();
  ini->SaveToStream(stream.Get(), false);
  return std::string(reinterpret_cast<const char*>(stream->Memory()), static_cast<size_t>(stream->GetSize()));
}

}  // namespace slm::test
