/*
 * Makes the UI components usable from Lua. The small functions in the anonymous namespace
 * translate between script values and the C++ interface: enums travel as int64_t numbers,
 * rectangles and colours as separate floats, and a null rectangle or an absent UI system turns
 * into a plain false, zero or null. RegisterUiBindings passes these functions, or the components'
 * own getters and setters, to LuaClass as template arguments, then registers the component types
 * by name. Nothing is cached between calls: the pointer queries look up the current UI system each
 * time.
 */
#include "platform/ui/ui_bindings.h"

#include <algorithm>
#include <limits>

#include "platform/assets/font.h"
#include "platform/lua/component_types.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/native_event.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/letter_spacing.h"
#include "platform/ui/mirror_effect.h"
#include "platform/ui/pointer_event_bindings.h"
#include "platform/ui/raw_image.h"
#include "platform/ui/screen_points.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/toggle.h"
#include "platform/ui/ui_system.h"

namespace kingdoms {
namespace {

// RawImage also has a SetTexture that takes a unique_ptr and makes the image the owner. Passing a
// raw pointer picks the borrowing form, so a script never hands over ownership here.
void SetBorrowedTexture(RawImage& image, Texture2D* texture) { image.SetTexture(texture); }
void SetUvRect(RawImage& image, float x, float y, float w, float h) { image.set_uvRect({x, y, w, h}); }
void SetColor(Graphic& graphic, float r, float g, float b, float a) { graphic.set_color({r, g, b, a}); }
int64_t ImageTypeOf(const Image& image) { return static_cast<int64_t>(image.type()); }
// Any number other than 1 selects Simple, so an unknown type such as 7 never becomes an enum value
// that does not exist.
void SetImageType(Image& image, int64_t type) { image.set_type(type == 1 ? ImageType::Sliced : ImageType::Simple); }
int64_t MirrorAxisOf(const MirrorEffect& e) { return static_cast<int64_t>(e.axis()); }
// Numbers outside 0..2 are ignored and the current axis stays: 2 is stored, 3 changes nothing. The
// range must follow the values registered as MirrorAxis below, because the number is cast straight
// to the enum.
void SetMirrorAxis(MirrorEffect& e, int64_t axis) {
  if (axis >= 0 && axis <= 2) e.set_axis(static_cast<MirrorAxis>(axis));
}

void SetFieldText(InputField& field, const std::string& text) { field.set_text(text); }

void SetText(Text& t, const std::string& s) { t.set_text(s); }
int64_t TextAlignment(const Text& t) { return static_cast<int64_t>(t.alignment()); }
// The nine anchors are numbered row by row from the top, three to a row, so 7 = 2 * 3 + 1 is the
// middle of the bottom row. A number outside 0..8 leaves the alignment as it was.
void SetTextAlignment(Text& t, int64_t a) {
  if (a >= 0 && a <= 8) t.set_alignment(static_cast<TextAnchor>(a));
}
// The numbers of the utility surface: 0 wrap, 1 overflow; 0 truncate, 1 overflow.
int64_t HorizontalOverflow(const Text& t) { return static_cast<int64_t>(t.horizontalOverflow()); }
// Unlike the alignment, an unknown number is not ignored here: 2 or -1 writes Wrap, even over a
// current Overflow.
void SetHorizontalOverflow(Text& t, int64_t v) {
  t.set_horizontalOverflow(v == 1 ? HorizontalWrapMode::Overflow : HorizontalWrapMode::Wrap);
}
int64_t VerticalOverflow(const Text& t) { return static_cast<int64_t>(t.verticalOverflow()); }
// The same rule as for the horizontal direction, with Truncate as the value for everything but 1.
void SetVerticalOverflow(Text& t, int64_t v) { t.set_verticalOverflow(v == 1 ? VerticalWrapMode::Overflow : VerticalWrapMode::Truncate); }
int64_t TextFontStyle(const Text& t) { return static_cast<int64_t>(t.fontStyle()); }
// 3 is bold and italic together. A number outside 0..3 keeps the current style, since it would
// have no matching FontStyle.
void SetTextFontStyle(Text& t, int64_t v) {
  if (v >= 0 && v <= 3) t.set_fontStyle(static_cast<FontStyle>(v));
}
// A null font leaves the text with the font it has, so a script can replace a font through this
// function but not clear it.
void SetTextFont(Text& t, Font* font) {
  if (font != nullptr) t.SetFontAsset(*font);
}

void SetDropdownCaptionText(Dropdown& d, Text* text) { d.set_captionText(text); }
void SetDropdownItemText(Dropdown& d, Text* text) { d.set_itemText(text); }
int64_t DropdownValue(const Dropdown& d) { return d.value(); }
// Clamps in 64 bits before narrowing to int. A bare cast would turn 4294967297 (2^32 + 1) into 1,
// which looks like a real choice; here it becomes the largest int. Negative numbers become 0. The
// number of options plays no part at this point: holding the value to the last option is left to
// set_value.
void SetDropdownValue(Dropdown& d, int64_t v) {
  d.set_value(static_cast<int>(std::clamp<int64_t>(v, 0, std::numeric_limits<int>::max())));
}

// Without a UI system (a host that shows nothing) the pointer is over nothing.
bool PointerOverUI() {
  UiSystem* ui = UiSystem::Current();
  return ui != nullptr && ui->events().IsPointerOverUI();
}
bool PointerOverUIOf(int64_t pointerId) {
  UiSystem* ui = UiSystem::Current();
  return ui != nullptr && ui->events().IsPointerOverUI(static_cast<int>(pointerId));
}
// Without a UI system the answer is 0 touches, so scripts can poll this in a host that shows
// nothing.
int64_t TouchCount() {
  UiSystem* ui = UiSystem::Current();
  return ui != nullptr ? ui->events().touchCount() : 0;
}
// Null without a UI system, the same answer as for a pointer that has not been seen, so a script
// needs one nil check for both.
PointerEventData* PointerDataOf(int64_t pointerId) {
  UiSystem* ui = UiSystem::Current();
  return ui != nullptr ? ui->events().PointerData(static_cast<int>(pointerId)) : nullptr;
}
int64_t MousePointer() { return kMousePointer; }
// Empty types that are never instantiated. They give LuaClass a distinct C++ type for each of the
// two tables that hold only static members.
struct EventSystemTag {};
struct ScreenPointsTag {};
// The result leaves through `local`, which scripts receive as a second return value after the
// bool. With a null rect the function returns false before the conversion runs and `local` is not
// written, so the point means something only when the first value is true.
bool ScreenToLocal(RectTransform* rect, Vector2 point, Vector2& local) {
  return rect != nullptr && ScreenPointToLocalPoint(*rect, point, local);
}
bool RectContains(RectTransform* rect, Vector2 point) { return rect != nullptr && RectangleContainsScreenPoint(*rect, point); }
// Only the rectangle is checked. A null camera is a valid argument that means looking straight on,
// so it is passed along rather than refused.
bool ScreenToLocalThrough(RectTransform* rect, Vector2 point, Camera* camera, Vector2& local) {
  return rect != nullptr && ScreenPointToLocalPoint(*rect, point, camera, local);
}
bool RectContainsThrough(RectTransform* rect, Vector2 point, Camera* camera) {
  return rect != nullptr && RectangleContainsScreenPoint(*rect, point, camera);
}
// The world camera and the rectangle are required, and a missing one gives false. uiCamera may be
// null, because an overlay canvas has no camera.
bool WorldToLocal(Camera* worldCamera, Camera* uiCamera, Vector3 world, RectTransform* rect, Vector2& local) {
  return worldCamera != nullptr && rect != nullptr && WorldPointToLocalPoint(*worldCamera, uiCamera, world, *rect, local);
}

int64_t RenderModeOf(const Canvas& c) { return static_cast<int64_t>(c.renderMode()); }
// Only 0 (overlay) and 1 (camera) are cast to the enum; any other number leaves the canvas in its
// present mode.
void SetRenderMode(Canvas& c, int64_t mode) {
  if (mode == 0 || mode == 1) c.set_renderMode(static_cast<CanvasRenderMode>(mode));
}


// The scroll settings are public data members of ScrollView rather than getter and setter pairs.
// Each one gets two small functions here so that it can be bound as a Property like the rest.
// Values are stored as given, with no range check.
bool ScrollHorizontal(const ScrollView& s) { return s.horizontal; }
void SetScrollHorizontal(ScrollView& s, bool v) { s.horizontal = v; }
bool ScrollVertical(const ScrollView& s) { return s.vertical; }
void SetScrollVertical(ScrollView& s, bool v) { s.vertical = v; }
bool ScrollInertia(const ScrollView& s) { return s.inertia; }
void SetScrollInertia(ScrollView& s, bool v) { s.inertia = v; }
float ScrollElasticity(const ScrollView& s) { return s.elasticity; }
void SetScrollElasticity(ScrollView& s, float v) { s.elasticity = v; }
float ScrollDeceleration(const ScrollView& s) { return s.decelerationRate; }
void SetScrollDeceleration(ScrollView& s, float v) { s.decelerationRate = v; }
float ScrollSensitivity(const ScrollView& s) { return s.scrollSensitivity; }
void SetScrollSensitivity(ScrollView& s, float v) { s.scrollSensitivity = v; }

}  // namespace

void RegisterUiBindings(LuaEnv& env) {
  // Returns before anything is registered, including the component type names at the end, which do
  // not depend on the environment.
  if (env.IsDisposed()) return;
  // Registers the class of PointerEventData, which EventSystem.PointerData below returns to
  // scripts.
  RegisterPointerEventBindings(env);
  // Each argument list makes NativeEvent a different C++ type, and each type needs its own Lua
  // class before scripts can call Add or Remove on such a field. Toggle::onValueChanged, for
  // example, is a NativeEvent<bool> and appears as UiBoolEvent. A new event field with another
  // argument type needs another line here.
  RegisterNativeEvent<>(env, "UiEvent");
  RegisterNativeEvent<bool>(env, "UiBoolEvent");
  RegisterNativeEvent<float>(env, "UiNumberEvent");
  RegisterNativeEvent<Vector2>(env, "UiVector2Event");
  RegisterNativeEvent<std::string>(env, "UiTextEvent");
  RegisterNativeEvent<int64_t>(env, "UiIndexEvent");

  // A Property given only a getter is read-only in scripts: scaleFactor, isRootCanvas and
  // eventCamera are derived from the canvas and cannot be assigned.
  LuaClass<Canvas>(env, "Canvas")
      .Base<Component>()
      .Property<&Canvas::sortingOrder, &Canvas::set_sortingOrder>("sortingOrder")
      .Property<&Canvas::overrideSorting, &Canvas::set_overrideSorting>("overrideSorting")
      .Property<&Canvas::pixelPerfect, &Canvas::set_pixelPerfect>("pixelPerfect")
      .Property<&Canvas::scaleFactor>("scaleFactor")
      .Property<&Canvas::isRootCanvas>("isRootCanvas")
      .Property<&RenderModeOf, &SetRenderMode>("renderMode")
      .Property<&Canvas::camera, &Canvas::set_camera>("camera")
      .Property<&Canvas::planeDistance, &Canvas::set_planeDistance>("planeDistance")
      .Property<&Canvas::eventCamera>("eventCamera");
  LuaClass<CanvasGroup>(env, "CanvasGroup")
      .Base<Component>()
      .Property<&CanvasGroup::alpha, &CanvasGroup::set_alpha>("alpha")
      .Property<&CanvasGroup::interactable, &CanvasGroup::set_interactable>("interactable")
      .Property<&CanvasGroup::blocksRaycasts, &CanvasGroup::set_blocksRaycasts>("blocksRaycasts")
      .Property<&CanvasGroup::ignoreParentGroups, &CanvasGroup::set_ignoreParentGroups>("ignoreParentGroups");
  // The common part of Image, Text and RawImage, which name it as their Base and so do not repeat
  // alpha, raycastTarget or SetColor.
  LuaClass<Graphic>(env, "Graphic")
      .Base<Component>()
      .Property<&Graphic::alpha, &Graphic::set_alpha>("alpha")
      .Property<&Graphic::raycastTarget, &Graphic::set_raycastTarget>("raycastTarget")
      .Method<&SetColor>("SetColor")
      .Method<&Graphic::SetAllDirty>("SetAllDirty");
  // The numbers must agree with the cast in ImageTypeOf and the comparison with 1 in SetImageType.
  LuaEnum(env, "ImageType").Value("Simple", 0).Value("Sliced", 1);
  LuaClass<Image>(env, "Image")
      .Base<Graphic>()
      .Property<&Image::sprite, &Image::set_sprite>("sprite")
      .Property<&ImageTypeOf, &SetImageType>("type");
  // The four enum settings go through the number adapters above, the others straight to the
  // component. The preferred sizes follow the current text even before it is laid out for drawing,
  // so a script can assign text and read the new width on the next line.
  LuaClass<Text>(env, "Text")
      .Base<Graphic>()
      .Property<&Text::text, &SetText>("text")
      .Property<&Text::fontSize, &Text::set_fontSize>("fontSize")
      .Property<&TextFontStyle, &SetTextFontStyle>("fontStyle")
      .Property<&Text::lineSpacing, &Text::set_lineSpacing>("lineSpacing")
      .Property<&Text::supportRichText, &Text::set_supportRichText>("supportRichText")
      .Property<&TextAlignment, &SetTextAlignment>("alignment")
      .Property<&HorizontalOverflow, &SetHorizontalOverflow>("horizontalOverflow")
      .Property<&VerticalOverflow, &SetVerticalOverflow>("verticalOverflow")
      .Property<&Text::resizeTextForBestFit, &Text::set_resizeTextForBestFit>("resizeTextForBestFit")
      .Property<&Text::preferredWidth>("preferredWidth")
      .Property<&Text::preferredHeight>("preferredHeight")
      .Method<&SetTextFont>("SetFont");
  LuaClass<RawImage>(env, "RawImage")
      .Base<Graphic>()
      .Property<&RawImage::texture, &SetBorrowedTexture>("texture")
      .Method<&SetUvRect>("SetUvRect");
  // Base of Button, Toggle, Slider, InputField and Dropdown, so interactable is bound once for all
  // five.
  LuaClass<Selectable>(env, "Selectable")
      .Base<Component>()
      .Property<&Selectable::interactable, &Selectable::set_interactable>("interactable");
  LuaClass<Button>(env, "Button")
      .Base<Selectable>()
      .Field<&Button::onClick>("onClick")
      .Method<&Button::RemoveAllListeners>("RemoveAllListeners");
  // Assigning isOn from a script takes the notifying path and raises onValueChanged when the value
  // differs. A script that only mirrors its own data into the widget can call SetIsOnWithoutNotify
  // to keep its listener out of it.
  LuaClass<Toggle>(env, "Toggle")
      .Base<Selectable>()
      .Property<&Toggle::isOn, &Toggle::set_isOn>("isOn")
      .Method<&Toggle::SetIsOnWithoutNotify>("SetIsOnWithoutNotify")
      .Field<&Toggle::onValueChanged>("onValueChanged");
  // A value is held to the range in force when it is assigned, so scripts set the limits first:
  // with maxValue at 100, assigning 150 stores 100.
  LuaClass<Slider>(env, "Slider")
      .Base<Selectable>()
      .Property<&Slider::minValue, &Slider::set_minValue>("minValue")
      .Property<&Slider::maxValue, &Slider::set_maxValue>("maxValue")
      .Property<&Slider::wholeNumbers, &Slider::set_wholeNumbers>("wholeNumbers")
      .Property<&Slider::value, &Slider::set_value>("value")
      .Property<&Slider::normalizedValue, &Slider::set_normalizedValue>("normalizedValue")
      .Method<&Slider::SetValueWithoutNotify>("SetValueWithoutNotify")
      .Field<&Slider::onValueChanged>("onValueChanged");
  // Text assigned from a script passes the field's rules, so characterLimit has to be set before
  // it: with a limit of 3, "abcdef" is kept as "abc".
  LuaClass<InputField>(env, "InputField")
      .Base<Selectable>()
      .Property<&InputField::text, &SetFieldText>("text")
      .Property<&InputField::characterLimit, &InputField::set_characterLimit>("characterLimit")
      .Property<&InputField::isFocused>("isFocused")
      .Property<&InputField::caretPosition, &InputField::set_caretPosition>("caretPosition")
      .Field<&InputField::onValueChanged>("onValueChanged")
      .Field<&InputField::onSubmit>("onSubmit")
      .Field<&InputField::onEndEdit>("onEndEdit");
  // `template` is a reserved word in C++, so the getter is called listObject while scripts see the
  // property as template. The caption and item texts are methods that take a Text, not properties,
  // and cannot be read back.
  LuaClass<Dropdown>(env, "Dropdown")
      .Base<Selectable>()
      .Property<&DropdownValue, &SetDropdownValue>("value")
      .Method<&Dropdown::AddOptions>("AddOptions")
      .Method<&Dropdown::ClearOptions>("ClearOptions")
      .Property<&Dropdown::listObject, &Dropdown::set_template>("template")
      .Property<&Dropdown::itemTemplate, &Dropdown::set_itemTemplate>("itemTemplate")
      .Method<&SetDropdownCaptionText>("SetCaptionText")
      .Method<&SetDropdownItemText>("SetItemText")
      .Method<&Dropdown::set_captionImage>("SetCaptionImage")
      .Method<&Dropdown::set_itemImage>("SetItemImage")
      .Method<&Dropdown::Show>("Show")
      .Method<&Dropdown::Hide>("Hide")
      .Property<&Dropdown::IsExpanded>("isExpanded")
      .Field<&Dropdown::onValueChanged>("onValueChanged");
  LuaClass<ScrollView>(env, "ScrollView")
      .Base<Component>()
      .Property<&ScrollHorizontal, &SetScrollHorizontal>("horizontal")
      .Property<&ScrollVertical, &SetScrollVertical>("vertical")
      .Property<&ScrollInertia, &SetScrollInertia>("inertia")
      .Property<&ScrollElasticity, &SetScrollElasticity>("elasticity")
      .Property<&ScrollDeceleration, &SetScrollDeceleration>("decelerationRate")
      .Property<&ScrollSensitivity, &SetScrollSensitivity>("scrollSensitivity")
      .Property<&ScrollView::normalizedPosition, &ScrollView::set_normalizedPosition>("normalizedPosition")
      .Property<&ScrollView::horizontalNormalizedPosition, &ScrollView::set_horizontalNormalizedPosition>(
          "horizontalNormalizedPosition")
      .Property<&ScrollView::verticalNormalizedPosition, &ScrollView::set_verticalNormalizedPosition>(
          "verticalNormalizedPosition")
      .Property<&ScrollView::velocity, &ScrollView::set_velocity>("velocity")
      .Method<&ScrollView::StopMovement>("StopMovement")
      .Field<&ScrollView::onValueChanged>("onValueChanged");
  LuaClass<LetterSpacing>(env, "LetterSpacing")
      .Base<Component>()
      .Property<&LetterSpacing::spacing, &LetterSpacing::set_spacing>("spacing");
  // MirrorAxisOf and SetMirrorAxis cast directly between these numbers and the enum, so the order
  // here must stay that of MirrorAxis.
  LuaEnum(env, "MirrorAxis").Value("Horizontal", 0).Value("Vertical", 1).Value("Both", 2);
  LuaClass<MirrorEffect>(env, "MirrorEffect").Base<Component>().Property<&MirrorAxisOf, &SetMirrorAxis>("axis");
  // Two functions share the name IsPointerOverUI and the arguments of the call decide: with an id
  // it asks about that pointer, without one about the first finger or else the mouse.
  LuaClass<EventSystemTag>(env, "EventSystem")
      .Static<&PointerOverUIOf>("IsPointerOverUI")
      .Static<&PointerOverUI>("IsPointerOverUI")
      .StaticProperty<&TouchCount>("touchCount")
      .Static<&PointerDataOf>("PointerData")
      .StaticProperty<&MousePointer>("mousePointer");

  // RectangleContainsScreenPoint is overloaded in the same way, with the camera as the optional
  // last argument. The camera form of ScreenPointToLocalPoint has a name of its own instead.
  LuaClass<ScreenPointsTag>(env, "ScreenPoints")
      .Static<&ScreenToLocal>("ScreenPointToLocalPoint")
      .Static<&RectContains>("RectangleContainsScreenPoint")
      .Static<&RectContainsThrough>("RectangleContainsScreenPoint")
      .Static<&ScreenToLocalThrough>("ScreenPointToLocalPointInRectangle")
      .Static<&WorldToLocal>("WorldPointToLocalPoint");

  // These names are what GetComponent and AddComponent accept. The calls take no environment,
  // unlike the class bindings above. Graphic and Selectable have a class but no name in this list,
  // as they serve as bases; a new widget needs both a LuaClass and a line here.
  RegisterComponentType<Canvas>("Canvas");
  RegisterComponentType<CanvasGroup>("CanvasGroup");
  RegisterComponentType<Image>("Image");
  RegisterComponentType<RawImage>("RawImage");
  RegisterComponentType<Text>("Text");
  RegisterComponentType<Button>("Button");
  RegisterComponentType<Toggle>("Toggle");
  RegisterComponentType<Slider>("Slider");
  RegisterComponentType<ScrollView>("ScrollView");
  RegisterComponentType<InputField>("InputField");
  RegisterComponentType<Dropdown>("Dropdown");
  RegisterComponentType<LetterSpacing>("LetterSpacing");
  RegisterComponentType<MirrorEffect>("MirrorEffect");
}

}  // namespace kingdoms
