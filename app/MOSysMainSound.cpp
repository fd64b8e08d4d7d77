// Sound routing of the stage manager: fixed channels, file lookup in the
// program folder, the voice pack and the install disc, channel volumes from
// the system data, voice groups, and the music with its queue.
#include <cstring>
#include <string>

#include "app/MOAmbientChannel.h"
#include "graphics/MOSaveSlot.h"
#include "app/MOSysMain.h"
#include "graphics/GDShow.h"
#include "graphics/MOSystemData.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/InstallDisc.h"
#include "platform/MessageBox.h"

namespace {

// The one install disc stands in for a drive letter.
constexpr char kDiscDrive = 'D';
constexpr int32_t kDriveCdRom = 5;
constexpr int32_t kStageInGame = 6;
constexpr int32_t kPlayModeSkip = 13;
constexpr uint32_t kMusicWaitMs = 100;

// System-data bytes.
enum : int {
  // These are byte offsets from the start of MOSystemdata, read raw by Byte(). Moving a field in
  // that structure silently changes which setting they select.
  kByteMasterVolume = 16,
  kByteMusicVolume = 17,
  kByteVoicesVolume = 18,
  kByteEffectVolume = 19,
  kByteAmbientVolume1 = 20,
  kByteVoiceGroupVolume = 25,
  kByteMasterMute = 116,
  kByteMusicMute = 117,
  kByteVoiceMute = 118,
  kByteEffectMute = 119,
  kByteVoiceGroupOff = 125,
};

// "環境音のパラメータが間違っています。"
constexpr char kBadAmbientText[] =
    "\x8A\xC2\x8B\xAB\x89\xB9\x82\xCC\x83\x70\x83\x89\x83\x81\x81\x5B\x83\x5E\x82\xAA\x8A\xD4\x88\xE1\x82\xC1"
    "\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81\x42";
constexpr char kSystemCaption[] = "SYSTEM";

// A handle carries its slot in the upper 16 bits: 0x00050000 is slot 5. GetAmbientChannel builds
// handles the same way.
int SlotOf(GSoundHandle h) { return static_cast<int>(h >> 16); }

uint8_t Byte(const MOSystemData* data, int index) {
  // Missing system data reads as 0. The master volume is then 0 too, so ChannelLevel ends at its
  // silent value.
  return data ? reinterpret_cast<const uint8_t*>(data)[index] : 0;
}

// The device level of a channel at `volume` percent: muted by mute byte
// `muteByte` (-1 none) and the master mute, scaled by the master volume and,
// for the voice, by the all-voices volume.
int32_t ChannelLevel(const MOSystemData* data, int muteByte, bool voice, int32_t volume) {
  double v = 0;
  if (Byte(data, kByteMasterMute) != 1) {
    const double base = (muteByte >= 0 && Byte(data, muteByte) == 1) ? 0.0 : volume;
    // Volumes are percentages multiplied together and cut to whole numbers: 80 at a master volume
    // of 50 gives 40. For the voice, an all-voices volume of 50 then makes it 20.
    v = static_cast<int32_t>(base * Byte(data, kByteMasterVolume) / 100.0);
  }
  if (voice) v = Byte(data, kByteVoiceMute) == 1 ? 0 : static_cast<int32_t>(v * Byte(data, kByteVoicesVolume) / 100.0);
  // Maps 0 to 100 percent onto -5000 to 0: 40 gives -3000 and 100 gives 0. Zero percent would give
  // -5000 and is lowered to -9999, while 1 percent stays at -4950.
  const int32_t level = (static_cast<int32_t>(v) - 100) * 50;
  return level <= -5000 ? -9999 : level;
}

// Mute byte of a fixed slot by the game's channel rules.
int ChannelMuteByte(int slot) {
  if (slot == 1) return kByteVoiceMute;
  if (slot == 3 || slot == 4) return kByteEffectMute;
  // Slots 5 to 8 share one mute byte here, whereas TestMuteByte gives each its own: slot 6 reads
  // byte 120 here and 121 there. The result -1 lets the caller check whether the channel is the
  // music.
  if (slot >= 5 && slot <= 8) return 120;
  if (slot == 9) return 121;
  if (slot >= 10 && slot <= 12) return 122;
  if (slot >= 13 && slot <= 21) return 123;
  if (slot >= 22 && slot <= 25) return 121;
  return -1;
}

// Mute byte of a fixed slot of the volume screen's tests.
int TestMuteByte(int slot) {
  if (slot == 1) return kByteVoiceMute;
  if (slot == 3 || slot == 4) return kByteEffectMute;
  if (slot >= 5 && slot <= 8) return 120 + (slot - 5);
  // Slots 9 to 18 map one to one onto bytes 125 to 134, so slot 10 reads 126. Bytes from 125 on
  // are also the voice group switches read by IsVoiceEnabled.
  if (slot >= 9 && slot <= 18) return 125 + (slot - 9);
  return -1;
}

// Voice group of a name: only 8-character names have one.
int VoiceGroup(const char* name) {
  // The group comes from the last of exactly eight characters and is case-sensitive: "voice01b" is
  // group 1, while "voice01B" and "voice01d" fall into group 4. A result of -1 means the name has
  // no switch or volume of its own.
  if (!name || std::strlen(name) != 8) return -1;
  switch (name[7]) {
    case 'a': return 0;
    case 'b': return 1;
    case 'c': return 2;
    default: return 4;
  }
}

std::string MusicName(int32_t number) {
  std::string s;
  // Two digits, zero-padded: 7 gives "07" and 42 gives "42". The number must lie between 0 and 99,
  // or the first character is no longer a digit.
  s.push_back(static_cast<char>('0' + number / 10));
  s.push_back(static_cast<char>('0' + number % 10));
  return s;
}

// Constructing a std::string from a null pointer is undefined, so null becomes an empty string
// here.
std::string Str(const char* s) { return s ? std::string(s) : std::string(); }

bool OpensForReading(const std::string& path) {
  plat::File f;
  return !path.empty() && f.Open(path.c_str(), plat::FileAccess::Read, plat::FileOpen::OpenExisting);
}

}  // namespace

