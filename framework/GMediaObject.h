// One sound held whole in memory (a voice, an effect, an ambient loop),
// copied into up to 10 buffers filled in a cycle so that it can sound several
// times at once. Volume, pan and frequency are set per copy; a copy can carry
// one of the eight standard effects and, with 3D on, a place in space. It also
// opens sources for streaming (used by GMediaObjectStream).
#pragma once

#include <cstdint>
#include <memory>

#include "framework/GMediaObjectBase.h"
#include "platform/MessageQueue.h"
#include "platform/SoundDevice.h"

class GMediaObject : public GMediaObjectBase {
 public:
  static constexpr int32_t kMaxCopies = 10;
  // Sounds of at least this length get effects on their 3D copies.
  static constexpr uint32_t kEffectsMinMs = 300;
  // The silence of CreateBlank.
  static constexpr uint32_t kBlankBytes = 88200;

  GMediaObject();
  ~GMediaObject() override;
  void Release() override;

  // The effect of that kind alone on the copy; null for a stream, a copy
  // without the effects control, a playing copy or a failure.
  virtual plat::SoundEffect* SetEffect(int32_t copy, plat::SoundEffectKind kind);
  // Stream sources: 1 when open and ready, else 0.
  virtual int32_t OpenWavStream(const char* name);
  virtual int32_t OpenOggStream(const char* name);
  // Vorbis headers from the stream file's position: 1, 0 (not Ogg) or -1
  // (damaged or cut short). *extra grows by 4096 for each block read after
  // the first.
  virtual int32_t ReadOggHeaders(int32_t* extra);
  virtual uint32_t UpdatePosition(int32_t copy);
  virtual void SetContext(GFilePack* pack, const GString* packPath, int32_t use3D, plat::WindowHandle window);
  virtual void Load(const char* name, int32_t copies);
  virtual void OpenStream(const char* name);
  virtual void CreateBlank(int32_t channels, int32_t rate, int32_t bits);
  // Fills the next copy (creating it the first time) and returns its index,
  // or -1.
  virtual int32_t CreateBuffer(plat::SoundDevice* device);
  virtual void SetFrequencyForward(int32_t copy, int32_t hz);
  virtual void SetFrequency(int32_t copy, int32_t hz);
  virtual void AddFrequency(int32_t copy, int32_t delta);
  virtual void SetPanForward(int32_t copy, int32_t pan);
  virtual void SetPan(int32_t copy, int32_t pan);
  virtual void AddPan(int32_t copy, int32_t delta);
  virtual void PanLeft(int32_t copy);
  virtual void PanRight(int32_t copy);
  virtual void SetVolumeForward(int32_t copy, int32_t volume);
  virtual void SetVolume(int32_t copy, int32_t volume);
  virtual void AddVolume(int32_t copy, int32_t delta);
  // -10000 for a missing copy.
  virtual int32_t GetVolume(int32_t copy);
  virtual void Play(int32_t copy);
  virtual void PlayLoop(int32_t copy, int32_t loopStart);
  virtual void PlayLoopAt(int32_t copy, int32_t ms);
  // A loaded sound does not fade: it stops at once.
  virtual void FadeOutAsStop(int32_t copy, int32_t seconds);
  virtual void FadeIn(int32_t copy, int32_t seconds);
  // Stops and rewinds, so the next play starts from the beginning.
  virtual void Stop(int32_t copy);
  virtual void SeekMs(int32_t ms);
  virtual void ClearEffects(int32_t copy);
  virtual void SetEcho(int32_t copy, const plat::EchoParams* params);
  virtual void SetChorus(int32_t copy, const plat::ChorusParams* params);
  virtual void SetCompressor(int32_t copy, const plat::CompressorParams* params);
  virtual void SetDistortion(int32_t copy, const plat::DistortionParams* params);
  virtual void SetFlanger(int32_t copy, const plat::FlangerParams* params);
  virtual void SetGargle(int32_t copy, const plat::GargleParams* params);
  virtual void SetParamEq(int32_t copy, const plat::ParamEqParams* params);
  // Without a block: the numbered room preset at quality 3.
  virtual void SetReverb(int32_t copy, uint32_t preset, const plat::ReverbParams* params);
  virtual void Set3DPosition(int32_t copy, const float position[3], const float velocity[3]);
  virtual int32_t IsPlaying(int32_t copy);
  virtual uint32_t GetDurationMs() const;
  virtual uint32_t GetPositionMs() const;
  virtual int32_t GetCopyCount() const;
  // -s / 32768 of the 16-bit sample at that byte offset of the PCM; 0.0
  // without samples or outside them.
  virtual float GetSampleLevel(uint32_t offset) const;
  virtual void Pause();
  virtual void Resume(int32_t unused);

  // The copy's buffer, or null for a copy the object does not have.
  plat::SoundBuffer* Buffer(int32_t copy) const;
  const plat::Sound3DParams& Get3DParams() const { return params3D_; }

 protected:
  // The buffer table (copy count entries; empty until a load succeeds).
  void MakeTables(int32_t copies);
  void FreeTables();
  // Opens the named source from the pack or as a loose file; sets the base
  // (the source's offset in the stream file) and its end.
  bool OpenSource(const char* name);
  // Reads up to n bytes at the stream file's position, never past the end of
  // the source; returns the count read.
  uint32_t ReadSource(void* buffer, uint32_t n);
  uint32_t SourcePosition() const;
  // The next block of the source into the Ogg sync layer, shown to DataHook
  // first; returns the bytes read.
  uint32_t FeedOgg();
  // The last granule position of the Ogg stream's pages (0 when none).
  uint64_t FindLastGranule();

  bool hasTable_ = false;
  std::vector<std::unique_ptr<plat::SoundBuffer>> buffers_;
  plat::Sound3DParams params3D_;
  std::vector<plat::Sound3DBuffer*> buffers3D_;  // owned by the buffers
  uint32_t oggStart_ = 0;
  int32_t use3D_ = 0;
  plat::WindowHandle window_ = nullptr;
  uint32_t sourceBase_ = 0;
  uint32_t sourceEnd_ = 0;
  uint64_t oggSamples_ = 0;  // samples per channel by the last granule

 private:
  template <class P>
  void ApplyEffect(int32_t copy, plat::SoundEffectKind kind, const P* params);
};
