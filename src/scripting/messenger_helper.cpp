/*
 * Holds the helper through a handle, so a destroyed one reads as null and the next EnsureExists
 * builds another, whose scene-load listener clears the bus until OnDestroy removes it.
 */
#include "scripting/messenger_helper.h"

#include "platform/core/game_object.h"
#include "platform/core/player.h"
#include "platform/core/scene.h"
#include "scripting/message_name.h"
#include "scripting/messenger.h"

namespace kingdoms {
namespace {

Handle<MessengerHelper>& Current() {
  static Handle<MessengerHelper> helper;
  return helper;
}

}  // namespace

MessengerHelper* MessengerHelper::EnsureExists() {
  if (MessengerHelper* live = Current().Get()) return live;
  // Checked before anything is created, so a call without a player leaves no object behind and a
  // later call can still succeed.
  if (Player::CurrentOrNull() == nullptr) return nullptr;
  GameObject* object = GameObject::Create(kObjectName);
  MessengerHelper* helper = object->AddComponent<MessengerHelper>();
  Current() = Handle<MessengerHelper>(helper);
  return helper;
}

void MessengerHelper::OnCreated() {
  KeepAcrossSceneLoads(gameObject());
  sceneLoadedListener_ = SceneManager::AddSceneLoadedListener([](Scene&) { Messenger::Cleanup(); });
}

void MessengerHelper::Start() { Messenger::MarkAsPermanent(MessageName::MnOnPlayerWon); }

void MessengerHelper::OnDestroy() { SceneManager::RemoveSceneLoadedListener(sceneLoadedListener_); }

}  // namespace kingdoms