GString MOSysMain::GetDiscRoot() {
  return GString(plat::FindInstallDisc(discLabel_.GetBuffer()).c_str());
}

char MOSysMain::FindDiscDrive() { return GetDiscRoot().GetLength() > 0 ? kDiscDrive : 0; }

bool MOSysMain::IsDriveType(char letter, int32_t type) {
  // Letter 0 is refused because FindDiscDrive returns 0 when there is no disc, and the two would
  // otherwise match. The disc is looked up only after the type and letter checks pass.
  return type == kDriveCdRom && letter != 0 && letter == FindDiscDrive();
}

// Looks for the voice pack in the program folder, then on the disc, and starts the sound system
// with the path. The voice folder stays the program's own even when the pack is on the disc.
// packPresent_ records whether the pack could be opened.
void MOSysMain::InitVoicePack() {
  const std::string base = Str(GetBasePath());
  const char* packName = voicePackName_.GetBuffer();
  voiceDir_.Assign((base + "voice\\").c_str());
  std::string pack = base + "voice\\" + packName;
  packPresent_ = OpensForReading(pack) ? 1 : 0;
  if (!packPresent_) {
    // No disc gives an empty path: never a path at the file-system root.
    const GString root = GetDiscRoot();
    pack = root.GetLength() > 0 ? Str(root.GetBuffer()) + "setup\\voice\\" + packName : std::string();
    packPresent_ = OpensForReading(pack) ? 1 : 0;
  }
  // The path is null when the program folder has no readable pack and no disc was found.
  sound_.Init(window_, pack.empty() ? nullptr : pack.c_str(), 0, 100, 2, 2, 44100, 16);
}

// The program folder wins over the disc. outPath is written only on success and may be null when
// just the existence matters.
bool MOSysMain::FindBgmFile(GString* outPath, const char* fileName) {
  if (!fileName) return false;
  std::string path = Str(GetBasePath()) + "bgm\\" + fileName;
  if (!plat::FileExists(path.c_str())) {
    const GString root = GetDiscRoot();
    if (root.GetLength() == 0) return false;
    path = Str(root.GetBuffer()) + "setup\\bgm\\" + fileName;
    if (!plat::FileExists(path.c_str())) return false;
  }
  if (outPath) outPath->Assign(path.c_str());
  return true;
}

bool MOSysMain::IsVoiceEnabled(const char* name) {
  const int group = VoiceGroup(name);
  if (group < 0) return true;
  // In this play mode grouped voices are all silent, whatever their switches say. Names without a
  // group have already been let through above.
  if (MOStage* inGame = GetStage(kStageInGame); inGame && inGame->GetMode() == kPlayModeSkip) return false;
  return Byte(GetSystemData(), kByteVoiceGroupOff + group) != 1;
}

