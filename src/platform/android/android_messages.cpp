/*
 * Carries a named message from any point of a frame to the receivers on a scene object.
 * SendAndroidMessage only queues the strings on the player; Deliver runs later and looks the
 * object up then, so the object may be created after the send.
 */
#include "platform/android/android_messages.h"

#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/player.h"
#include "platform/device/platform_log.h"

namespace kingdoms {
namespace {

void Deliver(const std::string& objectName, const std::string& method, const std::string& argument) {
  GameObject* object = GameObject::Find(objectName);
  bool received = false;
  if (object != nullptr) {
    // The list is fixed before the first call, so a component added by a receiver does not get
    // this message.
    std::vector<Handle<Component>> components;
    for (Component* component : object->GetComponents<Component>()) components.emplace_back(component);
    // A receiver may destroy its neighbours; each is looked up again before its call.
    for (const Handle<Component>& component : components) {
      // Null both for a component that is gone and for one that is not a receiver.
      auto* receiver = dynamic_cast<AndroidMessageReceiver*>(component.Get());
      if (receiver == nullptr) continue;
      receiver->OnAndroidMessage(method, argument);
      received = true;
    }
  }
  if (!received) {
    PlatformLog::Write(LogType::Warning, "Android message \"" + method + "\" to \"" + objectName +
                                             "\" dropped: no receiver");
  }
}

}  // namespace

void SendAndroidMessage(std::string objectName, std::string method, std::string argument) {
  Player* player = Player::CurrentOrNull();
  if (player == nullptr) {
    PlatformLog::Write(LogType::Warning, "Android message \"" + method + "\" dropped: no player");
    return;
  }
  // The lambda owns the strings, since the sender's are gone when it runs.
  player->Post([objectName = std::move(objectName), method = std::move(method), argument = std::move(argument)] {
    Deliver(objectName, method, argument);
  });
}

}  // namespace kingdoms
