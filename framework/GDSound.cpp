/*
 * Routes sound handles to a table of sound objects and owns the output device they play through. A
 * load puts an object in a free slot and answers the slot number; CreateBuffer turns that into a
 * handle with the slot in the upper 16 bits and the copy in the lower 16, which later calls split
 * again. Loading, buffer creation and starting playback need a completed Init and sound switched
 * on, while volume, pan, effects and queries need only an object in the slot. Listener changes
 * bypass the table and wait for CommitListener.
 */
#include "framework/GDSound.h"

#include <algorithm>
#include <new>
#include <utility>

#include "framework/GMediaObjectStream.h"
#include "platform/MessageBox.h"

namespace {

const char kCaption[] = "MESSAGE";

}  // namespace

GDSound::GDSound() = default;

// The qualified call names this class's Shutdown, the version a virtual call would reach here
// anyway. It may follow an explicit Shutdown, because a second run finds the table, device and
// flag already cleared.
GDSound::~GDSound() { GDSound::Shutdown(); }

plat::SoundResult GDSound::Init(plat::WindowHandle window, const char* packPath, int32_t use3D, int32_t slotCount,
                                int32_t level, int32_t channels, int32_t rate, int32_t bits) {
  // While started, another call answers Ok and ignores its arguments, so a new format, pack or
  // slot count needs Shutdown first.
  if (initialized_ == 1) return plat::SoundResult::Ok;
  use3D_ = use3D;
  plat::InitComponents();
  window_ = window;

  std::unique_ptr<plat::SoundDevice> device;
  if (plat::SoundResult r = plat::SoundDevice::Create(&device); r != plat::SoundResult::Ok) return r;
  device_ = std::move(device);
  // Drops the table, primary buffer and listener before the device, in the same order as Shutdown,
  // and hands r back so that each failing step can end in one return.
  auto fail = [&](const char* text, plat::SoundResult r) {
    plat::ShowMessageBox(text, kCaption, plat::kBoxOk);
    objects_.reset();
    slotCount_ = 0;
    primary_.reset();
    listener_ = nullptr;
    device_.reset();
    return r;
  };
  // A level below 2, including 0 or a negative one, selects Normal; 2 and above select Priority.
  const plat::SoundResult cooperation = device_->SetCooperativeLevel(
      window, level >= kLevelPriority ? plat::SoundCooperation::Priority : plat::SoundCooperation::Normal);
  if (cooperation != plat::SoundResult::Ok) return fail("DS CooperativeLevl Set FALSE", cooperation);
  if (SetPrimaryFormat(channels, rate, bits) != plat::SoundResult::Ok)
    return fail("PRIMARY BUFFER CREATE FAILED!", plat::SoundResult::Failed);

  // A handle holds the slot in 16 bits.
  slotCount_ = std::clamp(slotCount, 0, 0x10000);
  // The new slots are null pointers, so the table starts empty. A request for 70000 slots gives
  // 65536 and a negative one gives 0; a table of length 0 still has a non-null pointer and passes
  // the test below.
  objects_.reset(new (std::nothrow) std::unique_ptr<GMediaObject>[static_cast<size_t>(slotCount_)]);
  if (!objects_) return fail("MEMORY GET FAILED", plat::SoundResult::Failed);

  if (packPath) {
    pack_.Open(packPath);
    packPath_.Assign(packPath);
  }
  // Only the exact value 1 asks for a listener, matching the test in CommitListener.
  if (use3D == 1 && Create3DListener() != 1) return fail("DS 3D LISTENER FALSE", plat::SoundResult::Failed);
  // Set last, because GuardPasses reads it: no load or playback can start on a half-built device.
  initialized_ = 1;
  return cooperation;
}

// Sets the format through a local primary buffer that is freed on return; the member primary_ is
// not touched.
plat::SoundResult GDSound::SetPrimaryFormat(int32_t channels, int32_t rate, int32_t bits) {
  if (!device_) return plat::SoundResult::NotInitialized;
  std::unique_ptr<plat::SoundPrimaryBuffer> primary;
  if (plat::SoundResult r = device_->CreatePrimaryBuffer(0, &primary); r != plat::SoundResult::Ok) return r;
  plat::PcmFormat f;
  f.channels = static_cast<uint16_t>(channels);
  f.rate = static_cast<uint32_t>(rate);
  f.bits = static_cast<uint16_t>(bits);
  // Bytes per sample come first, then channels: 16 bits and 2 channels give 2 * 2 = 4, and at a
  // rate of 44100 that makes 176400 bytes per second.
  f.blockAlign = static_cast<uint16_t>(bits / 8 * channels);
  f.bytesPerSecond = f.blockAlign * f.rate;
  return primary->SetFormat(f);
}

