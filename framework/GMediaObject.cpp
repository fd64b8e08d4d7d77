/*
 * Plays sounds from a table of platform buffers and opens WAV and Ogg Vorbis sources for
 * streaming. Load or CreateBlank prepares the sound and an empty table; CreateBuffer then fills
 * one slot and returns its index, which the play, volume, pan, effect and 3D calls take. For
 * streams, OpenSource sets the byte window from sourceBase_ to sourceEnd_, in a pack or in a loose
 * file, and ReadSource stops at its end. OpenWavStream and OpenOggStream read the headers through
 * that window and leave the file where the next read goes on.
 */
#include "framework/GMediaObject.h"

#include <algorithm>
#include <cstring>

#include "framework/GEogHeader.h"
#include "framework/GFileRW.h"
#include "platform/MessageBox.h"

namespace {

// "サウンドバッファのロックに失敗"
const char kLockFailedText[] =
    "\x83\x54\x83\x45\x83\x93\x83\x68\x83\x6f\x83\x62\x83\x74\x83\x40\x82\xcc\x83\x8d\x83\x62\x83\x4e\x82\xc9\x8e"
    "\xb8\x94\x73";

// Null for other results, for which CreateBuffer then shows no second box.
const char* LockErrorName(plat::SoundResult r) {
  switch (r) {
    case plat::SoundResult::BufferLost: return "DSERR_BUFFERLOST";
    case plat::SoundResult::InvalidCall: return "DSERR_INVALIDCALL";
    case plat::SoundResult::InvalidParam: return "DSERR_INVALIDPARAM";
    case plat::SoundResult::PriorityNeeded: return "DSERR_PRIOLEVELNEEDED";
    default: return nullptr;
  }
}

}  // namespace

GMediaObject::GMediaObject() = default;

GMediaObject::~GMediaObject() { GMediaObject::Release(); }

// Null without tables, for an index out of range and for a slot CreateBuffer has not filled yet.
// The table owns the buffer, so the pointer is good only until FreeTables.
plat::SoundBuffer* GMediaObject::Buffer(int32_t copy) const {
  if (!hasTable_ || copy < 0 || static_cast<size_t>(copy) >= buffers_.size()) return nullptr;
  return buffers_[static_cast<size_t>(copy)].get();
}

void GMediaObject::SetContext(GFilePack* pack, const GString* packPath, int32_t use3D, plat::WindowHandle window) {
  SetPack(pack, packPath);
  use3D_ = use3D;
  window_ = window;
  params3D_ = plat::Sound3DParams{};
}

// Makes empty slots only; CreateBuffer fills them later. The 3D table depends on use3D_, so
// SetContext has to come before Load or CreateBlank.
void GMediaObject::MakeTables(int32_t copies) {
  FreeTables();
  buffers_.resize(static_cast<size_t>(copies));
  if (use3D_ == 1) buffers3D_.assign(static_cast<size_t>(copies), nullptr);
  hasTable_ = true;
}

void GMediaObject::FreeTables() {
  for (auto& b : buffers_)
    if (b) b->Stop();
  // The 3D pointers were obtained from the buffers and are not owned here, so they are dropped
  // before the buffers are destroyed.
  buffers3D_.clear();
  buffers_.clear();
  hasTable_ = false;
}

void GMediaObject::Release() {
  FreeTables();
  nextCopy_ = 0;
  GMediaObjectBase::Release();
}

void GMediaObject::Load(const char* name, int32_t copies) {
  copyCount_ = std::clamp(copies, 1, kMaxCopies);
  // The Ogg loader is tried only when the WAV loader refuses the name.
  if (!LoadWav(name) && !LoadOgg(name)) return;
  MakeTables(copyCount_);
  nextCopy_ = 0;
  durationMs_ = MsOf(pcmBytes_);
}

void GMediaObject::OpenStream(const char*) {}

void GMediaObject::CreateBlank(int32_t channels, int32_t rate, int32_t bits) {
  formatTag_ = 1;
  format_.channels = static_cast<uint16_t>(channels);
  format_.rate = static_cast<uint32_t>(rate);
  format_.bits = static_cast<uint16_t>(bits);
  // Bytes for one sample of all channels: 2 channels at 16 bits give 4, and at 22050 Hz that makes
  // 88200 bytes per second.
  format_.blockAlign = static_cast<uint16_t>(channels * bits / 8);
  format_.bytesPerSecond = static_cast<uint32_t>(format_.blockAlign) * format_.rate;
  kind_ = kKindWav;
  pcm_.assign(kBlankBytes, SilenceByte());
  pcmBytes_ = kBlankBytes;
  BuildWavImage();
  copyCount_ = 1;
  MakeTables(1);
  nextCopy_ = 0;
  durationMs_ = MsOf(pcmBytes_);
}

