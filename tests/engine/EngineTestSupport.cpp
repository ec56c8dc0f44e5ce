#include "engine/EngineTestSupport.h"

#include <sstream>

#include "foundation/app/kvMonitors.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvUTF8.h"
#include "slide/files/kvSlmFileAccessor2.h"

namespace slm::test {

// The lookup comes before the null test, so a test can give null a name of its own; otherwise null
// reads "nil" and an unlisted item "?".
std::string TEngineRecordingDrawer::NameOf(const TDrawItem* item) const {
  auto it = Names.find(item);
  return it != Names.end() ? it->second : item == nullptr ? "nil" : "?";
}

void TEngineRecordingDrawer::ClearRect(TArgbColor colour, const TRect&) {
  std::ostringstream line;
  // std::hex writes no prefix and no leading zeros, so 0x0000FFFF is recorded as "ClearRect ffff".
  line << "ClearRect " << std::hex << colour;
  Calls.push_back(line.str());
}

bool TEngineRecordingDrawer::DrawItem(TDrawItem* item) {
  Calls.push_back("DrawItem " + NameOf(item));
  return true;
}

void TEngineRecordingDrawer::DrawTransition(TDrawItem* first, TDrawItem* second, TFilterParams*) {
  Calls.push_back("DrawTransition " + NameOf(first) + " " + NameOf(second));
}

void TEngineRecordingDrawer::EndRenderToTexture(float sharpen) {
  // Whole percent, cut toward zero: 0.257 is recorded as 25.
  Calls.push_back("EndRenderToTexture " + std::to_string(static_cast<int>(sharpen * 100)));
}

// A character other than '1' gives a false flag, so "101" becomes true, false, true. The caller
// takes over the reference, as TShowRig does with Adopt.
TSlmEffect* MakeDescriptor(uint32_t family, const std::string& flags, int32_t variantCount, double smoothLine) {
  TSlmEffect* effect = New<TSlmEffect>(family);
  for (char c : flags) effect->Flags.push_back(c == '1');
  effect->VariantCount = variantCount;
  effect->SetSmoothLine(smoothLine);
  return effect;
}

double TTableEffects::SlideTransitionTime(int32_t slideIndex) {
  return slideIndex >= 0 && slideIndex < static_cast<int32_t>(Slides.size()) ? Slides[static_cast<size_t>(slideIndex)].TransitionTime : 0;
}

// Out of range, ref stays as the caller left it, so it may be read only after true.
bool TTableEffects::SlideEffect(int32_t slideIndex, TSlideEffectRef& ref) {
  if (slideIndex < 0 || slideIndex >= static_cast<int32_t>(Slides.size())) return false;
  const TSlideEntry& entry = Slides[static_cast<size_t>(slideIndex)];
  ref = TSlideEffectRef{entry.Name, entry.Time, 0.25};
  return true;
}

// Builds a new descriptor on each call, so a caller that sets its fields leaves the table's entry
// alone. The slide index plays no part.
TSlmEffect* TTableEffects::MakeSlideDescriptor(int32_t, uint32_t family) {
  auto it = Families.find(family);
  if (it == Families.end()) return nullptr;
  TSlmEffect* source = it->second.Get();
  TSlmEffect* copy = MakeDescriptor(family, "", source->VariantCount, source->SmoothLine);
  copy->Flags = source->Flags;
  copy->IntParams = source->IntParams;
  return copy;
}

// Appends to what the list already holds, and shares the table's descriptors where
// MakeSlideDescriptor makes new ones.
void TTableEffects::DefaultDescriptors(std::vector<TRef<TSlmEffect>>& list) {
  for (const TRef<TSlmEffect>& effect : Defaults) list.push_back(effect);
}

namespace {
TTableEffects* gInstalledEffects = nullptr;
TShowEffects* InstalledEffects(TIniFile*, int32_t, int32_t) {
  // The caller gets a reference of its own; the global pointer holds none.
  if (gInstalledEffects != nullptr) gInstalledEffects->AddRef();
  return gInstalledEffects;
}
}  // namespace

TEffectsInstall::TEffectsInstall(TTableEffects* effects) : mPrevious(ShowEffectsCreator) {
  gInstalledEffects = effects;
  ShowEffectsCreator = InstalledEffects;
}

TEffectsInstall::~TEffectsInstall() {
  ShowEffectsCreator = mPrevious;
  gInstalledEffects = nullptr;
}

// Times {2000, 4000} give opt_slidescount=2, opt_synchpos1=2000, opt_synchpos2=4000 and the
// sections Slide1 and Slide2. Returns null if the text does not load; otherwise the caller owns
// the document.
TIniFile* MakeShowDocument(const std::vector<int>& times, const std::string& mainKeys,
                           const std::vector<std::string>& slideKeys) {
  std::ostringstream text;
  text << "[Main]\n";
  // Finding the width drops both defaults, so keys that set it must set the height too.
  if (mainKeys.find("opt_scr_width") == std::string::npos) text << "opt_scr_width=800\nopt_scr_height=600\n";
  text << mainKeys << "\n[Times]\nopt_slidescount=" << times.size()
       << "\n";
  for (size_t i = 0; i < times.size(); ++i) text << "opt_synchpos" << i + 1 << "=" << times[i] << "\n";
  for (size_t i = 0; i < times.size(); ++i) {
    text << "[Slide" << i + 1 << "]\n";
    if (i < slideKeys.size()) text << slideKeys[i] << "\n";
  }
  TRef<TIniFile> ini = MakeRef<TIniFile>();
  TRef<TStringStream> stream = MakeRef<TStringStream>("\xEF\xBB\xBF" + text.str());
  if (!ini->LoadFromStream(stream.Get())) return nullptr;
  return ini.Detach();
}

// Effects is declared before Install, so it exists when Install takes its pointer and is still
// held when Install is destroyed.
TShowRig::TShowRig()
    : Effects(MakeRef<TTableEffects>()), Install(std::make_unique<TEffectsInstall>(Effects.Get())),
      Accessor(TRef<TFileAccessor>::Adopt(CreateFileAccessor())), Timing(MakeRef<TTiming>()) {
  Effects->Families[1] = TRef<TSlmEffect>::Adopt(MakeDescriptor(1, "1", 1));
}

// Left to member order, Timing, declared last, would be let go first. Here the producer goes, then
// the source, while the rig still holds everything else.
TShowRig::~TShowRig() {
  Producer.Reset();
  Source.Reset();
}

// Can be called again: the old producer and source go before their document is replaced. A slide
// beyond the end of transitions has no table entry, so its transition time is 0 and SlideEffect
// returns false.
void TShowRig::Open(const std::vector<int>& times, const std::vector<std::pair<std::u16string, double>>& transitions,
                    const std::string& mainKeys, const std::vector<std::string>& slideKeys) {
  Producer.Reset();
  Source.Reset();
  Effects->Slides.clear();
  for (const auto& [name, time] : transitions)
    Effects->Slides.push_back({name.empty() ? u"quick" : name, time, time});
  Document = TRef<TIniFile>::Adopt(MakeShowDocument(times, mainKeys, slideKeys));
  Source = MakeRef<TSlmSource>(Accessor.Get(), Document.Get(), false, 5);
  Producer = MakeRef<TSlideProducer>(Source.Get(), false, TSlmHostCallbacks{}, nullptr);
  Producer->CurrentTiming = Timing;
  // Stays 800 x 600 whatever size mainKeys give; a test with another size calls SetView again.
  Producer->SetView(TPoint{800, 600}, false, 100, 100);
}

std::string TShowRig::Indexes(TDrawContainer* const* containers, int32_t count) {
  std::string text;
  for (int32_t i = 0; i < count; ++i) text += (i ? " " : "") + std::to_string(containers[i]->PlayIndex);
  return text;
}

void TPumpApplication::Post(int32_t id, TObject* data) {
  std::lock_guard<std::mutex> lock(mLock);
  mQueue.push_back({id, data});
  mChanged.notify_all();
}

// Enters and returns with the lock held, but frees it around the handler: mLock is not recursive,
// so a handler that posts would otherwise deadlock. The event leaves the queue first, so no other
// pump can take it too.
bool TPumpApplication::DispatchOne(std::unique_lock<std::mutex>& lock) {
  if (mQueue.empty()) return false;
  auto item = mQueue.front();
  mQueue.pop_front();
  lock.unlock();
  Dispatch(this, item.first, item.second);
  GiveBackObject(item.second);
  lock.lock();
  return true;
}

// Runs until the queue is empty, including events that handlers post meanwhile, but does not wait
// for more.
void TPumpApplication::PumpAll() {
  std::unique_lock<std::mutex> lock(mLock);
  while (DispatchOne(lock)) {
  }
}

TPumpApplication* EnginePumpApplication() {
  static TPumpApplication* app = New<TPumpApplication>();
  return app;
}

namespace {

// A channel of the fake device: its position moves only by SetPosition.
class TFakeAudioChannel : public TChannel {
 public:
  TFakeAudioChannel(TFakeAudioDevice* device, const std::u16string& name, int32_t duration, int32_t position)
      : mDevice(device), mName(name), mDuration(duration), mPosition(position) {}
  // Recorded before the base class disposes of the channel, so nothing of it is needed after that
  // call.
  void Dispose() override {
    mDevice->Record("free " + WideToUTF8(mName));
    TChannel::Dispose();
  }
  TMusicPlayer* GetPlayer() override { return mDevice; }
  std::u16string GetFileName() override { return mName; }
  float GetVolume() override { return 1; }
  void SetVolume(float) override {}
  int32_t GetDuration() override { return mDuration; }
  int32_t GetPosition() override { return mPosition; }
  void SetPosition(int32_t ms) override { mPosition = ms; }
  // A channel already playing returns false and records nothing. Stop leaves the position alone,
  // so the next Play records the same one unless SetPosition came between.
  bool Play(int32_t) override {
    if (mPlaying) return false;
    mPlaying = true;
    mDevice->Record("play " + WideToUTF8(mName) + "@" + std::to_string(mPosition));
    return true;
  }
  bool Stop(int32_t) override {
    if (!mPlaying) return false;
    mPlaying = false;
    mDevice->Record("stop " + WideToUTF8(mName));
    return true;
  }
  bool IsPlaying() override { return mPlaying; }

