// The fixture of UI tests that drive widgets from Lua: a Lua test with the asset-type and UI
// bindings registered, a fresh 1280 × 720 screen and input queue, the UI system of its player
// (replaceable, to test what outlives one) and a root canvas "UIRoot".
#pragma once

#include <memory>

#include "platform/assets/asset_type_bindings.h"
#include "platform/core/game_object.h"
#include "platform/device/input.h"
#include "platform/device/screen.h"
#include "platform/lua/lua_test_support.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_bindings.h"
#include "platform/ui/ui_system.h"

namespace kingdoms::testing {

class LuaUiTest : public LuaTest {
 protected:
  LuaUiTest() {
    Screen::Reset();
    Input::ResetForTests();
    RegisterAssetTypeBindings(env);
    RegisterUiBindings(env);
    root = GameObject::CreateUI("UIRoot");
    root->AddComponent<Canvas>();
  }
  ~LuaUiTest() override { Input::ResetForTests(); }

  std::unique_ptr<UiSystem> ui = std::make_unique<UiSystem>(player);
  GameObject* root = nullptr;
};

}  // namespace kingdoms::testing