int32_t MOSysMain::GetVoiceVolume(const char* name) {
  const int group = VoiceGroup(name);
  // Ungrouped names play at 100 percent. Group 2, for example, reads byte 27.
  return group < 0 ? 100 : Byte(GetSystemData(), kByteVoiceGroupVolume + group);
}

namespace {

// Loads the first candidate that loads into the fixed channel.
bool LoadFirst(GDSound& sound, GSoundHandle channel, const std::string* candidates, int n) {
  // Order is priority: the first candidate that loads ends the search and the later ones are not
  // tried.
  for (int i = 0; i < n; ++i)
    if (sound.LoadIntoHandleSlot(channel, candidates[i].c_str()) != 0) return true;
  return false;
}

}  // namespace

void MOSysMain::PlayVoice(const char* name, int32_t loop) {
  // A disabled voice returns before loading, so a voice already in the channel is left alone.
  if (!name || !IsVoiceEnabled(name)) return;
  const std::string voiceDir = Str(GetVoiceDir());
  const std::string candidates[] = {Str(GetBasePath()) + "voice\\" + name + ".eog",
                                    std::string(name) + ".eog", voiceDir + name + ".wav"};
  if (!LoadFirst(sound_, kChannelVoice, candidates, 3)) return;
  if (loop)
    sound_.PlayLoop(kChannelVoice, 0);
  else
    sound_.Play(kChannelVoice);
  // The volume has to be set on every play, because StopChannel leaves the channel turned down to
  // -10000.
  SetChannelVolume(kChannelVoice, GetVoiceVolume(name));
}

// The lookup of effects, loops, test sounds and the voice existence test.
static bool LoadEffect(MOSysMain& m, GSoundHandle channel, const char* name) {
  if (!name) return false;
  const std::string voiceDir = Str(m.GetVoiceDir());
  // With the voice pack present the bare name is tried first and the .wav last. Without it the
  // .wav in the voice folder comes before the .eog.
  const std::string candidates[] = {m.IsVoicePackPresent() ? std::string(name) + ".eog" : voiceDir + name + ".wav",
                                    voiceDir + name + ".eog", voiceDir + name + ".wav"};
  return LoadFirst(m.GetSound(), channel, candidates, 3);
}

// This test really loads the file into the voice channel, so it must not be called while a voice
// there is still needed.
bool MOSysMain::VoiceExists(const char* name) { return LoadEffect(*this, kChannelVoice, name); }

void MOSysMain::StopChannel(GSoundHandle channel) {
  // The channel is silenced before it is stopped, and it keeps that volume until the next
  // SetChannelVolume or SetTestChannelVolume.
  sound_.SetVolume(channel, -10000);
  sound_.Stop(channel);
}

void MOSysMain::StopVoice() { StopChannel(kChannelVoice); }

void MOSysMain::PlaySe(const char* name) {
  if (!LoadEffect(*this, kChannelSe, name)) return;
  sound_.Play(kChannelSe);
  SetChannelVolume(kChannelSe, Byte(GetSystemData(), kByteEffectVolume));
}

void MOSysMain::StopSe() { StopChannel(kChannelSe); }

// An invalid type shows a message box and gives 0, which PlayAmbient and StopAmbient take as
// nothing to do.
GSoundHandle MOSysMain::GetAmbientChannel(int32_t type) {
  if (!MOAmbientTypeValid(type)) {
    plat::ShowMessageBox(kBadAmbientText, kSystemCaption, plat::kBoxOk);
    return 0;
  }
  return static_cast<GSoundHandle>(MOAmbientSlotOfType(type)) << 16;
}

void MOSysMain::PlayAmbient(const char* name, int32_t type) {
  const GSoundHandle channel = GetAmbientChannel(type);
  if (channel == 0 || !LoadEffect(*this, channel, name)) return;
  sound_.PlayLoop(channel, 0);
  SetAmbientVolume(type, channel);
}

void MOSysMain::StopAmbient(int32_t type) {
  const GSoundHandle channel = GetAmbientChannel(type);
  if (channel != 0) StopChannel(channel);
}

void MOSysMain::SetAmbientVolume(int32_t type, GSoundHandle channel) {
  // Types 1 to 4 use byte 20, as does any type not listed below.
  int byte = kByteAmbientVolume1;
  if (type == 5)
    byte = 21;
  else if (type >= 6 && type <= 8)
    byte = 22;
  else if (type >= 9 && type <= 11)
    byte = 23;
  SetChannelVolume(channel, Byte(GetSystemData(), byte));
}