// An Ok result with a null listener counts as failure too, and the buffer made for it is then
// freed.
int32_t GDSound::Create3DListener() {
  if (!device_) return 0;
  if (device_->CreatePrimaryBuffer(plat::kSoundCtrl3D, &primary_) != plat::SoundResult::Ok) return 0;
  plat::SoundListener* listener = nullptr;
  if (primary_->GetListener(&listener) != plat::SoundResult::Ok || !listener) {
    primary_.reset();
    return 0;
  }
  listener_ = listener;
  primary_.reset();
  // SetListener only defers these defaults, so the commit is what applies them. It acts only when
  // use3D_ is 1, which Init stores before it calls this method.
  listenerParams_ = plat::SoundListenerParams{};
  SetListener(listenerParams_);
  CommitListener();
  return 1;
}

int32_t GDSound::IsInitialized() const { return initialized_; }

// Objects are released while the device still exists, and the device goes last. The initialized_
// test keeps a repeated Shutdown from quitting the components twice. disabled_ is left alone, so
// sound that was switched off stays off after the next Init.
void GDSound::Shutdown() {
  GDSound::ReleaseAll();
  objects_.reset();
  slotCount_ = 0;
  primary_.reset();
  listener_ = nullptr;
  device_.reset();
  if (initialized_) plat::QuitComponents();
  initialized_ = 0;
}

// Empties the slots but keeps the table and the device, so loading can go on at once. An old
// handle does nothing until its slot is filled again, and then it reaches the new object.
void GDSound::ReleaseAll() {
  if (!objects_) return;
  for (int32_t i = 0; i < slotCount_; ++i) {
    if (objects_[i]) objects_[i]->Release();
    objects_[i].reset();
  }
}

// Handle 0x001E0002 gives slot 30 and copy 2. Either output pointer may be null when that half is
// not wanted.
void GDSound::SplitHandle(GSoundHandle handle, int32_t* slot, int32_t* copy) {
  if (slot) *slot = static_cast<int32_t>(handle >> 16);
  if (copy) *copy = static_cast<int32_t>(handle & 0xFFFF);
}

// The search starts at kSoundFirstFreeSlot, which keeps the lower slots for LoadIntoSlot. It
// reserves nothing: the slot stays free until Place fills it.
int32_t GDSound::FindFreeSlot() {
  if (!objects_) return -1;
  for (int32_t i = kSoundFirstFreeSlot; i < slotCount_; ++i)
    if (!objects_[i]) return i;
  return -1;
}

// The range check lets a handle with any slot number be looked up. The table keeps ownership, so
// the pointer is good only until the slot is released or refilled.
GMediaObject* GDSound::ObjectAt(int32_t slot) const {
  if (!objects_ || slot < 0 || slot >= slotCount_) return nullptr;
  return objects_[slot].get();
}

GMediaObject* GDSound::ObjectOf(GSoundHandle handle) const { return ObjectAt(static_cast<int32_t>(handle >> 16)); }

GMediaObject* GDSound::ObjectOf(GSoundHandle handle, int32_t* copy) const {
  *copy = static_cast<int32_t>(handle & 0xFFFF);
  return ObjectOf(handle);
}

// Allocates before it touches the slot, so a failed allocation leaves the previous object in
// place; otherwise that object is destroyed. The caller must have checked the slot number. The
// object receives the addresses of pack_ and packPath_, which belong to this GDSound.
template <class T>
T* GDSound::Place(int32_t slot) {
  T* object = new (std::nothrow) T();
  if (!object) return nullptr;
  objects_[slot].reset(object);
  object->SetContext(&pack_, &packPath_, use3D_, window_);
  return object;
}

