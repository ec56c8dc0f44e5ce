// TRefObject: the reference-counted base of the library's objects.
// A new object holds one reference (its creator's); Free gives one back; the last Free runs
// Dispose and returns the memory. Clean-up belongs in Dispose, which calls the inherited Dispose last.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/base/WinTypes.h"

namespace slm {

// The root of every object that containers of the library hold by reference.
class TObject {
 public:
  virtual ~TObject() = default;
};

class TRefObject : public TObject {
 public:
  TRefObject();
  TRefObject(const TRefObject&) = delete;
  TRefObject& operator=(const TRefObject&) = delete;

  // Releases what the object holds; overrides end with the inherited Dispose.
  virtual void Dispose();

  int32_t AddRef();
  // Gives back one reference; the last one disposes the object and returns its memory.
  void Free();
  // Free for destructors (TRef): a failing Dispose or check is reported through the assertion
  // path without raising, and the object's memory then stays allocated.
  void FreeInDestructor() noexcept;
  // The interface form of Free: returns the decremented count (0 when the object is gone).
  int32_t Release();
  // S_OK with the interface in out, or E_NOINTERFACE with out cleared.
  virtual HRESULT QueryInterface(const TGUID& iid, void** out);

  // Checks that construction completed; run once after the outermost constructor (New does).
  void AfterConstruction();

  int32_t RefCount() const { return mRefCount.load(std::memory_order_acquire); }
  std::string ClassName() const;

  // Construction flags (bit 0 Create ran, bit 1 construction completed, bit 2 Dispose ran).
  uint8_t ConstructionFlags() const { return mFlags; }

 protected:
  ~TRefObject() override;

 private:
  // The release behind Free and FreeInDestructor; raise says whether a failed check raises.
  void FreeChecked(bool raise);

  std::atomic<int32_t> mRefCount;
  uint8_t mFlags = 0;
};

// Null-safe forms of AddRef and Free.
inline int32_t AddRef(TRefObject* object) { return object ? object->AddRef() : 0; }
inline void Free(TRefObject* object) {
  if (object) object->Free();
}
// Frees the object and clears the variable first, so code running during Dispose sees none.
template <class T>
void FreeAndNil(T*& object) {
  T* o = object;
  object = nullptr;
  Free(o);
}

// Creates an object and completes its construction: the caller holds the one reference.
template <class T, class... Args>
T* New(Args&&... args) {
  T* object = new T(std::forward<Args>(args)...);
  object->AfterConstruction();
  return object;
}

// Holds one reference: copying takes another, destruction gives it back.
template <class T>
class TRef {
 public:
  TRef() = default;
  TRef(std::nullptr_t) {}
  TRef(const TRef& other) : mObject(other.mObject) { AddRef(mObject); }
  TRef(TRef&& other) noexcept : mObject(std::exchange(other.mObject, nullptr)) {}
  template <class U>
  TRef(const TRef<U>& other) : mObject(other.Get()) {
    AddRef(mObject);
  }
  // A destructor never raises: a failing Dispose is reported, not thrown through it.
  ~TRef() {
    if (mObject) mObject->FreeInDestructor();
  }
  TRef& operator=(TRef other) noexcept {
    std::swap(mObject, other.mObject);
    return *this;
  }

  // Takes over a reference the caller already owns (for instance a new object).
  static TRef Adopt(T* object) {
    TRef r;
    r.mObject = object;
    return r;
  }
  // Takes a further reference on an object someone else holds.
  static TRef Share(T* object) {
    AddRef(object);
    return Adopt(object);
  }

  T* Get() const { return mObject; }
  T* operator->() const { return mObject; }
  T& operator*() const { return *mObject; }
  explicit operator bool() const { return mObject != nullptr; }
  // Hands the reference over to the caller.
  T* Detach() { return std::exchange(mObject, nullptr); }
  void Reset() { Free(std::exchange(mObject, nullptr)); }

 private:
  T* mObject = nullptr;
};

template <class T, class... Args>
TRef<T> MakeRef(Args&&... args) {
  return TRef<T>::Adopt(New<T>(std::forward<Args>(args)...));
}

}  // namespace slm