// Prepares the slot at nextCopy_ and returns its index, or -1 on failure. A slot that already has
// a buffer keeps it; the buffer is rewound, set to full volume and filled again, even if it is
// still playing.
int32_t GMediaObject::CreateBuffer(plat::SoundDevice* device) {
  if (!hasTable_ || !device) return -1;
  const int32_t c = nextCopy_;
  if (c < 0 || static_cast<size_t>(c) >= buffers_.size()) return -1;
  auto& slot = buffers_[static_cast<size_t>(c)];
  if (!slot) {
    plat::SoundBufferDesc desc;
    desc.bytes = pcmBytes_;
    desc.format = format_;
    // DirectSound does not allow pan and 3D control on the same buffer, so use3D_ chooses one.
    // Effects are requested only from kEffectsMinMs up, as DirectSound refuses them on very short
    // buffers.
    if (use3D_ != 1)
      desc.flags = plat::kSoundGlobalFocus | plat::kSoundCtrlVolume | plat::kSoundCtrlPan;
    else
      desc.flags = plat::kSoundGlobalFocus | plat::kSoundCtrlVolume | plat::kSoundCtrl3D |
                   (durationMs_ >= kEffectsMinMs ? uint32_t{plat::kSoundCtrlEffects} : 0u);
    std::unique_ptr<plat::SoundBuffer> b;
    if (device->CreateBuffer(desc, &b) != plat::SoundResult::Ok) return -1;
    // A stereo sound gets no 3D interface; its entry stays null and Set3DPosition passes over it.
    if (use3D_ == 1 && format_.channels != 2) {
      plat::Sound3DBuffer* b3 = nullptr;
      if (b->Get3D(&b3) != plat::SoundResult::Ok || !b3) return -1;
      buffers3D_[static_cast<size_t>(c)] = b3;
    }
    // The slot takes the buffer only after every step has worked, so a failed attempt leaves it
    // empty for the next call.
    slot = std::move(b);
  }
  plat::SoundBuffer* b = slot.get();
  b->SetCurrentPosition(0);
  b->SetVolume(plat::kVolumeFull);

  void* p1 = nullptr;
  uint32_t n1 = 0;
  // With the entire-buffer flag the byte count of 0 is ignored. The lock starts at 0 and cannot
  // wrap, so no second part is asked for.
  plat::SoundResult r = b->Lock(0, 0, &p1, &n1, nullptr, nullptr, plat::kSoundLockEntireBuffer);
  if (r != plat::SoundResult::Ok) {
    plat::ShowMessageBox(kLockFailedText, "", plat::kBoxOk);
    if (const char* name = LockErrorName(r)) plat::ShowMessageBox(name, "", plat::kBoxOk);
    return -1;
  }
  if (!pcm_.empty()) {
    // The smaller size wins, so neither the locked memory nor pcm_ is overrun if the two differ.
    std::memcpy(p1, pcm_.data(), std::min<size_t>(n1, pcm_.size()));
    b->Unlock(p1, n1, nullptr, 0);
    // Only a filled slot moves the ring on: with 3 copies the calls return 0, 1, 2 and then 0
    // again. After a failure the next call tries the same slot.
    nextCopy_ = static_cast<int16_t>((c + 1) % static_cast<int32_t>(buffers_.size()));
  } else {
    // Nothing to copy: the buffer keeps its silence and is not left locked.
    b->Unlock(p1, 0, nullptr, 0);
  }
  // Takes over the buffer's own 3D settings as the block that the next Set3DPosition changes.
  if (use3D_ == 1 && static_cast<size_t>(c) < buffers3D_.size() && buffers3D_[static_cast<size_t>(c)])
    buffers3D_[static_cast<size_t>(c)]->GetParams(&params3D_);
  return c;
}

void GMediaObject::SetFrequencyForward(int32_t copy, int32_t hz) { SetFrequency(copy, hz); }

void GMediaObject::SetFrequency(int32_t copy, int32_t hz) {
  if (plat::SoundBuffer* b = Buffer(copy)) b->SetFrequency(static_cast<uint32_t>(std::clamp(hz, 100, 100000)));
}