// The answer is a slot, not a handle, and says only that an object was placed there; what Load
// made of the file is not reported. CreateBuffer must follow before the sound can be addressed.
int32_t GDSound::LoadSound(const char* name, int32_t copies) {
  if (!GuardPasses() || copies < 1 || copies > kMaxCopies) return -1;
  const int32_t slot = FindFreeSlot();
  if (slot < 0) return -1;
  GMediaObject* object = Place<GMediaObject>(slot);
  if (!object) return -1;
  object->Load(name, copies);
  return slot;
}

// Takes the same path as LoadSound, but with a stream object and no choice of copies.
int32_t GDSound::LoadStream(const char* name) {
  if (!GuardPasses()) return -1;
  const int32_t slot = FindFreeSlot();
  if (slot < 0) return -1;
  GMediaObjectStream* stream = Place<GMediaObjectStream>(slot);
  if (!stream) return -1;
  stream->OpenStream(name);
  return slot;
}

// Fills a slot from a format instead of a file; the slot still goes through CreateBuffer to get a
// handle.
int32_t GDSound::CreateBlank(int32_t channels, int32_t rate, int32_t bits) {
  if (!GuardPasses()) return -1;
  const int32_t slot = FindFreeSlot();
  if (slot < 0) return -1;
  GMediaObject* object = Place<GMediaObject>(slot);
  if (!object) return -1;
  object->CreateBlank(channels, rate, bits);
  return slot;
}

// A refusal or an empty slot answers 0, which splits into slot 0 and copy 0.
GSoundHandle GDSound::CreateBuffer(int32_t slot) {
  if (!GuardPasses()) return 0;
  GMediaObject* object = ObjectAt(slot);
  if (!object) return 0;
  const int32_t c = object->CreateBuffer(device_.get());
  return MakeSoundHandle(slot, c);
}

int32_t GDSound::LoadIntoSlot(int32_t slot, const char* name) {
  if (!GuardPasses() || slot < 0 || slot >= slotCount_) return 0;
  GMediaObject* object = objects_[slot].get();
  // A plain sound object is reused. An empty slot or a stream gets a new GMediaObject, since a
  // slot loaded this way must hold a plain sound.
  if (!object || object->IsStream()) {
    object = Place<GMediaObject>(slot);
    if (!object) return 0;
  }
  object->Stop(0);
  object->Release();
  object->Load(name, 1);
  const int32_t c = object->CreateBuffer(device_.get());
  // Compares only the low 16 bits, the part a handle keeps for the copy: a c of -1 is tested as
  // 0xFFFF.
  return (static_cast<uint32_t>(c) & 0xFFFF) == kSoundNoCopy ? 0 : 1;
}

// The copy half of the handle is ignored, so slot << 16 is enough.
int32_t GDSound::LoadIntoHandleSlot(GSoundHandle handle, const char* name) {
  return LoadIntoSlot(static_cast<int32_t>(handle >> 16), name);
}

int32_t GDSound::LoadIntoSlot3(const char* name) { return LoadIntoSlot(3, name); }

// Removes the whole object with all its copies, whichever copy the handle names, and works while
// sound is off.
void GDSound::Release(GSoundHandle handle) {
  const int32_t slot = static_cast<int32_t>(handle >> 16);
  GMediaObject* object = ObjectAt(slot);
  if (!object) return;
  object->Release();
  objects_[slot].reset();
}

// Handle operations.

template <class... Params, class... Args>
void GDSound::OnCopy(GSoundHandle handle, void (GMediaObject::*op)(int32_t, Params...), Args&&... args) {
  // Params is deduced from the method and Args from the call, so arguments may convert, as the
  // float arrays of Set3DPosition do to pointers. With handle 0x001E0002, SetPan becomes a call on
  // the object in slot 30 for copy 2. The copy number is passed on without a range check here.
  int32_t copy;
  if (GMediaObject* o = ObjectOf(handle, &copy)) (o->*op)(copy, std::forward<Args>(args)...);
}

void GDSound::Play(GSoundHandle handle) {
  if (GuardPasses()) OnCopy(handle, &GMediaObject::Play);
}

void GDSound::PlayLoop(GSoundHandle handle, int32_t loopStart) {
  if (GuardPasses()) OnCopy(handle, &GMediaObject::PlayLoop, loopStart);
}

void GDSound::PlayLoopAt(GSoundHandle handle, int32_t ms) {
  if (GuardPasses()) OnCopy(handle, &GMediaObject::PlayLoopAt, ms);
}

