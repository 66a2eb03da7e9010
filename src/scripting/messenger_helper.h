// MessengerHelper: the component that clears the event bus at scene loads.
//
// It lives on a scene object named "MessengerHelper" that the first use of the bus creates
// (EnsureExists) while a player runs, and that is kept across scene loads. On its first frame it
// marks MessageName::MnOnPlayerWon permanent; after every scene load it calls
// Messenger::Cleanup(). When the object is destroyed (or its player goes away), the next use of
// the bus creates a new one. Without a player the bus works without the clean-up.
//
// Thread-safety: main thread only.
#pragma once

#include "platform/core/component.h"

namespace kingdoms {

class MessengerHelper : public Component {
 public:
  static constexpr const char* kObjectName = "MessengerHelper";

  // The live helper, created when there is none and a player exists; nullptr without a player.
  static MessengerHelper* EnsureExists();

 protected:
  void OnCreated() override;
  void Start() override;
  void OnDestroy() override;

 private:
  int sceneLoadedListener_ = 0;
};

}  // namespace kingdoms
