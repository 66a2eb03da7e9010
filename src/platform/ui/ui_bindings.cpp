#include "platform/ui/ui_bindings.h"

#include "platform/lua/component_types.h"
#include "platform/lua/lua_class.h"
#include "platform/ui/raw_image.h"

namespace kingdoms {
namespace {

void SetBorrowedTexture(RawImage& image, Texture2D* texture) { image.SetTexture(texture); }

}  // namespace

void RegisterUiBindings(LuaEnv& env) {
  if (env.IsDisposed()) return;
  LuaClass<RawImage>(env, "RawImage").Base<Component>().Property<&RawImage::texture, &SetBorrowedTexture>("texture");
  RegisterComponentType<RawImage>("RawImage");
}

}  // namespace kingdoms