void GDSound::Stop(GSoundHandle handle) {
  if (GuardPasses()) OnCopy(handle, &GMediaObject::Stop);
}

// Works on the object as a whole; the copy half of the handle plays no part.
void GDSound::Tick(GSoundHandle handle) {
  if (GMediaObject* o = ObjectOf(handle); o && GuardPasses()) o->Tick();
}

void GDSound::QueueNext(GSoundHandle handle, const char* path, int32_t volume, int32_t loop) {
  if (GMediaObject* o = ObjectOf(handle); o && GuardPasses()) o->QueueNext(path, volume, loop);
}

void GDSound::FadeIn(GSoundHandle handle, int32_t seconds) {
  if (GuardPasses()) OnCopy(handle, &GMediaObject::FadeIn, seconds);
}

// Fades in copy 0 over 3 seconds whatever copy the handle names, and without the guard that FadeIn
// has.
void GDSound::FadeInDefault(GSoundHandle handle) {
  if (GMediaObject* o = ObjectOf(handle)) o->FadeIn(0, 3);
}

// Has no guard, so a fade-out is passed on even while sound is off.
void GDSound::FadeOut(GSoundHandle handle, int32_t seconds) { OnCopy(handle, &GMediaObject::FadeOutAsStop, seconds); }

void GDSound::FadeOutUnchecked(GSoundHandle handle, int32_t seconds) { FadeOut(handle, seconds); }

int32_t GDSound::IsPlaying(GSoundHandle handle) {
  int32_t copy;
  GMediaObject* o = ObjectOf(handle, &copy);
  return o ? o->IsPlaying(copy) : 0;
}

uint32_t GDSound::GetDurationMs(GSoundHandle handle) {
  GMediaObject* o = ObjectOf(handle);
  return o ? o->GetDurationMs() : 0;
}

uint32_t GDSound::GetPositionMs(GSoundHandle handle) {
  GMediaObject* o = ObjectOf(handle);
  return o ? o->GetPositionMs() : 0;
}

uint32_t GDSound::GetDataSize(GSoundHandle handle) {
  GMediaObject* o = ObjectOf(handle);
  return o ? o->GetDataSize() : 0;
}

int32_t GDSound::GetFadeState(GSoundHandle handle) {
  GMediaObject* o = ObjectOf(handle);
  return o ? o->GetFadeState() : 0;
}

float GDSound::GetSampleLevel(GSoundHandle handle, uint32_t offset) {
  GMediaObject* o = ObjectOf(handle);
  return o ? o->GetSampleLevel(offset) : 0.0f;
}

// A missing object answers silence, because 0 would mean full volume.
int32_t GDSound::GetVolume(GSoundHandle handle) {
  int32_t copy;
  GMediaObject* o = ObjectOf(handle, &copy);
  return o ? o->GetVolume(copy) : plat::kVolumeSilent;
}

// The range ends at 0, the loudest value: 50 becomes 0 and -12000 becomes -10000.
void GDSound::SetVolume(GSoundHandle handle, int32_t volume) {
  OnCopy(handle, &GMediaObject::SetVolume, std::clamp(volume, plat::kVolumeSilent, 0));
}

void GDSound::SetVolumeForward(GSoundHandle handle, int32_t volume) { SetVolume(handle, volume); }

// The delta is passed on unclamped; only the absolute setters limit their value in this class.
void GDSound::AddVolume(GSoundHandle handle, int32_t delta) { OnCopy(handle, &GMediaObject::AddVolume, delta); }

void GDSound::SetPan(GSoundHandle handle, int32_t pan) {
  OnCopy(handle, &GMediaObject::SetPan, std::clamp(pan, plat::kPanLeft, plat::kPanRight));
}

void GDSound::SetPanForward(GSoundHandle handle, int32_t pan) { SetPan(handle, pan); }

void GDSound::AddPan(GSoundHandle handle, int32_t delta) { OnCopy(handle, &GMediaObject::AddPan, delta); }

void GDSound::PanLeft(GSoundHandle handle) { SetPan(handle, plat::kPanLeft); }
void GDSound::PanRight(GSoundHandle handle) { SetPan(handle, plat::kPanRight); }

// Limits the rate to 100 to 100000, so 0 becomes 100.
void GDSound::SetFrequency(GSoundHandle handle, int32_t hz) {
  OnCopy(handle, &GMediaObject::SetFrequency, std::clamp(hz, 100, 100000));
}

