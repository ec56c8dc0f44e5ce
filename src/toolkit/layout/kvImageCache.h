// TImageCache: decoded images under 8-bit names, not owned. Each entry is a tag of the image
// store it points to, so an entry lives exactly as long as that store.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TBitmapStore;
class TImage;
class TImageCache;

// One entry; its only reference is the one its store's tag list holds.
class TImageLink : public TRefObject {
 public:
  TImageLink(TImageCache* cache, uint32_t hash, std::string name);
  // Takes the link out of its cache's chain (when still attached).
  void Dispose() override;

  TImageLink* Next = nullptr;
  TImageCache* Cache = nullptr;  // nil once detached
  uint32_t Hash = 0;
  std::string Name;
  TBitmapStore* Store = nullptr;  // not owned

 protected:
  ~TImageLink() override = default;
};

class TImageCache : public TRefObject {
 public:
  TImageCache();
  void Dispose() override;
  // True when the entry existed.
  virtual bool Remove(const std::string& name);
  // A nil store is an assertion failure; the entry moves to the new store's tags.
  virtual void Put(const std::string& name, TBitmapStore* store);
  // The entry's store or nil.
  virtual TBitmapStore* Find(const std::string& name);

  // The entry of that name; with create a missing one is inserted (nil otherwise).
  TImageLink* FindLink(const std::string& name, bool create);
  // Every entry leaves its store's tags and is freed; the buckets are dropped.
  void Clear();

  // Put of the image's store; Remove for nil.
  void PutImage(const std::string& name, TImage* image);
  // A new image on the cached store (the caller's reference), nil when absent.
  TImage* GetImage(const std::string& name);

  int32_t Count() const { return mCount; }
  int32_t BucketCount() const { return static_cast<int32_t>(mBuckets.size()); }

 protected:
  ~TImageCache() override = default;

 private:
  friend class TImageLink;
  void Grow();
  void Unlink(TImageLink* link);

  std::vector<TImageLink*> mBuckets;
  int32_t mCount = 0;
};

}  // namespace slm