 protected:
  ~TFakeAudioChannel() override = default;

 private:
  TFakeAudioDevice* mDevice;
  std::u16string mName;
  int32_t mDuration;
  int32_t mPosition;
  bool mPlaying = false;
};

TFakeAudioDevice* gFakeDevice = nullptr;
TMusicPlayer* FakeDevice() {
  if (gFakeDevice != nullptr) gFakeDevice->AddRef();
  return gFakeDevice;
}

TShowMusicReader* KeyMusicReader(TSlmSource*) { return New<TKeyMusicReader>(); }

// A missing list or key counts as 0; text that does not begin with a number makes std::stoi throw.
int32_t KeyNumber(TIniList* list, const std::u16string& key) {
  return list != nullptr ? std::stoi(WideToUTF8(list->ReadString(key, u"0"))) : 0;
}

}  // namespace

// The record shows the start as asked while the channel begins at 0 or later: a start of -200
// records "@-200" on open but "@0" on play.
TChannel* TFakeAudioDevice::OpenChannel(const std::u16string& fileName, int32_t start) {
  auto it = Durations.find(fileName);
  Record((it == Durations.end() ? "open-failed " : "open ") + WideToUTF8(fileName) + "@" + std::to_string(start));
  if (it == Durations.end()) return nullptr;
  return New<TFakeAudioChannel>(this, fileName, it->second, std::max(start, 0));
}

void TFakeAudioDevice::Record(const std::string& call) {
  std::lock_guard<std::mutex> guard(mLock);
  mCalls.push_back(call);
}

std::vector<std::string> TFakeAudioDevice::TakeCalls() {
  std::lock_guard<std::mutex> guard(mLock);
  // Taken and emptied under one lock, so a call recorded meanwhile is neither lost nor returned
  // twice.
  return std::exchange(mCalls, {});
}

TFakeDeviceInstall::TFakeDeviceInstall(TFakeAudioDevice* device) : mPrevious(MusicPlayerFactory) {
  gFakeDevice = device;
  MusicPlayerFactory = FakeDevice;
}

TFakeDeviceInstall::~TFakeDeviceInstall() {
  MusicPlayerFactory = mPrevious;
  gFakeDevice = nullptr;
}

TShowMusicText TKeyMusicReader::ReadMain(TIniObject* music) {
  if (music == nullptr) return {};
  return TShowMusicText{music->ReadString(u"Text", u""), KeyNumber(music, u"Length"), music->ReadBool(u"Repeat", false)};
}

// The count is kept for ReadSlide, so this must run first for each slide, or the previous count is
// used.
int32_t TKeyMusicReader::CollectExtraSounds(TIniSection* section) { return mExtras = KeyNumber(section, u"ExtraSounds"); }

// Extra sounds raise the length to at least 1000 ms, then the limit caps it: no music, two extras
// and a limit of 800 give "+extras" with 800 ms. The limit is recorded even when music is null.
TShowMusicText TKeyMusicReader::ReadSlide(TIniObject* music, int32_t limitMs) {
  TMusicReaderInstall::Limits.push_back(limitMs);
  const std::u16string text = (music != nullptr ? music->ReadString(u"Text", u"") : u"") + (mExtras > 0 ? u"+extras" : u"");
  const int32_t length = std::max(KeyNumber(music, u"Length"), mExtras > 0 ? 1000 : 0);
  return TShowMusicText{text, std::min(length, limitMs), false};
}

std::vector<int32_t> TMusicReaderInstall::Limits;

TMusicReaderInstall::TMusicReaderInstall() : mPrevious(ShowMusicReaderCreator) {
  Limits.clear();
  ShowMusicReaderCreator = KeyMusicReader;
}

TMusicReaderInstall::~TMusicReaderInstall() { ShowMusicReaderCreator = mPrevious; }

// Bodies of the Slide sections. Background, patch size and patch corner all differ, so a frame
// shows which slide it came from.
const std::vector<std::string> kEffectShowSlides = {
    "bstyle=1\nbcolor=#C04020\nobject Container:Root\n"
    "  object Patch:Box\n    Size=40,30\n    Color1=#F0E060\n    FitMode=None\n"
    "    object K:KeyPoint\n      Position=-40,-30\n    end\n  end\nend",
    "bstyle=3\nbcolorstyle=1\nbcolor1=#2040A0\nbcolor2=#A0E0F0\nobject Container:Root\n"
    "  object Patch:Box\n    Size=30,20\n    Color1=#F8F8F0\n    FitMode=None\n"
    "    object K:KeyPoint\n      Position=40,30\n    end\n  end\nend"};

// The keys must end with a line break, since CoverMode follows them directly. The outgoing
// placeholder is written first, and tests rely on finding it as child 0.
std::string PushEffectSection(const std::string& name, const std::string& keys, bool placeholders) {
  std::string text = "[" + name + "]\n" + keys +
                     "CoverMode=1\nbstyle=1\nbcolor=#000000\nobject Container:Root\n";
  if (placeholders) {
    text +=
        "  object Out:Image\n    ReplaceWithEffectBuffer=1\n"
        "    object K1:KeyPoint\n      Time=0\n      Position=0,0\n    end\n"
        "    object K2:KeyPoint\n      Time=1000\n      Position=-200,0\n      ScaleX=50\n      ScaleY=50\n    end\n"
        "  end\n"
        "  object In:Image\n    ReplaceWithEffectBuffer=2\n"
        "    object K1:KeyPoint\n      Time=0\n      Position=220,0\n    end\n"
        "    object K2:KeyPoint\n      Time=1000\n      Position=0,0\n    end\n"
        "  end\n";
  }
  // An ordinary object of the effect: a bar that shows only halfway.
  text +=
      "  object Bar:Box\n    Size=8,64\n    Color1=#FFFFFF\n    FitMode=None\n"
      "    object K1:KeyPoint\n      Time=0\n      Opacity=0\n    end\n"
      "    object K2:KeyPoint\n      Time=500\n      Opacity=100\n    end\n"
      "    object K3:KeyPoint\n      Time=1000\n      Opacity=0\n    end\n"
      "  end\nend\n";
  return text;
}

}  // namespace slm::test
