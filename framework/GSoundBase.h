// The operations of a sound device, all virtual; GDSound implements them.
// Callers hold GSoundHandle values and never touch the sound objects.
#pragma once

#include <cstdint>

#include "framework/GFilePack.h"
#include "framework/GSoundHandle.h"
#include "framework/GString.h"
#include "platform/MessageQueue.h"
#include "platform/SoundEffects.h"

// Lets callers drive sound through one abstract type: loading yields numbers, and playback,
// volume, pan and effects are then requested by handle. The eight pure virtual operations must be
// defined before a subclass can be created, while the rest fall back to defaults that do nothing
// or return a fixed value. The protected fields are shared state for the subclass; of these the
// base itself changes just the disabled flag after construction.
class GSoundBase {
 public:
  GSoundBase();
  // Virtual, so deleting a device through a base pointer runs the subclass destructor first, while
  // the fields below still exist.
  virtual ~GSoundBase();
  GSoundBase(const GSoundBase&) = delete;
  GSoundBase& operator=(const GSoundBase&) = delete;

  virtual int32_t Reserved1(int32_t a, int32_t b, int32_t c, int32_t d);
  virtual void Shutdown();
  virtual GSoundHandle CreateBuffer(int32_t slot);
  virtual int32_t LoadSound(const char* name, int32_t copies) = 0;
  virtual int32_t LoadStream(const char* name) = 0;
  // The handle packs slot and copy: copy 2 of slot 27 arrives as 0x001B0002.
  virtual void Play(GSoundHandle handle) = 0;
  virtual void PlayLoop(GSoundHandle handle, int32_t loopStart) = 0;
  virtual void Stop(GSoundHandle handle) = 0;
  virtual int32_t LoadIntoHandleSlot(GSoundHandle handle, const char* name) = 0;
  virtual int32_t IsPlaying(GSoundHandle handle) = 0;
  virtual uint32_t GetDurationMs(GSoundHandle handle) = 0;
  // An override must still store the flag in disabled_, or call this version, because IsDisabled
  // is not virtual and reads that field directly.
  virtual void SetDisabled(int32_t flag);
  virtual void Release(GSoundHandle handle);
  virtual void ReleaseAll();
  virtual void SetFrequencyForward(GSoundHandle handle, int32_t hz);
  virtual void SetFrequency(GSoundHandle handle, int32_t hz);
  virtual void AddFrequency(GSoundHandle handle, int32_t delta);
  virtual void SetPanForward(GSoundHandle handle, int32_t pan);
  virtual void SetPan(GSoundHandle handle, int32_t pan);
  virtual void AddPan(GSoundHandle handle, int32_t delta);
  virtual void PanLeft(GSoundHandle handle);
  virtual void PanRight(GSoundHandle handle);
  virtual void SetVolumeForward(GSoundHandle handle, int32_t volume);
  virtual void SetVolume(GSoundHandle handle, int32_t volume);
  virtual void AddVolume(GSoundHandle handle, int32_t delta);
  virtual void PlayLoopAt(GSoundHandle handle, int32_t ms);
  virtual void FadeOutUnchecked(GSoundHandle handle, int32_t seconds);
  virtual void FadeIn(GSoundHandle handle, int32_t seconds);
  virtual void StopAll();
  virtual int32_t LoadIntoSlot3(const char* name);
  virtual void FadeInDefault(GSoundHandle handle);
  virtual void FadeOut(GSoundHandle handle, int32_t seconds);
  virtual void ClearEffects(GSoundHandle handle);
  virtual void SetEcho(GSoundHandle handle, const plat::EchoParams* params);
  virtual void SetChorus(GSoundHandle handle, const plat::ChorusParams* params);
  virtual void SetCompressor(GSoundHandle handle, const plat::CompressorParams* params);
  virtual void SetDistortion(GSoundHandle handle, const plat::DistortionParams* params);
  virtual void SetFlanger(GSoundHandle handle, const plat::FlangerParams* params);
  virtual void SetGargle(GSoundHandle handle, const plat::GargleParams* params);
  virtual void SetParamEq(GSoundHandle handle, const plat::ParamEqParams* params);
  virtual void SetReverb(GSoundHandle handle, uint32_t preset, const plat::ReverbParams* params);
  virtual uint32_t GetDataSize(GSoundHandle handle);
  virtual uint32_t GetPositionMs(GSoundHandle handle);

  int32_t IsDisabled() const { return disabled_; }

 protected:
  GFilePack pack_;
  // Stays null until a subclass sets it; no base method assigns it.
  plat::WindowHandle window_ = nullptr;
  // 0 from construction on, which means not disabled.
  int32_t disabled_ = 0;
  GString packPath_;
};
