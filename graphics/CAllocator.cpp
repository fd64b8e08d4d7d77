/*
 * Puts movie frames on a layer by copying them into a texture that is referenced twice, by the
 * cache and for the copy. The notify interface has to be set before InitSurfaces, which allocates
 * the surfaces, creates the texture and submits the layer. From then on PresentFrame fills that
 * texture. TerminateSurfaces ends the copying but leaves the layer standing until ReleaseLayer or
 * the destructor takes it down.
 */
#include "graphics/CAllocator.h"

#include "graphics/GScopedLock.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOLayer.h"
#include "graphics/MOLayerGroup.h"
#include "graphics/MOLayerId.h"
#include "graphics/MOTextureControl.h"

using plat::MovieResult;

namespace {

constexpr float kCanvasWidth = 1024.0f;
constexpr float kCanvasHeight = 768.0f;

// The layers a movie is shown on: its own, and the one the high layer mode
// moves it to.
constexpr int kMovieLayers[] = {kLayerMovie, kLayerMovieHigh};

}  // namespace

CAllocator::CAllocator(MovieResult* status, plat::WindowHandle window, plat::gfx::Device* device)
    : device_(window ? device : nullptr) {
  if (status) *status = window ? MovieResult::Ok : MovieResult::InvalidParam;
}

CAllocator::~CAllocator() {
  ReleaseLayer();
  GScopedLock hold(lock_);
  ReleaseSurfaces();
  notify_.reset();
}

MovieResult CAllocator::InitSurfaces(uintptr_t, plat::MovieAllocationInfo* info, uint32_t* bufferCount) {
  if (!bufferCount || !info) return MovieResult::InvalidParam;
  GScopedLock hold(lock_);
  if (!notify_) return MovieResult::Failed;

  MOLayer layer;
  layer.id = kLayerMovie;
  layer.group = kGroupAnimation;
  layer.width = static_cast<uint32_t>(kCanvasWidth);
  layer.height = static_cast<uint32_t>(kCanvasHeight);
  layer.alpha = 1.0f;
  layer.visible = 1;
  layer.color[0] = layer.color[1] = layer.color[2] = layer.color[3] = 255;
  layer.sourceWidth = info->width;
  layer.sourceHeight = info->height;

  // Memory surfaces cannot be shown by a layer, so frames are always copied
  // into a texture of the video's size.
  const uint32_t width = info->width, height = info->height;
  // A repeated connect drops the earlier surfaces, texture and layer first, so nothing of the old
  // size stays behind.
  ReleaseSurfaces();
  ReleaseLayer();
  // The call gets info as a writable pointer; width and height were read beforehand, so the
  // texture matches the layer's source size whatever is changed there.
  MovieResult r = notify_->AllocateSurfaces(info, bufferCount, &surfaces_);
  if (r != MovieResult::Ok) {
    surfaces_.clear();
    return r;
  }
  texture_ = g_textureControl.CreateBlankTexture(device_, width, height);
  plat::gfx::Texture* texture = g_textureControl.GetTexture(texture_);
  if (!texture) {
    surfaces_.clear();
    texture_ = MOTextureHandle{};
    return MovieResult::OutOfMemory;
  }
  // ReleaseLayer gives up the cache's handle without taking the lock; this extra reference keeps
  // the texture alive for a copy still running on the decoding thread.
  texture->AddRef();
  privateTexture_ = texture;
  layer.texture = texture_;
  g_layerControl.SetLayer(&layer);
  return MovieResult::Ok;
}

MovieResult CAllocator::TerminateSurfaces(uintptr_t) {
  GScopedLock hold(lock_);
  ReleaseSurfaces();
  return MovieResult::Ok;
}

MovieResult CAllocator::GetSurface(uintptr_t, uint32_t index, std::shared_ptr<plat::MovieSurface>* surface) {
  if (!surface) return MovieResult::InvalidParam;
  GScopedLock hold(lock_);
  // After a release the list is empty, so even index 0 fails.
  if (index >= surfaces_.size()) return MovieResult::Failed;
  *surface = surfaces_[index];
  return MovieResult::Ok;
}

MovieResult CAllocator::SetNotify(std::shared_ptr<plat::MovieSurfaceNotify> notify) {
  GScopedLock hold(lock_);
  notify_ = std::move(notify);
  return MovieResult::Ok;
}

MovieResult CAllocator::BeginPresenting(uintptr_t) {
  GScopedLock hold(lock_);
  return device_ ? MovieResult::Ok : MovieResult::Failed;
}

MovieResult CAllocator::EndPresenting(uintptr_t) { return MovieResult::Ok; }

MovieResult CAllocator::PresentFrame(uintptr_t, const plat::MovieFrameInfo* info) {
  if (!info || !info->surface) return MovieResult::InvalidParam;
  GScopedLock hold(lock_);
  if (!privateTexture_) return MovieResult::Ok;  // released: nothing shows the frame
  const plat::MovieSurface& s = *info->surface;
  // The copy gets just a pointer and a pitch, so the surface must cover the whole texture: for
  // 640x480, a 640x488 surface passes and a 640x472 one is refused.
  if (s.Format() != plat::MoviePixelFormat::X8R8G8B8 || s.Width() < privateTexture_->Width() ||
      s.Height() < privateTexture_->Height())
    return MovieResult::InvalidParam;
  const plat::gfx::Result r = privateTexture_->WritePixels(s.Pixels(), static_cast<int>(s.Pitch()));
  if (r != plat::gfx::Result::Ok) return MovieResult::Failed;
  g_layerControl.SignalMovieFrame();
  return MovieResult::Ok;
}

void CAllocator::ReleaseSurfaces() {
  if (privateTexture_) {
    privateTexture_->Release();
    privateTexture_ = nullptr;
  }
  surfaces_.clear();
}

void CAllocator::ReleaseLayer() {
  if (!texture_) return;
  for (int id : kMovieLayers) {
    MOLayer* layer = g_layerControl.GetLayer(id);
    // The layer may show another texture by now; it is then left alone.
    if (!layer || layer->texture != texture_) continue;
    if (layer->inUse) g_layerControl.FreeLayer(id);
    // Done even for a layer not in use, so that no layer still names the handle when the cache
    // gets it back below.
    g_layerControl.DetachTexture(id);
  }
  g_textureControl.Release(texture_);
  texture_ = MOTextureHandle{};
}
