// ExitNotice: the seam through which the channel SDK asks the player whether to leave the game,
// when the channel has no exit dialog of its own. The launch's notice dialog implements it; until
// a notice is set, the question cannot be asked and the exit does nothing more than log.
//
// Thread-safety: main thread only.
#pragma once

#include <functional>
#include <string>

namespace kingdoms {

class ExitNotice {
 public:
  virtual ~ExitNotice() = default;
  // A dialog with one button; pressing it runs `onButton`.
  virtual void ShowOneButtonTip(const std::string& title, const std::string& content, const std::string& btnText,
                                std::function<void()> onButton) = 0;
};

}  // namespace kingdoms
