#include "graphics/GDShow.h"

#include <cstring>

#include "graphics/CAllocator.h"
#include "graphics/MOGraSystem.h"
#include "platform/Clock.h"
#include "platform/MovieGraph.h"
#include "platform/SoundDevice.h"

using plat::MovieResult;


namespace {

// How long the player waits for the first frame at a position.
constexpr uint32_t kReadyWaitMs = 1000;
// Stop passes before the player gives up waiting for the stopped state.
constexpr int kMaxStopPasses = 4;

}  // namespace

GDShow::GDShow() = default;

GDShow::~GDShow() { Close(); }

MovieResult GDShow::Open(plat::WindowHandle window) {
  if (open_) return MovieResult::Ok;
  window_ = window;
  plat::InitComponents();
  componentsStarted_ = true;
  const MovieResult r = BuildGraph();
  if (r != MovieResult::Ok) {
    Close();
    return r;
  }
  open_ = 1;
  return MovieResult::Ok;
}

MovieResult GDShow::BuildGraph() {
  // No sound device given: the graph plays the sound on one of its own.
  plat::MovieGraphOptions options;
  MovieResult r = plat::MovieGraph::Create(options, &graph_);
  if (r != MovieResult::Ok) return r;
  r = plat::MovieVideoRenderer::Create(&renderer_);
  if (r != MovieResult::Ok) return r;
  std::shared_ptr<plat::MovieSurfaceNotify> notify;
  r = renderer_->GetNotify(&notify);
  if (r != MovieResult::Ok) return r;
  // Without a window the presenter refuses to present, which Play reports.
  allocator_ = std::make_shared<CAllocator>(nullptr, window_, g_graSystem.GetDevice());
  renderer_->SetPresenter(CAllocator::kAllocatorId, allocator_);
  allocator_->SetNotify(std::move(notify));
  return graph_->AddRenderer(renderer_);
}

MovieResult GDShow::Play(const char* path, int loop) {
  if (!open_ || !graph_) return MovieResult::InvalidCall;
  if (!path) return MovieResult::InvalidParam;
  const size_t length = strnlen(path, kPathSize);
  if (length >= kPathSize) return MovieResult::InvalidParam;
  if (loaded_) {
    // A graph plays one file: start again with a new one.
    const plat::WindowHandle window = window_;
    Close();
    const MovieResult r = Open(window);
    if (r != MovieResult::Ok) return r;
  }
  // The kept position belongs to the movie that was stopped with it.
  const bool resume = keptPosition_ != 0 && std::strcmp(movieName_, path) == 0;
  std::memmove(movieName_, path, length + 1);

  loaded_ = true;
  MovieResult r = graph_->Render(movieName_);
  if (r != MovieResult::Ok) {
    Close();
    return r;
  }
  videoOpen_ = static_cast<bool>(allocator_->GetTexture());
  graph_->SetPosition(0);
  WaitUntilReady();
  r = graph_->Run();
  if (r != MovieResult::Ok) {
    Close();
    return r;
  }
  loop_ = loop == 1 ? 1 : 0;
  if (keptPosition_ != 0) {
    if (resume) graph_->SetPosition(keptPosition_);
    keptPosition_ = 0;
  }
  return MovieResult::Ok;
}

void GDShow::WaitUntilReady() {
  const uint32_t start = plat::TimeMs();
  while (graph_->StopWhenReady() == MovieResult::NotReady && plat::TimeMs() - start < kReadyWaitMs)
    plat::SleepMs(1);
}

int GDShow::Update() {
  plat::SleepMs(1);
  if (!graph_) return 0;
  for (;;) {
    if (!graph_) return 1;
    plat::MovieEvent e;
    if (graph_->GetEvent(&e) != MovieResult::Ok) return 1;
    if (graph_->FreeEvent(&e) != MovieResult::Ok) return 2;
    if (e.code != plat::MovieEventCode::Complete) continue;
    if (loop_ == 1)
      graph_->SetPosition(0);
    else
      Stop(0);
  }
}

void GDShow::Stop(int keep) {
  if (!graph_) return;
  keptPosition_ = 0;
  if (keep == 1) graph_->GetPositions(&keptPosition_, nullptr);
  for (int pass = 0; pass < kMaxStopPasses; ++pass) {
    plat::MovieState state = plat::MovieState::Running;
    graph_->GetState(0, &state);
    if (state == plat::MovieState::Stopped) break;
    graph_->SetPosition(0);
    WaitUntilReady();
    graph_->Stop();
  }
  Close();
  if (keep == 0) movieName_[0] = '\0';
}

bool GDShow::SetVolume(int32_t volume) {
  if (volume < plat::kVolumeSilent || volume > plat::kVolumeFull) return false;
  if (!graph_) return true;
  return graph_->SetVolume(volume) == MovieResult::Ok;
}

void GDShow::Close() {
  // The graph stops presenting first (a presenter call that blocks is left
  // to finish on its own); then the presenter's layer and texture go.
  std::shared_ptr<CAllocator> allocator = std::move(allocator_);
  renderer_.reset();
  graph_.reset();
  if (allocator) allocator->ReleaseLayer();
  allocator.reset();
  if (componentsStarted_) {
    plat::QuitComponents();
    componentsStarted_ = false;
  }
  open_ = 0;
  loaded_ = false;
  videoOpen_ = false;
}

void GDShow::ResetForTests() {
  Close();
  window_ = nullptr;
  loop_ = 0;
  movieName_[0] = '\0';
  keptPosition_ = 0;
}
