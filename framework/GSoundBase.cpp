/*
 * Supplies the do-nothing half of the sound device interface, so that a subclass overrides just
 * the operations it supports. Apart from SetDisabled, which stores its flag, these bodies ignore
 * their arguments and touch no state, so any handle and a null parameter block are accepted here.
 */
#include "framework/GSoundBase.h"

GSoundBase::GSoundBase() : packPath_("") {}
GSoundBase::~GSoundBase() = default;

int32_t GSoundBase::Reserved1(int32_t, int32_t, int32_t, int32_t) { return 0; }
void GSoundBase::Shutdown() {}
// The 0 returned here equals MakeSoundHandle(0, 0), so the value alone does not tell a caller that
// no buffer exists.
GSoundHandle GSoundBase::CreateBuffer(int32_t) { return 0; }
// The flag is kept as given and nothing playing is stopped; IsDisabled returns the same number.
void GSoundBase::SetDisabled(int32_t flag) { disabled_ = flag; }
void GSoundBase::Release(GSoundHandle) {}
void GSoundBase::ReleaseAll() {}
void GSoundBase::SetFrequencyForward(GSoundHandle, int32_t) {}
void GSoundBase::SetFrequency(GSoundHandle, int32_t) {}
void GSoundBase::AddFrequency(GSoundHandle, int32_t) {}
void GSoundBase::SetPanForward(GSoundHandle, int32_t) {}
void GSoundBase::SetPan(GSoundHandle, int32_t) {}
void GSoundBase::AddPan(GSoundHandle, int32_t) {}
void GSoundBase::PanLeft(GSoundHandle) {}
void GSoundBase::PanRight(GSoundHandle) {}
void GSoundBase::SetVolumeForward(GSoundHandle, int32_t) {}
void GSoundBase::SetVolume(GSoundHandle, int32_t) {}
void GSoundBase::AddVolume(GSoundHandle, int32_t) {}
void GSoundBase::PlayLoopAt(GSoundHandle, int32_t) {}
void GSoundBase::FadeOutUnchecked(GSoundHandle, int32_t) {}
void GSoundBase::FadeIn(GSoundHandle, int32_t) {}
void GSoundBase::StopAll() {}
// Reports 1 without reading the name, where the other defaults with a result report 0.
int32_t GSoundBase::LoadIntoSlot3(const char*) { return 1; }
void GSoundBase::FadeInDefault(GSoundHandle) {}
void GSoundBase::FadeOut(GSoundHandle, int32_t) {}
void GSoundBase::ClearEffects(GSoundHandle) {}
void GSoundBase::SetEcho(GSoundHandle, const plat::EchoParams*) {}
void GSoundBase::SetChorus(GSoundHandle, const plat::ChorusParams*) {}
void GSoundBase::SetCompressor(GSoundHandle, const plat::CompressorParams*) {}
void GSoundBase::SetDistortion(GSoundHandle, const plat::DistortionParams*) {}
void GSoundBase::SetFlanger(GSoundHandle, const plat::FlangerParams*) {}
void GSoundBase::SetGargle(GSoundHandle, const plat::GargleParams*) {}
void GSoundBase::SetParamEq(GSoundHandle, const plat::ParamEqParams*) {}
void GSoundBase::SetReverb(GSoundHandle, uint32_t, const plat::ReverbParams*) {}
uint32_t GSoundBase::GetDataSize(GSoundHandle) { return 0; }
uint32_t GSoundBase::GetPositionMs(GSoundHandle) { return 0; }