void GMediaObject::AddFrequency(int32_t copy, int32_t delta) {
  plat::SoundBuffer* b = Buffer(copy);
  if (!b) return;
  uint32_t hz = 0;
  if (b->GetFrequency(&hz) != plat::SoundResult::Ok) hz = 0;
  // The sum is taken in 64 bits so that a large delta cannot overflow. SetFrequency applies the
  // lower limit: 200 with a delta of -500 gives -300, which becomes 100.
  SetFrequency(copy, static_cast<int32_t>(std::min<int64_t>(int64_t{hz} + delta, 100000)));
}

void GMediaObject::SetPanForward(int32_t copy, int32_t pan) { SetPan(copy, pan); }

void GMediaObject::SetPan(int32_t copy, int32_t pan) {
  if (plat::SoundBuffer* b = Buffer(copy)) b->SetPan(std::clamp(pan, plat::kPanLeft, plat::kPanRight));
}

void GMediaObject::AddPan(int32_t copy, int32_t delta) {
  plat::SoundBuffer* b = Buffer(copy);
  if (!b) return;
  int32_t pan = 0;
  b->GetPan(&pan);
  // Added in 64 bits, so a huge delta ends at full left or right instead of wrapping.
  SetPan(copy, static_cast<int32_t>(std::clamp<int64_t>(int64_t{pan} + delta, plat::kPanLeft, plat::kPanRight)));
}

void GMediaObject::PanLeft(int32_t copy) { SetPan(copy, plat::kPanLeft); }
void GMediaObject::PanRight(int32_t copy) { SetPan(copy, plat::kPanRight); }

void GMediaObject::SetVolumeForward(int32_t copy, int32_t volume) { SetVolume(copy, volume); }

void GMediaObject::SetVolume(int32_t copy, int32_t volume) {
  if (plat::SoundBuffer* b = Buffer(copy)) b->SetVolume(std::clamp(volume, plat::kVolumeSilent, plat::kVolumeFull));
}

void GMediaObject::AddVolume(int32_t copy, int32_t delta) {
  plat::SoundBuffer* b = Buffer(copy);
  if (!b) return;
  // An unreadable volume comes back as silent, so the delta then counts up from silence.
  int32_t v = GetVolume(copy);
  SetVolume(copy, static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} + delta, plat::kVolumeSilent, 0)));
}

int32_t GMediaObject::GetVolume(int32_t copy) {
  plat::SoundBuffer* b = Buffer(copy);
  int32_t v = plat::kVolumeSilent;
  if (!b || b->GetVolume(&v) != plat::SoundResult::Ok) return plat::kVolumeSilent;
  return v;
}

void GMediaObject::Play(int32_t copy) {
  plat::SoundBuffer* b = Buffer(copy);
  if (!b) return;
  // Stores the place playback starts from; GetPositionMs returns this value until the next
  // UpdatePosition.
  UpdatePosition(copy);
  b->Play(0);
}

void GMediaObject::PlayLoop(int32_t copy, int32_t) {
  if (plat::SoundBuffer* b = Buffer(copy)) b->Play(plat::kSoundPlayLooping);
}

void GMediaObject::PlayLoopAt(int32_t copy, int32_t) { PlayLoop(copy, 0); }

// The second value is ignored: the copy stops at once and rewinds.
void GMediaObject::FadeOutAsStop(int32_t copy, int32_t) { Stop(copy); }

void GMediaObject::FadeIn(int32_t, int32_t) {}

void GMediaObject::Stop(int32_t copy) {
  plat::SoundBuffer* b = Buffer(copy);
  if (!b) return;
  b->Stop();
  // Stopping alone keeps the play position in DirectSound; the rewind makes the next Play start
  // from the beginning.
  b->SetCurrentPosition(0);
}

void GMediaObject::SeekMs(int32_t) {}
void GMediaObject::Pause() {}
void GMediaObject::Resume(int32_t) {}

// Replaces the copy's whole effect list with this one kind, so an echo followed by a chorus leaves
// only the chorus. Streams get null.
plat::SoundEffect* GMediaObject::SetEffect(int32_t copy, plat::SoundEffectKind kind) {
  if (isStream_) return nullptr;
  plat::SoundBuffer* b = Buffer(copy);
  if (!b || b->SetEffects(&kind, 1) != plat::SoundResult::Ok) return nullptr;
  plat::SoundEffect* e = nullptr;
  if (b->GetEffect(kind, 0, &e) != plat::SoundResult::Ok) return nullptr;
  return e;
}

