// A held key on the menu screens: the system's auto-repeat is slowed alike on
// every screen that takes keys (one step, then none for 400 ms, then at most
// one per 150 ms).
#include <functional>

#include "screens/MOStageConfig.h"
#include "screens/MOStageLoad.h"
#include "screens/MOStageMusic.h"
#include "screens/MOStageSave.h"
#include "screens/MOStageTitle.h"
#include "tests/screens/MenuTestSupport.h"

namespace {

using menutest::MenuTest;

class MenuKeyRepeat : public MenuTest {
 protected:
  struct Screen {
    const char* name;
    std::function<MOStage*()> open;  // installed, built and hovered
    std::function<int32_t(MOStage*)> selection;
  };
  template <class T>
  static std::function<int32_t(MOStage*)> SelectionOf() {
    return [](MOStage* s) { return static_cast<T*>(s)->GetSelection(); };
  }
  template <class T>
  std::function<MOStage*()> Opener(int32_t id, int32_t previous, int frames) {
    return [this, id, previous, frames] {
      T* s = Install<T>(id, previous);
      Run(s, frames + 1);  // one frame more: the first hover after the build
      return s;
    };
  }
  // Key-downs of Down every 32 ms for `ms` with no key-up between (the
  // system's auto-repeat), the screen's frames running; the steps taken.
  int Steps(const Screen& screen, uint32_t ms) {
    MOStage* s = screen.open();
    int steps = 0;
    int32_t last = screen.selection(s);
    for (uint32_t t = 0; t < ms; t += 32) {
      s->OnInput(kInputDown);
      if (screen.selection(s) != last) ++steps;
      last = screen.selection(s);
      Run(s, 2);
    }
    g_inputControl.EndPress();  // the key-up
    return steps;
  }
};

TEST_F(MenuKeyRepeat, AHeldKeyStepsOnceThenAtTheRepeatRateOnEveryMenu) {
  const Screen screens[] = {
      {"title", Opener<MOStageTitle>(kStageTitle, kStageLogo, 3), SelectionOf<MOStageTitle>()},
      {"save", Opener<MOStageSave>(kStageSave, kStagePlay, 1), SelectionOf<MOStageSave>()},
      {"load", Opener<MOStageLoad>(kStageLoad, kStagePlay, 1), SelectionOf<MOStageLoad>()},
      {"music room", Opener<MOStageMusic>(kStageMusic, kStageTitle, 1), SelectionOf<MOStageMusic>()},
      {"settings", Opener<MOStageConfig>(kStageConfig, kStageTitle, 3), SelectionOf<MOStageConfig>()},
  };
  for (const Screen& screen : screens) {
    EXPECT_EQ(Steps(screen, 320), 1) << screen.name;
    const int held = Steps(screen, 900);
    EXPECT_GE(held, 2) << screen.name << ": the key repeats once the first 400 ms are over";
    EXPECT_LE(held, 5) << screen.name;
  }
}

}  // namespace
