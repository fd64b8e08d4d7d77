// The movie layer: a file opened into a graph with a presenter, a few frames
// played on the driven clock and the capture output, a seek, a stop.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "FuzzSupport.h"
#include "platform/Clock.h"
#include "platform/MovieGraph.h"
#include "platform/SoundDevice.h"

namespace {

// Takes every frame and does nothing with it.
class Presenter : public plat::MoviePresenter {
 public:
  // Surfaces come from the renderer's notify object, so SetNotify must have been called first;
  // without it the call fails. The texture flag is added to those already requested.
  plat::MovieResult InitSurfaces(uintptr_t, plat::MovieAllocationInfo* info, uint32_t* count) override {
    if (!notify) return plat::MovieResult::Failed;
    info->flags |= plat::kMovieSurfaceTexture;
    return notify->AllocateSurfaces(info, count, &surfaces);
  }
  plat::MovieResult TerminateSurfaces(uintptr_t) override {
    surfaces.clear();
    return plat::MovieResult::Ok;
  }
  // The index comes from outside and is checked, because the list is empty before allocation and
  // after TerminateSurfaces.
  plat::MovieResult GetSurface(uintptr_t, uint32_t index, std::shared_ptr<plat::MovieSurface>* out) override {
    if (index >= surfaces.size()) return plat::MovieResult::Failed;
    *out = surfaces[index];
    return plat::MovieResult::Ok;
  }
  plat::MovieResult SetNotify(std::shared_ptr<plat::MovieSurfaceNotify> n) override {
    notify = std::move(n);
    return plat::MovieResult::Ok;
  }
  plat::MovieResult BeginPresenting(uintptr_t) override { return plat::MovieResult::Ok; }
  plat::MovieResult EndPresenting(uintptr_t) override { return plat::MovieResult::Ok; }
  plat::MovieResult PresentFrame(uintptr_t, const plat::MovieFrameInfo*) override { return plat::MovieResult::Ok; }

  std::shared_ptr<plat::MovieSurfaceNotify> notify;
  std::vector<std::shared_ptr<plat::MovieSurface>> surfaces;
};

// Built once per process and shared by all inputs. Headless mode and the driven clock are in place
// before the device is created.
struct Setup {
  Setup() {
    fuzz::Headless();
    plat::DriveClock(5000);
    plat::SoundDeviceOptions options;
    options.output = plat::SoundOutputKind::Capture;
    plat::SoundDevice::Create(options, &device);
  }
  std::unique_ptr<plat::SoundDevice> device;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup s;
  const std::string path = fuzz::Scratch(data, size, ".mpg");
  plat::MovieGraphOptions options;
  // The graph gets a plain pointer; the static Setup keeps the device alive longer than any graph.
  options.sound = s.device.get();
  std::unique_ptr<plat::MovieGraph> graph;
  if (plat::MovieGraph::Create(options, &graph) != plat::MovieResult::Ok) return 0;
  std::shared_ptr<plat::MovieVideoRenderer> renderer;
  plat::MovieVideoRenderer::Create(&renderer);
  std::shared_ptr<plat::MovieSurfaceNotify> notify;
  renderer->GetNotify(&notify);
  auto presenter = std::make_shared<Presenter>();
  renderer->SetPresenter(1, presenter);
  // Both directions are linked before the file is rendered, because InitSurfaces fails while the
  // presenter has no notify object.
  presenter->SetNotify(notify);
  graph->AddRenderer(renderer);
  // Input that cannot be rendered as a movie ends here, before anything is played.
  if (graph->Render(path.c_str()) != plat::MovieResult::Ok) return 0;
  graph->Run();
  plat::MovieState state;
  graph->GetState(200, &state);
  // Five rounds move the clock by 200 ms in all. Each pulls 1764 frames of sound, which is 40 ms
  // at 44100 Hz, so picture and sound advance together.
  for (int i = 0; i < 5; ++i) {
    plat::AdvanceClock(40);
    s.device->Capture()->Pull(1764);
    // The driven clock takes no real time, so the short sleep lets other threads run.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  graph->SetPosition(400000);
  graph->GetState(200, &state);
  // One more round plays from the new position after the seek.
  plat::AdvanceClock(40);
  s.device->Capture()->Pull(1764);
  // The queue is emptied before the stop, and each event received is handed back with FreeEvent.
  plat::MovieEvent e;
  while (graph->GetEvent(&e) == plat::MovieResult::Ok) graph->FreeEvent(&e);
  graph->Stop();
  return 0;
}