template <class P>
void GMediaObject::ApplyEffect(int32_t copy, plat::SoundEffectKind kind, const P* params) {
  // The effect is switched on even when params is null; it then keeps the settings it was created
  // with.
  plat::SoundEffect* e = SetEffect(copy, kind);
  if (e && params) e->SetParams(*params);
}

void GMediaObject::SetEcho(int32_t copy, const plat::EchoParams* p) { ApplyEffect(copy, plat::SoundEffectKind::Echo, p); }
void GMediaObject::SetChorus(int32_t copy, const plat::ChorusParams* p) {
  ApplyEffect(copy, plat::SoundEffectKind::Chorus, p);
}
void GMediaObject::SetCompressor(int32_t copy, const plat::CompressorParams* p) {
  ApplyEffect(copy, plat::SoundEffectKind::Compressor, p);
}
void GMediaObject::SetDistortion(int32_t copy, const plat::DistortionParams* p) {
  ApplyEffect(copy, plat::SoundEffectKind::Distortion, p);
}
void GMediaObject::SetFlanger(int32_t copy, const plat::FlangerParams* p) {
  ApplyEffect(copy, plat::SoundEffectKind::Flanger, p);
}
void GMediaObject::SetGargle(int32_t copy, const plat::GargleParams* p) {
  ApplyEffect(copy, plat::SoundEffectKind::Gargle, p);
}
void GMediaObject::SetParamEq(int32_t copy, const plat::ParamEqParams* p) {
  ApplyEffect(copy, plat::SoundEffectKind::ParamEq, p);
}

void GMediaObject::SetReverb(int32_t copy, uint32_t preset, const plat::ReverbParams* params) {
  plat::SoundEffect* e = SetEffect(copy, plat::SoundEffectKind::Reverb);
  if (!e) return;
  // Given parameters win; the preset counts only without them.
  if (params) {
    e->SetParams(*params);
  } else {
    e->SetReverbPreset(preset);
    e->SetReverbQuality(3);
  }
}

void GMediaObject::ClearEffects(int32_t copy) {
  plat::SoundBuffer* b = Buffer(copy);
  if (!b) return;
  // DirectSound refuses to change the effects of a playing buffer, so the stop comes first.
  b->Stop();
  b->SetEffects(nullptr, 0);
}

void GMediaObject::Set3DPosition(int32_t copy, const float position[3], const float velocity[3]) {
  if (use3D_ != 1 || !position || !velocity) return;
  // Works on a copy, so that a refused value leaves params3D_ as it was.
  plat::Sound3DParams next = params3D_;
  next.position = {position[0], position[1], position[2]};
  next.velocity = {velocity[0], velocity[1], velocity[2]};
  // A place or speed that is not finite is refused; the block keeps the last.
  if (!next.IsValid()) return;
  // One block serves all copies, and it is updated even when this copy has no 3D buffer.
  params3D_ = next;
  if (copy < 0 || static_cast<size_t>(copy) >= buffers3D_.size()) return;
  // Deferred changes wait in DirectSound until the listener commits them, so several sounds can
  // move at the same moment.
  if (plat::Sound3DBuffer* b3 = buffers3D_[static_cast<size_t>(copy)])
    b3->SetParams(params3D_, plat::Sound3DApply::Deferred);
}

int32_t GMediaObject::IsPlaying(int32_t copy) {
  plat::SoundBuffer* b = Buffer(copy);
  uint32_t status = 0;
  if (!b || b->GetStatus(&status) != plat::SoundResult::Ok) return 0;
  return (status & plat::kSoundStatusPlaying) ? 1 : 0;
}

// When the position cannot be read, the last stored one is returned.
uint32_t GMediaObject::UpdatePosition(int32_t copy) {
  plat::SoundBuffer* b = Buffer(copy);
  uint32_t play = 0;
  if (!b || b->GetCurrentPosition(&play, nullptr) != plat::SoundResult::Ok) return positionMs_;
  // 44100 bytes at 88200 bytes per second give 500 ms. The product needs 64 bits, as play * 1000
  // passes 32 bits at about 4.3 MB.
  positionMs_ = format_.bytesPerSecond ? static_cast<uint32_t>(uint64_t{play} * 1000 / format_.bytesPerSecond) : 0;
  return positionMs_;
}

uint32_t GMediaObject::GetDurationMs() const { return durationMs_; }
uint32_t GMediaObject::GetPositionMs() const { return positionMs_; }
int32_t GMediaObject::GetCopyCount() const { return copyCount_; }

