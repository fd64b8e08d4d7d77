// The sound device: the output device, the primary format, an optional 3D
// listener, the sound pack, and a table of sound objects (loaded sounds and
// streams) reached through GSoundHandle values. Operations on a handle whose
// slot or copy holds nothing do nothing and answer 0, 0.0 or -10000.
//
// Music: LoadStream gives a slot, CreateBuffer(slot) the handle; SetVolume,
// then PlayLoop(handle, 0) or Play; Tick(handle) on every GTimerTickMessage;
// FadeOut with QueueNext chains the next track; Stop and Release end it.
// Fixed slots: LoadIntoHandleSlot(slot << 16, file) answers 1 when loaded;
// then SetVolume and Play or PlayLoop on that handle.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/GMediaObject.h"
#include "framework/GSoundBase.h"
#include "platform/Sound3D.h"
#include "platform/SoundDevice.h"

class GDSound : public GSoundBase {
 public:
  // Loaded sounds take 1 to 10 copies.
  static constexpr int32_t kMaxCopies = GMediaObject::kMaxCopies;
  // Cooperative levels of Init.
  enum : int32_t { kLevelNormal = 1, kLevelPriority = 2 };

  GDSound();
  ~GDSound() override;

  void Shutdown() override;
  GSoundHandle CreateBuffer(int32_t slot) override;
  int32_t LoadSound(const char* name, int32_t copies) override;
  int32_t LoadStream(const char* name) override;
  void Play(GSoundHandle handle) override;
  void PlayLoop(GSoundHandle handle, int32_t loopStart) override;
  void Stop(GSoundHandle handle) override;
  int32_t LoadIntoHandleSlot(GSoundHandle handle, const char* name) override;
  int32_t IsPlaying(GSoundHandle handle) override;
  uint32_t GetDurationMs(GSoundHandle handle) override;
  void SetDisabled(int32_t flag) override;
  void Release(GSoundHandle handle) override;
  void ReleaseAll() override;
  void SetFrequencyForward(GSoundHandle handle, int32_t hz) override;
  void SetFrequency(GSoundHandle handle, int32_t hz) override;
  void AddFrequency(GSoundHandle handle, int32_t delta) override;
  void SetPanForward(GSoundHandle handle, int32_t pan) override;
  void SetPan(GSoundHandle handle, int32_t pan) override;
  void AddPan(GSoundHandle handle, int32_t delta) override;
  void PanLeft(GSoundHandle handle) override;
  void PanRight(GSoundHandle handle) override;
  void SetVolumeForward(GSoundHandle handle, int32_t volume) override;
  void SetVolume(GSoundHandle handle, int32_t volume) override;
  void AddVolume(GSoundHandle handle, int32_t delta) override;
  void PlayLoopAt(GSoundHandle handle, int32_t ms) override;
  void FadeOutUnchecked(GSoundHandle handle, int32_t seconds) override;
  void FadeIn(GSoundHandle handle, int32_t seconds) override;
  void StopAll() override;
  int32_t LoadIntoSlot3(const char* name) override;
  void FadeInDefault(GSoundHandle handle) override;
  void FadeOut(GSoundHandle handle, int32_t seconds) override;
  void ClearEffects(GSoundHandle handle) override;
  void SetEcho(GSoundHandle handle, const plat::EchoParams* params) override;
  void SetChorus(GSoundHandle handle, const plat::ChorusParams* params) override;
  void SetCompressor(GSoundHandle handle, const plat::CompressorParams* params) override;
  void SetDistortion(GSoundHandle handle, const plat::DistortionParams* params) override;
  void SetFlanger(GSoundHandle handle, const plat::FlangerParams* params) override;
  void SetGargle(GSoundHandle handle, const plat::GargleParams* params) override;
  void SetParamEq(GSoundHandle handle, const plat::ParamEqParams* params) override;
  void SetReverb(GSoundHandle handle, uint32_t preset, const plat::ReverbParams* params) override;
  uint32_t GetDataSize(GSoundHandle handle) override;
  uint32_t GetPositionMs(GSoundHandle handle) override;

  // 1 when the listener is ready, else 0.
  virtual int32_t Create3DListener();
  // The lowest empty slot from 27 up, or -1.
  virtual int32_t FindFreeSlot();
  virtual void SplitHandle(GSoundHandle handle, int32_t* slot, int32_t* copy);
  // Loads one copy into a fixed slot: 1 when a buffer holds the sound, else
  // 0 (also when sound is off). The slot keeps its object either way.
  virtual int32_t LoadIntoSlot(int32_t slot, const char* name);
  // Starts the device: Ok, or the failing step's result (with a "MESSAGE"
  // box for every step after the device's creation).
  virtual plat::SoundResult Init(plat::WindowHandle window, const char* packPath, int32_t use3D, int32_t slotCount,
                                 int32_t level, int32_t channels, int32_t rate, int32_t bits);
  virtual int32_t IsInitialized() const;
  virtual int32_t CreateBlank(int32_t channels, int32_t rate, int32_t bits);
  virtual void QueueNext(GSoundHandle handle, const char* path, int32_t volume, int32_t loop);
  virtual int32_t GetVolume(GSoundHandle handle);
  virtual void SeekMs(GSoundHandle handle, int32_t ms);
  virtual void Tick(GSoundHandle handle);
  virtual void Pause(GSoundHandle handle);
  virtual void Resume(GSoundHandle handle, int32_t unused);
  virtual void Set3DPosition(GSoundHandle handle, const float position[3], const float velocity[3]);
  virtual int32_t GetFadeState(GSoundHandle handle);
  virtual float GetSampleLevel(GSoundHandle handle, uint32_t offset);
  virtual void CommitListener();
  virtual void GetListener(plat::SoundListenerParams* out);
  virtual void SetListener(const plat::SoundListenerParams& params);
  virtual void SetListenerPosition(float x, float y, float z);
  virtual void SetListenerOrientation(float x, float y, float z);

  plat::SoundResult SetPrimaryFormat(int32_t channels, int32_t rate, int32_t bits);

  // The object in a slot (null when empty or outside the table).
  GMediaObject* ObjectAt(int32_t slot) const;
  int32_t GetSlotCount() const { return slotCount_; }
  plat::SoundDevice* Device() const { return device_.get(); }

 private:
  // Loading and playing refuse while sound is off or not started.
  bool GuardPasses() const { return disabled_ == 0 && initialized_ == 1; }
  GMediaObject* ObjectOf(GSoundHandle handle) const;
  GMediaObject* ObjectOf(GSoundHandle handle, int32_t* copy) const;
  // The operation on the handle's object and copy; nothing without an object.
  template <class... Params, class... Args>
  void OnCopy(GSoundHandle handle, void (GMediaObject::*op)(int32_t, Params...), Args&&... args);
  // A new object in the slot, given the device's context.
  template <class T>
  T* Place(int32_t slot);

  std::unique_ptr<plat::SoundDevice> device_;
  plat::SoundListener* listener_ = nullptr;
  plat::SoundListenerParams listenerParams_;
  std::unique_ptr<plat::SoundPrimaryBuffer> primary_;
  std::unique_ptr<std::unique_ptr<GMediaObject>[]> objects_;
  int32_t slotCount_ = 0;
  int32_t initialized_ = 0;
  int32_t use3D_ = 0;
};