void GDSound::SetFrequencyForward(GSoundHandle handle, int32_t hz) { SetFrequency(handle, hz); }

void GDSound::AddFrequency(GSoundHandle handle, int32_t delta) { OnCopy(handle, &GMediaObject::AddFrequency, delta); }

void GDSound::ClearEffects(GSoundHandle handle) { OnCopy(handle, &GMediaObject::ClearEffects); }

// The effect setters hand the params pointer through unchanged, null included.
void GDSound::SetEcho(GSoundHandle handle, const plat::EchoParams* params) {
  OnCopy(handle, &GMediaObject::SetEcho, params);
}

void GDSound::SetChorus(GSoundHandle handle, const plat::ChorusParams* params) {
  OnCopy(handle, &GMediaObject::SetChorus, params);
}

void GDSound::SetCompressor(GSoundHandle handle, const plat::CompressorParams* params) {
  OnCopy(handle, &GMediaObject::SetCompressor, params);
}

void GDSound::SetDistortion(GSoundHandle handle, const plat::DistortionParams* params) {
  OnCopy(handle, &GMediaObject::SetDistortion, params);
}

void GDSound::SetFlanger(GSoundHandle handle, const plat::FlangerParams* params) {
  OnCopy(handle, &GMediaObject::SetFlanger, params);
}

void GDSound::SetGargle(GSoundHandle handle, const plat::GargleParams* params) {
  OnCopy(handle, &GMediaObject::SetGargle, params);
}

void GDSound::SetParamEq(GSoundHandle handle, const plat::ParamEqParams* params) {
  OnCopy(handle, &GMediaObject::SetParamEq, params);
}

void GDSound::SetReverb(GSoundHandle handle, uint32_t preset, const plat::ReverbParams* params) {
  OnCopy(handle, &GMediaObject::SetReverb, preset, params);
}

void GDSound::Set3DPosition(GSoundHandle handle, const float position[3], const float velocity[3]) {
  OnCopy(handle, &GMediaObject::Set3DPosition, position, velocity);
}

void GDSound::Pause(GSoundHandle handle) {
  if (GMediaObject* o = ObjectOf(handle)) o->Pause();
}

void GDSound::Resume(GSoundHandle handle, int32_t unused) {
  if (GMediaObject* o = ObjectOf(handle)) o->Resume(unused);
}

void GDSound::SeekMs(GSoundHandle handle, int32_t ms) {
  if (GMediaObject* o = ObjectOf(handle)) o->SeekMs(ms);
}

// Goes to the objects directly, not through Stop, whose guard would refuse once sound is off. It
// covers the fixed slots as well.
void GDSound::StopAll() {
  if (!objects_) return;
  for (int32_t i = 0; i < slotCount_; ++i) {
    GMediaObject* o = objects_[i].get();
    if (!o) continue;
    for (int32_t c = 0; c < o->GetCopyCount(); ++c)
      if (o->IsPlaying(c) == 1) o->Stop(c);
  }
}

// Any value, 0 included, stops what is playing; switching sound back on restarts nothing.
void GDSound::SetDisabled(int32_t flag) {
  disabled_ = flag;
  StopAll();
}

// The listener.

void GDSound::CommitListener() {
  if (use3D_ == 1 && listener_) listener_->CommitDeferred();
}

// Without a listener, out keeps its old contents, so the caller should fill it beforehand.
void GDSound::GetListener(plat::SoundListenerParams* out) {
  if (listener_ && out) listener_->GetParams(out);
}

// Deferred, like the position and orientation below, so several changes can take effect together
// at one CommitListener.
void GDSound::SetListener(const plat::SoundListenerParams& params) {
  if (listener_) listener_->SetParams(params, plat::Sound3DApply::Deferred);
}

void GDSound::SetListenerPosition(float x, float y, float z) {
  if (listener_) listener_->SetPosition(x, y, z, plat::Sound3DApply::Deferred);
}

void GDSound::SetListenerOrientation(float x, float y, float z) {
  // The fixed 0, 1, 0 is the up vector: callers choose the front direction but cannot roll the
  // listener.
  if (listener_) listener_->SetOrientation(x, y, z, 0, 1, 0, plat::Sound3DApply::Deferred);
}
