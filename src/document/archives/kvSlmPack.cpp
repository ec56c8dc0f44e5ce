/*
 * Writes a container front to back: each added stream is copied, deflated or scrambled at the
 * file's current position, and its position, stored size and method are noted in an index held in
 * memory. Finish then appends the index and a trailer that lets a reader start from the end. A
 * failure while adding an item sets a flag that sticks, and with it Finish drops the file instead
 * of putting it in place. Items must therefore be added before Finish, which lets go of the file.
 */
#include "document/archives/kvSlmPack.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStreamUtils.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/codecs/kvZStreams.h"

namespace slm {

namespace {

std::mutex gPackKeyLock;
std::string gPackKey = kSlmPackDefaultKey;

}  // namespace

const std::string& SlmPackKey() {
  std::lock_guard<std::mutex> lock(gPackKeyLock);
  return gPackKey;
}

void SetSlmPackKey(const std::string& key) {
  if (key.empty()) throw TCommonException("The container key must not be empty");
  std::lock_guard<std::mutex> lock(gPackKeyLock);
  gPackKey = key;
}

std::u16string EscapePackItemName(const std::u16string& name) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  for (char16_t c : name) {
    // Brackets enclose section names in the index text, so a name cannot contain them. The reader
    // looks items up through this same function, so a change here makes names in existing
    // containers unreachable.
    if (c == u'[') {
      out += u'<';
    } else if (c == u']') {
      out += u'>';
    } else if (c < 32) {
      out += u'#';
      // The code is below 32, so the first digit is 0 or 1: a tab becomes "#09" and 31 becomes
      // "#1F".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += c;
    }
  }
  return out;
}

TSlmPack::TSlmPack(const std::u16string& fileName, const std::u16string& version, const std::string& key)
    : mFile(MakeRef<TSafeFileStream>(fileName)), mIndex(MakeRef<TIniFile>()), mVersion(version),
      mFileName(fileName), mKey(key) {
  if (mKey.empty()) throw TCommonException("The container key must not be empty");
}

void TSlmPack::Dispose() {
  try {
    Finish();
  } catch (...) {
    // Dispose must not raise: an unfinished file is removed by the safe stream.
    mFile.Reset();
  }
  mIndex.Reset();
  TRefObject::Dispose();
}

TIniSection* TSlmPack::AddFile(const std::u16string& fileName, const std::u16string& itemName, int method) {
  auto source = TRef<TFileStream>::Adopt(OpenFileForRead(fileName));
  if (!source) {
    // Set before raising, so that a caller who swallows the exception still gets no container with
    // an item missing.
    mFailed = true;
    throw EFileOpenError(fileName);
  }
  return AddStream(source.Get(), itemName, method);
}

TIniSection* TSlmPack::AddStream(TStream* stream, const std::u16string& itemName, int method) {
  return AppendItem(stream, itemName, method, true);
}

// With record false the bytes are written without an index entry. Finish needs this for the index
// itself, which is already turned into text by then.
TIniSection* TSlmPack::AppendItem(TStream* stream, const std::u16string& itemName, int method, bool record) {
  SLM_ASSERT(mFile, "The container is finished");
  const int64_t kept = stream->GetPosition();
  stream->SetPosition(0);
  const int64_t start = mFile->GetPosition();
  int64_t count = stream->GetSize();
  int64_t copied = 0;
  try {
    if (method == 1) {
      auto deflate = MakeRef<TDeflateStream>(mFile.Get(), kZLevelDefault);
      copied = CopyData(deflate.Get(), stream, count);
      deflate.Reset();  // writes the last compressed block
    } else if (method == 2) {
      // The scrambling wraps the source, so bytes change as they are read and their number stays
      // the same.
      auto crypt = MakeRef<TCryptStream>(stream, false, mKey);
      copied = CopyData(mFile.Get(), crypt.Get(), count);
    } else {
      copied = CopyData(mFile.Get(), stream, count);
    }
  } catch (...) {
    mFailed = true;
    stream->SetPosition(kept);
    throw;
  }
  stream->SetPosition(kept);
  if (copied != count) {
    mFailed = true;
    return nullptr;
  }
  if (!record) return nullptr;
  std::u16string name = EscapePackItemName(itemName);
  // An item without a name puts its keys at the top level of the index, where the reader looks for
  // an empty name.
  TIniSection* section = name.empty() ? mIndex.Get() : mIndex->FindOrAddSection(name);
  section->FindOrAddKey(u"_ps")->WriteInt64(start);
  // The size is that of the packed bytes, measured in the file: start 1000 and end 1400 give 400,
  // whatever the source held. The deflate stream must be gone by now, or its last block would be
  // missing from the count.
  section->FindOrAddKey(u"_sz")->WriteInt64(mFile->GetPosition() - start);
  if (method == 1 || method == 2) {
    section->FindOrAddKey(u"_pm")->WriteInteger(method);
  } else if (TIniItem* pm = section->FindKey(u"_pm")) {
    // Adding a name again reuses its section, so a method left from before has to go; otherwise
    // the reader would unpack bytes that are merely stored.
    if (pm->Detach()) pm->Free();
  }
  return section;
}

// Returns the bytes written, which fall short of the count on cancel, early end of the source or a
// short write; AppendItem takes that as failure. Progress comes before each piece and once more at
// the end, where cancelling has no effect.
int64_t TSlmPack::CopyData(TStream* target, TStream* source, int64_t count) {
  constexpr int32_t kPiece = 32768;
  std::vector<uint8_t> buffer(kPiece);
  const int64_t total = count;
  int64_t done = 0;
  while (count > 0) {
    if (OnProgress) {
      bool cancel = false;
      OnProgress(this, done, total, cancel);
      if (cancel) return done;
    }
    int32_t got = source->Read(buffer, 0, static_cast<int32_t>(std::min<int64_t>(count, kPiece)));
    if (got <= 0) break;
    BytesDone += got;
    count -= got;
    int32_t written = target->Write(buffer, 0, got);
    done += written;
    if (written < got) return done;
  }
  if (OnProgress) {
    bool ignored = false;
    OnProgress(this, done, total, ignored);
  }
  return done;
}

void TSlmPack::Finish() {
  if (!mFile) return;
  auto file = mFile;
  if (mFailed) {
    mFile.Reset();  // the safe stream removes its temporary file; the target stays as it was
    return;
  }
  // Taken before the index is turned into text, because the same position goes both into the index
  // and into the trailer, and the reader compares them.
  const int64_t indexPos = file->GetPosition();
  mIndex->WriteString(u"$protection$", u"slmversion", mVersion);
  // The full 64-bit position: the reader accepts it and the older low-32-bit form.
  mIndex->FindOrAddSection(u"$protection$")->FindOrAddKey(u"strucpos")->WriteInt64(indexPos);
  if (AllowModify) mIndex->WriteString(u"$protection$", u"allowmodify", u"1");
  auto text = MakeRef<TMemoryStream>();
  if (!mIndex->SaveToStream(text.Get(), true)) throw EStreamWriteError("Cannot save the container index");
  // Without the event the index cannot be cancelled and does not show up as an item.
  OnProgress = nullptr;
  AppendItem(text.Get(), u"", 1, false);
  file->WriteInt64(indexPos);
  file->WriteBuf(".dne", 4);
  // The length leaves out its own 8 bytes: if the index ends at 5000, the position and the tag
  // reach 5012, and 5012 is written.
  file->WriteInt64(file->GetPosition());
  // Cleared only now because AppendItem needs it; from here on another Finish returns at once.
  mFile.Reset();
  file->Commit();
}

}  // namespace slm