float GMediaObject::GetSampleLevel(uint32_t offset) const {
  // The empty test must come first, because size() - 1 would wrap to a huge value.
  if (pcm_.empty() || offset >= pcm_.size() - 1) return 0.0f;
  // The offset counts bytes, and the two bytes there are read as a little-endian 16-bit sample.
  // The sign is turned over in the result: 00 40 is 16384 and gives -0.5.
  const int16_t s = static_cast<int16_t>(pcm_[offset] | pcm_[offset + 1] << 8);
  if (s == 0) return 0.0f;
  return -static_cast<float>(s) / 32768.0f;
}

// Stream sources.

bool GMediaObject::OpenSource(const char* name) {
  if (!streamFile_ || !name) return false;
  // The cast is unchecked, so streamFile_ has to hold a GFileRW.
  auto* file = static_cast<GFileRW*>(streamFile_.get());
  GPackEntry e;
  // A name found in the pack is read straight from the pack file. If that open or seek fails, no
  // loose file is tried.
  if (pack_ && packPath_ && pack_->GetInfoByName(name, &e) == kFileOk) {
    entry_ = e;
    if (file->OpenShared(packPath_->GetBuffer()) != kFileOk) return false;
    // The 64-bit sum keeps a large offset plus size from wrapping past the check. An entry at 1000
    // with 500 bytes needs a file of at least 1500 and gives the window 1000 to 1500.
    if (uint64_t{e.offset} + e.size > file->GetSize() || file->Seek(static_cast<int32_t>(e.offset)) != kFileOk) {
      file->Close();
      return false;
    }
    sourceBase_ = e.offset;
    sourceEnd_ = e.offset + e.size;
    return true;
  }
  if (file->OpenShared(name) != kFileOk) return false;
  sourceBase_ = 0;
  sourceEnd_ = file->GetSize();
  return true;
}

uint32_t GMediaObject::SourcePosition() const {
  return streamFile_ ? static_cast<uint32_t>(streamFile_->GetPosition()) : 0;
}

// Returns 0 both at the window's end and on a failed read. With the end at 1500 and the file at
// 1400, a request for 200 is cut to 100.
uint32_t GMediaObject::ReadSource(void* buffer, uint32_t n) {
  if (!streamFile_) return 0;
  const uint32_t pos = SourcePosition();
  if (pos >= sourceEnd_) return 0;
  n = std::min(n, sourceEnd_ - pos);
  if (n == 0 || streamFile_->Read(buffer, n) != kFileOk) return 0;
  // The count is how far the file position moved, not the n asked for.
  return SourcePosition() - pos;
}

int32_t GMediaObject::OpenWavStream(const char* name) {
  if (!OpenSource(name)) return 0;
  const uint32_t size = sourceEnd_ - sourceBase_;
  // Offsets given to the parser count from the start of the source, so a packed WAV and a loose
  // one parse alike.
  SourceReader read = [&](uint32_t offset, void* out, uint32_t n) -> uint32_t {
    if (streamFile_->Seek(static_cast<int32_t>(sourceBase_ + offset)) != kFileOk) return 0;
    return ReadSource(out, n);
  };
  WaveLayout w;
  if (!ParseWave(read, size, false, &w)) {
    streamFile_->Close();
    return 0;
  }
  formatTag_ = 1;
  format_ = w.format;
  pcmBytes_ = w.dataBytes;
  // An absolute file position: a source at 1000 with its data at 44 gives 1044.
  dataStart_ = sourceBase_ + w.dataOffset;
  streamFile_->Seek(static_cast<int32_t>(dataStart_));
  kind_ = kKindWav;
  return 1;
}

uint32_t GMediaObject::FeedOgg() {
  char* block = ogg_sync_buffer(&oy_, kOggBlockBytes);
  if (!block) return 0;
  const uint32_t got = ReadSource(block, kOggBlockBytes);
  if (got == 0) return 0;
  // DataHook gets the block before ogg_sync_wrote tells libogg how many of its bytes are valid. A
  // read of 0 bytes has already returned, so libogg sees no empty block.
  DataHook(block, got);
  ogg_sync_wrote(&oy_, static_cast<long>(got));
  return got;
}

