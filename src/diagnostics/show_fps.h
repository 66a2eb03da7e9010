// ShowFPS: an on-screen diagnostic of the frame rate, the device's available memory and the
// process's memory use, measured over windows of half a second of real time.
//
// Every frame counts; when a window is over, the rate of the window and both memory figures are
// refreshed. The immediate-mode GUI pass shows three labels (200 x 50 at x = 100, y = 100, 150
// and 200): "FPS:" with two decimals, "可用内存:" and "占用内存:" with the memory texts.
#pragma once

#include <string>

#include "platform/core/component.h"

namespace kingdoms {

class ShowFPS : public Component {
 public:
  double UpdateInterval = 0.5;

  // The size text of a figure in kilobytes: "512KB", "2.00MB", "3.00GB".
  static std::string convertKBSize(double size);

  double fps() const { return _fps; }
  const std::string& totalMemoryText() const { return totalMemory; }
  const std::string& useMemoryText() const { return useMemory; }

 protected:
  void OnCreated() override;
  void Update() override;
  void OnGUI(Gui& gui) override;

 private:
  double _lastInterval = 0;
  int _frames = 0;
  double _fps = 0;
  std::string totalMemory;
  std::string useMemory;
};

}  // namespace kingdoms