void MOSysMain::SetChannelVolume(GSoundHandle channel, int32_t volume) {
  const int slot = SlotOf(channel);
  int mute = ChannelMuteByte(slot);
  // The music has no entry in the slot table and is recognised by its handle. The check for 0
  // keeps an unopened music channel from matching handle 0.
  if (mute < 0 && bgmHandle_ != 0 && channel == bgmHandle_) mute = kByteMusicMute;
  sound_.SetVolume(channel, ChannelLevel(GetSystemData(), mute, slot == 1, volume));
}

// Works like SetChannelVolume but with the mute table of the volume screen, so the two can mute
// the same slot by different bytes.
void MOSysMain::SetTestChannelVolume(GSoundHandle channel, int32_t volume) {
  const int slot = SlotOf(channel);
  int mute = TestMuteByte(slot);
  if (mute < 0 && bgmHandle_ != 0 && channel == bgmHandle_) mute = kByteMusicMute;
  sound_.SetVolume(channel, ChannelLevel(GetSystemData(), mute, slot == 1, volume));
}

// The sound loops until its channel is stopped, at the percentage the caller passes rather than a
// stored one.
void MOSysMain::PlayTestSound(const char* name, GSoundHandle channel, int32_t volume) {
  if (!LoadEffect(*this, channel, name)) return;
  sound_.PlayLoop(channel, 0);
  SetTestChannelVolume(channel, volume);
}

void MOSysMain::PlayTestSe(const char* name) {
  if (!LoadEffect(*this, kChannelSe, name)) return;
  sound_.PlayLoop(kChannelSe, 0);
  SetTestChannelVolume(kChannelSe, Byte(GetSystemData(), kByteEffectVolume));
}

// ---- music ----

namespace {

bool FindTrack(MOSysMain& m, int32_t number, GString* path) {
  const std::string name = MusicName(number);
  // Both folders are searched for the .eog before any .wav, so an .eog on the disc beats a .wav in
  // the program folder.
  return m.FindBgmFile(path, (name + ".eog").c_str()) || m.FindBgmFile(path, (name + ".wav").c_str());
}

}  // namespace

int32_t MOSysMain::IsChannelPlaying(GSoundHandle handle) { return sound_.IsPlaying(handle); }

// Opens a track as the music: the previous stream is released whatever its
// duration reads, so no slot or file is left behind across track changes.
static void OpenTrack(MOSysMain& m, GSoundHandle* music, const char* path) {
  GDSound& sound = m.GetSound();
  if (*music != 0) sound.Release(*music);
  // A negative slot means the stream did not load. The handle then becomes 0, the value for no
  // music.
  const int32_t slot = sound.LoadStream(path);
  *music = slot >= 0 ? sound.CreateBuffer(slot) : 0;
  // The callers pass the address of bgmHandle_, which already holds the new handle here.
  // SetChannelVolume therefore recognises it as music and applies the music mute.
  m.SetChannelVolume(*music, Byte(m.GetSystemData(), kByteMusicVolume));
}

void MOSysMain::PlayBgm(int32_t number, int32_t loop, int32_t remember) {
  MOSaveSlot* record = GetGameRecord();
  if (!record) return;
  // A track that has ended is forgotten first, so asking for the same number starts it again.
  if (IsChannelPlaying(bgmHandle_) != 1) record->musicTrack = 0;
  // The same track is left running only if it is not fading; one on its way out has to be started
  // anew.
  if (!(record->musicTrack == static_cast<uint8_t>(number) && sound_.GetFadeState(bgmHandle_) == 0)) {
    GString path;
    if (!FindTrack(*this, number, &path)) return;
    plat::SleepMs(kMusicWaitMs);
    if (IsChannelPlaying(bgmHandle_) == 1) {
      StopBgm(true);
      // The queue is filled after StopBgm because StopBgm empties it. UpdateBgm later opens the
      // track once the channel is quiet.
      queuedBgm_ = number;
      queuedBgmLoop_ = loop;
      return;
    }
    OpenTrack(*this, &bgmHandle_, path.GetBuffer());
    if (remember == 1) record->musicTrack = static_cast<uint8_t>(number);
    if (loop == 1) {
      if (IsChannelPlaying(bgmHandle_) != 1) sound_.PlayLoop(bgmHandle_, 0);
    } else {
      // This clears the number recorded just above, so a track that does not loop is not
      // remembered even when remember is 1.
      StopBgm(true);
      if (IsChannelPlaying(bgmHandle_) != 1) sound_.Play(bgmHandle_);
    }
  }
  if (number == 0) StopBgm(true);
}