// Returns 1 once the headers are in, StartHeaders' own result if that is not 1, and -1 when the
// data is bad or ends early. extra grows by a full block for each pass after the first block, even
// if the read was shorter.
int32_t GMediaObject::ReadOggHeaders(int32_t* extra) {
  ogg_sync_init(&oy_);
  FeedOgg();
  if (const int32_t first = StartHeaders(); first != 1) return first;
  int32_t headers = 0;
  // Vorbis has three header packets; the loop waits for the two that follow the first.
  while (headers < 2) {
    if (!TakeHeaders(&headers)) return -1;
    // The block after the one that completes the headers is read as well.
    if (extra) *extra += static_cast<int32_t>(kOggBlockBytes);
    if (FeedOgg() == 0) return -1;
  }
  return 1;
}

// In Ogg Vorbis the granule position of the last page is the stream's length in samples. Returns 0
// when no page matches. It moves the file position, so the caller has to seek afterwards.
uint64_t GMediaObject::FindLastGranule() {
  // The last page lies within the last 64 KiB and a page header.
  const uint32_t span = std::min<uint32_t>(sourceEnd_ - oggStart_, 65536 + 282);
  std::vector<uint8_t> tail(span);
  if (streamFile_->Seek(static_cast<int32_t>(sourceEnd_ - span)) != kFileOk) return 0;
  const uint32_t got = ReadSource(tail.data(), span);
  // The serial number is known only after the headers have been read.
  const long serial = os_.serialno;
  // Scans backwards so that the last page is met first. A page header has 27 fixed bytes, so with
  // 100 bytes read the first place tried is 73.
  for (uint32_t i = got >= 27 ? got - 27 + 1 : 0; i-- > 0;) {
    const uint8_t* p = tail.data() + i;
    if (std::memcmp(p, "OggS", 4) != 0 || p[4] != 0) continue;
    int64_t granule = 0;
    // The position is stored low byte first, so the loop starts at the highest byte. A value of -1
    // marks a page on which no packet ends; such pages are skipped.
    for (int k = 7; k >= 0; --k) granule = granule << 8 | p[6 + k];
    // Both serials are compared as 32-bit values, because libogg's long may be wider.
    const uint32_t pageSerial = uint32_t(p[14]) | uint32_t(p[15]) << 8 | uint32_t(p[16]) << 16 | uint32_t(p[17]) << 24;
    if (granule >= 0 && static_cast<int32_t>(pageSerial) == static_cast<int32_t>(serial))
      return static_cast<uint64_t>(granule);
  }
  return 0;
}

int32_t GMediaObject::OpenOggStream(const char* name) {
  if (!OpenSource(name)) return 0;
  uint8_t head[GEogHeader::kSize];
  const uint32_t got = ReadSource(head, GEogHeader::kSize);
  // A plain Ogg file does not state its PCM size, so pcmBytes_ becomes 0. A tagged one supplies it
  // in a header of kSize bytes, and the Ogg data starts right after that.
  if (got >= 4 && GEogHeader::IsPlainOgg(head)) {
    oggStart_ = sourceBase_;
    pcmBytes_ = 0;
  } else if (got == GEogHeader::kSize && GEogHeader::HasTag(head)) {
    oggStart_ = sourceBase_ + GEogHeader::kSize;
    pcmBytes_ = GEogHeader::ReadPcmBytes(head);
  } else {
    streamFile_->Close();
    return 0;
  }
  streamFile_->Seek(static_cast<int32_t>(oggStart_));
  // Drops the state of an earlier stream before the headers fill it again; the failure path below
  // clears it too.
  ClearDecoder();
  int32_t extra = 0;
  if (ReadOggHeaders(&extra) != 1 || vi_.channels < 1 || vi_.channels > 2 || vi_.rate < 1) {
    ClearDecoder();
    streamFile_->Close();
    return 0;
  }
  // Where reading goes on after the blocks libogg already holds: with two passes in ReadOggHeaders
  // this is three blocks past oggStart_.
  dataStart_ = oggStart_ + kOggBlockBytes + static_cast<uint32_t>(extra);
  oggSamples_ = FindLastGranule();
  // Needed because FindLastGranule moved the file. The minimum matters for short sources, where
  // whole counted blocks can reach past the end.
  streamFile_->Seek(static_cast<int32_t>(std::min(dataStart_, sourceEnd_)));
  formatTag_ = 1;
  format_ = plat::PcmFormat::Make(static_cast<unsigned>(vi_.channels), static_cast<unsigned>(vi_.rate), 16);
  kind_ = kKindOgg;
  // The decoder state is built from the headers in vi_, and the block from that state, so this
  // order is fixed.
  vorbis_synthesis_init(&vd_, &vi_);
  vorbis_block_init(&vd_, &vb_);
  return 1;
}
