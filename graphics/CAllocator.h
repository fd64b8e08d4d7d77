// The movie presenter: it makes the renderer's frame surfaces, copies every
// frame it is handed into a texture of its own that the movie layer (502)
// shows, and raises the layer table's frame-ready flag.
//
// Threads: InitSurfaces, TerminateSurfaces, Begin/EndPresenting and
// ReleaseLayer run on the user-interface thread; GetSurface and PresentFrame
// on the graph's decoding thread. The lock guards the surfaces, the notify
// interface, the device and the texture the frames are copied into; it is
// held during the whole copy. The texture cache and the layer table are only
// touched on the user-interface thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/GCriticalSection.h"
#include "graphics/MOTextureHandle.h"
#include "platform/GfxDevice.h"
#include "platform/MessageQueue.h"
#include "platform/MoviePresenter.h"

class CAllocator : public plat::MoviePresenter {
 public:
  // The user id under which the presenter is given to the renderer.
  static constexpr uintptr_t kAllocatorId = 0xACDCACDC;

  // status: Ok, or InvalidParam when there is no window (the device is then
  // not kept and presenting is refused).
  CAllocator(plat::MovieResult* status, plat::WindowHandle window, plat::gfx::Device* device);
  // Frees the movie layer if ReleaseLayer has not (see there), then lets go
  // of the surfaces, the notify interface and the texture.
  ~CAllocator() override;
  CAllocator(const CAllocator&) = delete;
  CAllocator& operator=(const CAllocator&) = delete;

  // The renderer connects: makes its surfaces of the video's size through
  // the notify interface, a texture of that size in the texture cache, and
  // submits the movie layer (502, group 103, the whole canvas, the texture's
  // video rectangle). InvalidParam without a count, Failed without a notify
  // interface, else the surface or texture failure.
  plat::MovieResult InitSurfaces(uintptr_t userId, plat::MovieAllocationInfo* info, uint32_t* bufferCount) override;
  plat::MovieResult TerminateSurfaces(uintptr_t userId) override;
  // InvalidParam without an out pointer, Failed for an index past the
  // surfaces (also once they are released).
  plat::MovieResult GetSurface(uintptr_t userId, uint32_t index, std::shared_ptr<plat::MovieSurface>* surface) override;
  plat::MovieResult SetNotify(std::shared_ptr<plat::MovieSurfaceNotify> notify) override;
  // Ok while a device is held, else Failed.
  plat::MovieResult BeginPresenting(uintptr_t userId) override;
  plat::MovieResult EndPresenting(uintptr_t userId) override;
  // Copies the frame into the texture and signals it.
  plat::MovieResult PresentFrame(uintptr_t userId, const plat::MovieFrameInfo* info) override;

  // User-interface thread, before the owner lets go (the last reference may
  // go on the decoding thread): frees the layer that shows the texture (502,
  // or 5298 where the movie was moved) and gives the texture back to the
  // cache. Again does nothing.
  void ReleaseLayer();
  // The cache's handle of the texture the frames go into; none before the
  // renderer connects and after ReleaseLayer. User-interface thread.
  MOTextureHandle GetTexture() const { return texture_; }

 private:
  // Under the lock: the texture reference of the copy and every surface.
  void ReleaseSurfaces();

  GCriticalSection lock_;
  plat::gfx::Device* device_ = nullptr;  // borrowed; none without a window
  std::shared_ptr<plat::MovieSurfaceNotify> notify_;
  std::vector<std::shared_ptr<plat::MovieSurface>> surfaces_;
  plat::gfx::Texture* privateTexture_ = nullptr;  // a reference of its own, for the copy
  MOTextureHandle texture_;                      // the cache's, shown by the layer
};