// Starts the queued track once the current one has ended, or at once with force. Values below 1
// mean an empty queue.
void MOSysMain::UpdateBgm(bool force) {
  if (!force && IsChannelPlaying(bgmHandle_) == 1) return;
  if (queuedBgm_ < 1) return;
  GString path;
  if (!FindTrack(*this, queuedBgm_, &path)) {
    // A track that cannot be found is dropped, so later calls do not search for it again.
    queuedBgm_ = -1;
    return;
  }
  OpenTrack(*this, &bgmHandle_, path.GetBuffer());
  // A queued track is recorded in any case; the remember argument of PlayBgm is not kept with the
  // queue.
  if (MOSaveSlot* record = GetGameRecord()) record->musicTrack = static_cast<uint8_t>(queuedBgm_);
  if (queuedBgmLoop_ == 1)
    sound_.PlayLoop(bgmHandle_, 0);
  else
    sound_.Play(bgmHandle_);
  queuedBgm_ = -1;
}

// The queue is dropped either way. Without forget the record keeps its number, from which
// RestoreSoundFromSave can start the music again.
void MOSysMain::StopBgm(bool forget) {
  sound_.Stop(bgmHandle_);
  if (forget)
    if (MOSaveSlot* record = GetGameRecord()) record->musicTrack = 0;
  queuedBgm_ = -1;
}

void MOSysMain::FadeOutBgm(int32_t seconds, bool forget) {
  if (bgmHandle_ != 0 && IsChannelPlaying(bgmHandle_) == 1) sound_.FadeOut(bgmHandle_, seconds);
  // Forgetting takes effect at once, while the fade may still be heard. Without it a queued track
  // survives and UpdateBgm can start it when the channel stops.
  if (forget) {
    if (MOSaveSlot* record = GetGameRecord()) record->musicTrack = 0;
    queuedBgm_ = -1;
  }
}

void MOSysMain::PlaySampleBgm(const char* name, bool forget) {
  if (!name) return;
  plat::SleepMs(kMusicWaitMs);
  // The fade begins before the file is looked up, so the current music fades even if the sample
  // does not exist.
  FadeOutBgm(1, forget);
  GString path;
  if (!FindBgmFile(&path, (std::string(name) + ".wav").c_str()) &&
      !FindBgmFile(&path, (std::string(name) + ".eog").c_str()))
    return;
  // A channel still fading gets the sample queued behind it. The level is computed directly
  // because SetChannelVolume would alter the sound that is fading.
  if (IsChannelPlaying(bgmHandle_) == 1) {
    // The sample follows the fade at the music channel's own level.
    sound_.QueueNext(bgmHandle_, path.GetBuffer(),
                     ChannelLevel(GetSystemData(), kByteMusicMute, false, Byte(GetSystemData(), kByteMusicVolume)),
                     1);
    return;
  }
  OpenTrack(*this, &bgmHandle_, path.GetBuffer());
  if (IsChannelPlaying(bgmHandle_) != 1) sound_.Play(bgmHandle_);
}

// The movie's sound follows the music channel.
void MOSysMain::SetMovieVolume(int32_t volume) {
  g_dshow.SetVolume(ChannelLevel(GetSystemData(), kByteMusicMute, false, volume));
}

void MOSysMain::StopBgmAndAmbient() {
  // The track number and ambient names stay in the record, so RestoreSoundFromSave can bring them
  // back.
  StopBgm(false);
  for (int32_t type = 1; type <= kAmbientTypeCount; ++type) StopAmbient(type);
}

void MOSysMain::RestoreSoundFromSave() {
  MOSaveSlot* record = GetGameRecord();
  if (!record) return;
  const int32_t number = record->musicTrack;
  // PlayBgm takes a recorded number equal to the requested one as already playing. After a load, 7
  // against 7 could leave the wrong track running, while 7 against 0 opens track 7. The number
  // returns to the record when the track starts.
  record->musicTrack = 0;
  PlayBgm(number, 1, 1);
  for (int32_t type = 1; type <= kAmbientTypeCount; ++type) {
    char* name = record->ambient[MOAmbientRecordIndex(type)];
    // Forces an end on the stored name before it is read as a string.
    name[sizeof record->ambient[0] - 1] = '\0';
    if (name[0] != '\0')
      PlayAmbient(name, type);
    else
      StopAmbient(type);
  }
}

void MOSysMain::OnSoundTimer() { sound_.Tick(bgmHandle_); }

void MOSysMain::SilenceBgm() { sound_.QueueNext(bgmHandle_, "", -9999, 1); }
