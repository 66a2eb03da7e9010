/*
 * Teaches a component registry to read the UI components, the camera and the canvas types from
 * template fields. The work has two stages: a reader lambda turns the fields into optionals, then
 * returns an applier that holds copies of them and writes them to a component when a template is
 * instantiated. An absent field stays an empty optional and its setter is skipped, so the
 * component keeps what it had; canvas scaling is the exception, being written as a whole.
 * References to other objects are paths, and an applier only queues them through AfterBuild,
 * because the object named may not exist while its owner is being filled in.
 */
#include "platform/ui/ui_template_readers.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/assets/font.h"
#include "platform/core/camera.h"
#include "platform/assets/sprite_atlas.h"
#include "platform/core/rect_transform.h"
#include "platform/device/platform_log.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/event_trigger.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/letter_spacing.h"
#include "platform/ui/mirror_effect.h"
#include "platform/ui/raw_image.h"
#include "platform/ui/rect_mask.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/toggle.h"

namespace kingdoms {
namespace {

// Takes the four numbers in the order red, green, blue, alpha, so [1, 0, 0, 0.5] is a
// half-transparent red. A missing field comes back empty rather than as black, which lets the
// caller tell "not given" from a real colour.
std::optional<Color> ColorField(const TemplateFields& f, std::string_view key) {
  const auto v = f.Vec4(key);
  if (!v) return std::nullopt;
  return Color{v->x, v->y, v->z, v->w};
}

// Drops the fraction towards zero: 2.7 becomes 2, and -0.5 becomes 0, which then passes the range
// checks made on enum values below. The number must fit an int once truncated, since the cast is
// undefined beyond that.
std::optional<int> IntField(const TemplateFields& f, std::string_view key) {
  const auto v = f.Number(key);
  if (!v) return std::nullopt;
  return static_cast<int>(*v);
}

std::optional<float> FloatField(const TemplateFields& f, std::string_view key) {
  const auto v = f.Number(key);
  if (!v) return std::nullopt;
  return static_cast<float>(*v);
}

// The component T on the object `path` names from `from`; logged and absent when none.
template <class T>
T* Relative(GameObject& from, const std::string& path, const char* what) {
  // An empty path means the object itself and never reaches Find. With a path, a null from Find is
  // carried on as a null component, so both kinds of failure meet in the one test below.
  Transform* found = path.empty() ? from.transform() : from.transform()->Find(path);
  T* component = found ? found->gameObject()->GetComponent<T>() : nullptr;
  if (component == nullptr) {
    // One message serves two cases: no object at the path, or an object there without a T. Only
    // paths that a template really gives get this far, so an omitted reference is silent.
    PlatformLog::Write(LogType::Warning,
                       "The " + std::string(what) + " '" + path + "' of '" + from.name() + "' names nothing usable");
  }
  // May be null. AfterBuildLink then skips its setter, while the target graphic of a selectable
  // hands the null on to set_targetGraphic.
  return component;
}

// The fields shared by Image, RawImage and Text. It is built once by the reader and copied into
// the applier, so it must own its values and keep no reference to the TemplateFields it came from.
struct GraphicValues {
  std::optional<Color> color;
  std::optional<bool> raycastTarget;
  explicit GraphicValues(const TemplateFields& f) : color(ColorField(f, "color")), raycastTarget(f.Bool("raycastTarget")) {}
  // Has to be const: the appliers hold this struct by copy in lambdas that are not mutable, where
  // captured values are const.
  void Apply(Graphic& g) const {
    if (color) g.set_color(*color);
    if (raycastTarget) g.set_raycastTarget(*raycastTarget);
  }
};

// The fields shared by Button, Toggle, Slider, InputField and Dropdown. Like GraphicValues it is
// copied into each applier; it also needs the context, because its target graphic is a path that
// can be followed only after the build.
struct SelectableValues {
  std::optional<bool> interactable;
  std::optional<int> transition;
  std::optional<Color> normal, highlighted, pressed, disabled;
  std::optional<std::string> target;
  explicit SelectableValues(const TemplateFields& f)
      : interactable(f.Bool("interactable")),
        transition(IntField(f, "transition")),
        normal(ColorField(f, "normalColor")),
        highlighted(ColorField(f, "highlightedColor")),
        pressed(ColorField(f, "pressedColor")),
        disabled(ColorField(f, "disabledColor")),
        target(f.String("targetGraphic")) {}
  void Apply(Selectable& s, const InstantiateContext& ctx) const {
    if (interactable) s.set_interactable(*interactable);
    // Zero switches the transition off; any other number, even a negative one, selects the colour
    // tint.
    if (transition) s.set_transition(*transition == 0 ? SelectionTransition::None : SelectionTransition::ColorTint);
    // Starts from the block the component already has and writes it back whole. A template that
    // gives only pressedColor therefore changes that one colour and keeps the others.
    ColorBlock colors = s.colors();
    if (normal) colors.normalColor = *normal;
    if (highlighted) colors.highlightedColor = *highlighted;
    if (pressed) colors.pressedColor = *pressed;
    if (disabled) colors.disabledColor = *disabled;
    s.set_colors(colors);
    if (target) {
      // The callback runs later, so it holds a handle instead of a raw pointer and does nothing if
      // the component has gone by then. It also owns a copy of the path and does not depend on
      // this struct still existing.
      Handle<Selectable> self(&s);
      ctx.AfterBuild([self, path = *target] {
        if (Selectable* live = self.Get()) live->set_targetGraphic(Relative<Graphic>(*live->gameObject(), path, "target graphic"));
      });
    }
  }
};

// Resolves a path once the tree is built and hands the found component to `set`.
template <class Owner, class Target, class Set>
void AfterBuildLink(Owner& owner, const InstantiateContext& ctx, const std::optional<std::string>& path, const char* what,
                    Set set) {
  // No path given means no callback at all, and so no warning for a reference the template never
  // asked for.
  if (!path) return;
  Handle<Owner> self(&owner);
  // The label `what` is captured as a bare pointer and read after this function has returned, so
  // callers must pass text that outlives the build; the callers here use string literals. The path
  // and `set` are copied.
  ctx.AfterBuild([self, p = *path, what, set] {
    Owner* live = self.Get();
    if (live == nullptr) return;
    // The setter runs only with a component that was found. After a failed lookup the owner keeps
    // its earlier reference, and Relative has already logged the path.
    if (Target* target = Relative<Target>(*live->gameObject(), p, what)) set(*live, target);
  });
}

void RegisterCanvases(ComponentRegistry& r) {
  r.RegisterComponent<Canvas>("Canvas", [](const TemplateFields& f) {
    const auto order = IntField(f, "sortingOrder");
    const auto overrideSorting = f.Bool("overrideSorting");
    const auto pixelPerfect = f.Bool("pixelPerfect");
    const auto renderMode = IntField(f, "renderMode");
    const auto planeDistance = FloatField(f, "planeDistance");
    // Begins with the defaults of CanvasScaling, not with the values of the canvas, and the fields
    // below overwrite single members of it.
    CanvasScaling scaling;
    if (auto v = IntField(f, "scaleMode")) scaling.mode = *v == 1 ? CanvasScaleMode::ScaleWithScreenSize : CanvasScaleMode::ConstantPixelSize;
    if (auto v = FloatField(f, "scaleFactor")) scaling.scaleFactor = *v;
    if (auto v = f.Vec2("referenceResolution")) scaling.referenceResolution = *v;
    // 1 is expand and 2 is shrink; every other number, such as 0 or 7, falls back to matching
    // width or height. The scale mode above works the same way, with constant pixel size as its
    // fallback.
    if (auto v = IntField(f, "screenMatchMode")) scaling.matchMode = *v == 1 ? ScreenMatchMode::Expand : *v == 2 ? ScreenMatchMode::Shrink : ScreenMatchMode::MatchWidthOrHeight;
    if (auto v = FloatField(f, "matchWidthOrHeight")) scaling.matchWidthOrHeight = *v;
    // Captures by value, since the applier outlives this reader call and can serve more than one
    // instance of the template.
    return ComponentRegistry::Applier<Canvas>([=](Canvas& c, const InstantiateContext&) {
      if (order) c.set_sortingOrder(*order);
      if (overrideSorting) c.set_overrideSorting(*overrideSorting);
      if (pixelPerfect) c.set_pixelPerfect(*pixelPerfect);
      if (renderMode) c.set_renderMode(*renderMode == 1 ? CanvasRenderMode::ScreenSpaceCamera : CanvasRenderMode::ScreenSpaceOverlay);
      if (planeDistance) c.set_planeDistance(*planeDistance);
      // Not conditional, unlike the setters above: a template without any scaling field still
      // gives the canvas a default scaling block. Keep this in mind if a canvas should one day
      // bring its own scaling.
      c.set_scaling(scaling);
    });
  });
  // The two projections are not told apart here. An orthographic camera with a size of 3 and a
  // field of view of 40 receives both numbers, so neither is lost if the projection is switched
  // later.
  r.RegisterComponent<Camera>("Camera", [](const TemplateFields& f) {
    const auto orthographic = f.Bool("orthographic");
    const auto size = FloatField(f, "orthographicSize");
    const auto fieldOfView = FloatField(f, "fieldOfView");
    const auto near = FloatField(f, "nearClipPlane");
    const auto far = FloatField(f, "farClipPlane");
    return ComponentRegistry::Applier<Camera>([=](Camera& c, const InstantiateContext&) {
      if (orthographic) c.set_orthographic(*orthographic);
      if (size) c.set_orthographicSize(*size);
      if (fieldOfView) c.set_fieldOfView(*fieldOfView);
      if (near) c.set_nearClipPlane(*near);
      if (far) c.set_farClipPlane(*far);
    });
  });
  r.RegisterComponent<CanvasGroup>("CanvasGroup", [](const TemplateFields& f) {
    const auto alpha = FloatField(f, "alpha");
    const auto interactable = f.Bool("interactable");
    const auto blocks = f.Bool("blocksRaycasts");
    const auto ignore = f.Bool("ignoreParentGroups");
    return ComponentRegistry::Applier<CanvasGroup>([=](CanvasGroup& g, const InstantiateContext&) {
      if (alpha) g.set_alpha(*alpha);
      if (interactable) g.set_interactable(*interactable);
      if (blocks) g.set_blocksRaycasts(*blocks);
      if (ignore) g.set_ignoreParentGroups(*ignore);
    });
  });
  // An empty reader, as these two have no fields. They are registered all the same so that a
  // template can name them as component types.
  r.RegisterComponent<RectMask>("RectMask", {});
  r.RegisterComponent<EventTrigger>("EventTrigger", {});
}

void RegisterGraphics(ComponentRegistry& r) {
  r.RegisterComponent<Image>("Image", [](const TemplateFields& f) {
    const GraphicValues graphic(f);
    // Only the reference is read here. The sprite itself is looked up by the applier through the
    // context, at the time of each instantiation; textures and fonts below follow the same
    // pattern.
    const auto sprite = f.Asset("sprite", "Sprite");
    const auto atlas = f.String("atlas");
    const auto spriteName = f.String("spriteName");
    const auto type = IntField(f, "type");
    return ComponentRegistry::Applier<Image>([=](Image& image, const InstantiateContext& ctx) {
      graphic.Apply(image);
      if (type) image.set_type(*type == 1 ? ImageType::Sliced : ImageType::Simple);
      if (sprite) image.set_sprite(ctx.Resolve<Sprite>(*sprite));
      // Both names are needed, and one without the other is ignored. This comes after the direct
      // sprite, so when a template gives both forms the atlas call is the last to act.
      if (atlas && spriteName) image.SetAtlasSprite(*atlas, *spriteName);
    });
  });
  r.RegisterComponent<RawImage>("RawImage", [](const TemplateFields& f) {
    const GraphicValues graphic(f);
    const auto texture = f.Asset("texture", "Texture2D");
    const auto uv = f.Vec4("uvRect");
    return ComponentRegistry::Applier<RawImage>([=](RawImage& image, const InstantiateContext& ctx) {
      graphic.Apply(image);
      if (texture) image.SetTexture(ctx.Resolve<Texture2D>(*texture));
      // The four numbers are x, y, width and height, in that order, not two corners.
      if (uv) image.set_uvRect({uv->x, uv->y, uv->z, uv->w});
    });
  });
  r.RegisterComponent<Text>("Text", [](const TemplateFields& f) {
    const GraphicValues graphic(f);
    const auto text = f.String("text");
    const auto font = f.Asset("font", "Font");
    const auto size = IntField(f, "fontSize");
    const auto style = IntField(f, "fontStyle");
    const auto spacing = FloatField(f, "lineSpacing");
    const auto rich = f.Bool("richText");
    const auto alignment = IntField(f, "alignment");
    const auto horizontal = IntField(f, "horizontalOverflow");
    const auto vertical = IntField(f, "verticalOverflow");
    const auto bestFit = f.Bool("bestFit");
    return ComponentRegistry::Applier<Text>([=](Text& t, const InstantiateContext& ctx) {
      graphic.Apply(t);
      if (font) {
        // SetFontAsset takes a reference, so it must not be called without a font. If the asset
        // does not resolve, the text keeps the font it had.
        if (const Font* asset = ctx.Resolve<Font>(*font)) t.SetFontAsset(*asset);
      }
      if (text) t.set_text(*text);
      if (size) t.set_fontSize(*size);
      // The range check keeps the cast from producing a value outside the enum. A style of 5 is
      // ignored and the current style stays, whereas the two overflow modes below map every number
      // except 1 to wrap or truncate.
      if (style && *style >= 0 && *style <= 3) t.set_fontStyle(static_cast<FontStyle>(*style));
      if (spacing) t.set_lineSpacing(*spacing);
      if (rich) t.set_supportRichText(*rich);
      if (alignment && *alignment >= 0 && *alignment <= 8) t.set_alignment(static_cast<TextAnchor>(*alignment));
      if (horizontal) t.set_horizontalOverflow(*horizontal == 1 ? HorizontalWrapMode::Overflow : HorizontalWrapMode::Wrap);
      if (vertical) t.set_verticalOverflow(*vertical == 1 ? VerticalWrapMode::Overflow : VerticalWrapMode::Truncate);
      if (bestFit) t.set_resizeTextForBestFit(*bestFit);
    });
  });
  r.RegisterComponent<LetterSpacing>("LetterSpacing", [](const TemplateFields& f) {
    const auto spacing = FloatField(f, "spacing");
    return ComponentRegistry::Applier<LetterSpacing>([=](LetterSpacing& e, const InstantiateContext&) {
      if (spacing) e.set_spacing(*spacing);
    });
  });
  r.RegisterComponent<MirrorEffect>("MirrorEffect", [](const TemplateFields& f) {
    const auto axis = IntField(f, "axis");
    return ComponentRegistry::Applier<MirrorEffect>([=](MirrorEffect& e, const InstantiateContext&) {
      // Accepts 0, 1 and 2; with 3 or a negative axis the effect keeps the axis it was created
      // with.
      if (axis && *axis >= 0 && *axis <= 2) e.set_axis(static_cast<MirrorAxis>(*axis));
    });
  });
}

void RegisterWidgets(ComponentRegistry& r) {
  r.RegisterComponent<Button>("Button", [](const TemplateFields& f) {
    const SelectableValues selectable(f);
    // A button has nothing beyond the selectable fields. Its click listeners cannot be written in
    // a template and are added in code after instantiation.
    return ComponentRegistry::Applier<Button>([=](Button& b, const InstantiateContext& ctx) { selectable.Apply(b, ctx); });
  });
  r.RegisterComponent<Toggle>("Toggle", [](const TemplateFields& f) {
    const SelectableValues selectable(f);
    const auto isOn = f.Bool("isOn");
    const auto checkmark = f.String("checkmark");
    return ComponentRegistry::Applier<Toggle>([=](Toggle& t, const InstantiateContext& ctx) {
      selectable.Apply(t, ctx);
      // A loaded state is a starting point, not a change made by the user, so the setter without
      // notification is used; the slider and the dropdown do the same with their values.
      if (isOn) t.SetIsOnWithoutNotify(*isOn);
      AfterBuildLink<Toggle, Graphic>(t, ctx, checkmark, "checkmark", [](Toggle& o, Graphic* g) { o.set_checkmark(g); });
    });
  });
  r.RegisterComponent<Slider>("Slider", [](const TemplateFields& f) {
    const SelectableValues selectable(f);
    const auto lo = FloatField(f, "minValue");
    const auto hi = FloatField(f, "maxValue");
    const auto whole = f.Bool("wholeNumbers");
    const auto value = FloatField(f, "value");
    const auto fill = f.String("fillRect");
    const auto handle = f.String("handleRect");
    return ComponentRegistry::Applier<Slider>([=](Slider& s, const InstantiateContext& ctx) {
      selectable.Apply(s, ctx);
      // The limits and the whole-number rule go in before the value, so that a value such as 50 is
      // set against the range of the template and not against the one the slider was created with.
      if (lo) s.set_minValue(*lo);
      if (hi) s.set_maxValue(*hi);
      if (whole) s.set_wholeNumbers(*whole);
      if (value) s.SetValueWithoutNotify(*value);
      // Fill and handle are separate links: if one path names nothing, that one is logged and the
      // other is still set.
      AfterBuildLink<Slider, RectTransform>(s, ctx, fill, "fill rectangle", [](Slider& o, RectTransform* t) { o.set_fillRect(t); });
      AfterBuildLink<Slider, RectTransform>(s, ctx, handle, "handle rectangle", [](Slider& o, RectTransform* t) { o.set_handleRect(t); });
    });
  });
  r.RegisterComponent<ScrollView>("ScrollView", [](const TemplateFields& f) {
    const auto content = f.String("content");
    const auto viewport = f.String("viewport");
    const auto horizontal = f.Bool("horizontal");
    const auto vertical = f.Bool("vertical");
    const auto movement = IntField(f, "movementType");
    const auto elasticity = FloatField(f, "elasticity");
    const auto inertia = f.Bool("inertia");
    const auto deceleration = FloatField(f, "decelerationRate");
    const auto sensitivity = FloatField(f, "scrollSensitivity");
    return ComponentRegistry::Applier<ScrollView>([=](ScrollView& s, const InstantiateContext& ctx) {
      // These are public members of the scroll view, written directly. The content and viewport go
      // through setters instead, after the build.
      if (horizontal) s.horizontal = *horizontal;
      if (vertical) s.vertical = *vertical;
      if (movement && *movement >= 0 && *movement <= 2) s.movementType = static_cast<ScrollMovement>(*movement);
      if (elasticity) s.elasticity = *elasticity;
      if (inertia) s.inertia = *inertia;
      if (deceleration) s.decelerationRate = *deceleration;
      if (sensitivity) s.scrollSensitivity = *sensitivity;
      AfterBuildLink<ScrollView, RectTransform>(s, ctx, content, "content", [](ScrollView& o, RectTransform* t) { o.set_content(t); });
      AfterBuildLink<ScrollView, RectTransform>(s, ctx, viewport, "viewport", [](ScrollView& o, RectTransform* t) { o.set_viewport(t); });
    });
  });
  r.RegisterComponent<InputField>("InputField", [](const TemplateFields& f) {
    const SelectableValues selectable(f);
    const auto text = f.String("text");
    const auto limit = IntField(f, "characterLimit");
    const auto contentType = IntField(f, "contentType");
    const auto lineType = IntField(f, "lineType");
    const auto textComponent = f.String("textComponent");
    const auto placeholder = f.String("placeholder");
    return ComponentRegistry::Applier<InputField>([=](InputField& field, const InstantiateContext& ctx) {
      selectable.Apply(field, ctx);
      // The limit, content type and line type come before the text, so the text is set with the
      // rules of the template already in place. The label and the hint are linked later, which
      // means that set_text runs here without them.
      if (limit) field.set_characterLimit(*limit);
      if (contentType && *contentType >= 0 && *contentType <= 4) field.set_contentType(static_cast<InputContentType>(*contentType));
      if (lineType && *lineType >= 0 && *lineType <= 2) field.set_lineType(static_cast<InputLineType>(*lineType));
      if (text) field.set_text(*text);
      AfterBuildLink<InputField, Text>(field, ctx, textComponent, "text component", [](InputField& o, Text* t) { o.set_textComponent(t); });
      AfterBuildLink<InputField, Graphic>(field, ctx, placeholder, "placeholder", [](InputField& o, Graphic* g) { o.set_placeholder(g); });
    });
  });
}

void RegisterDropdown(ComponentRegistry& r) {
  r.RegisterComponent<Dropdown>("Dropdown", [](const TemplateFields& f) {
    const SelectableValues selectable(f);
    std::vector<std::string> options;
    // A missing list, or a value that is not an array, gives no options. Entries that are not
    // strings are skipped and the later ones move up: from ["a", 3, "b"] two options remain, and a
    // value of 1 then means "b".
    if (const auto* list = f.Raw("options"); list != nullptr && list->is_array()) {
      for (const auto& entry : *list) {
        if (entry.is_string()) options.push_back(entry.get<std::string>());
      }
    }
    const auto value = IntField(f, "value");
    const auto list = f.String("template");
    const auto item = f.String("itemTemplate");
    const auto captionText = f.String("captionText");
    const auto captionImage = f.String("captionImage");
    const auto itemText = f.String("itemText");
    const auto itemImage = f.String("itemImage");
    return ComponentRegistry::Applier<Dropdown>([=](Dropdown& d, const InstantiateContext& ctx) {
      selectable.Apply(d, ctx);
      // Options first, then the value, because the value is an index into them: with three
      // options, 1 is the second.
      d.AddOptions(options);
      if (value) d.SetValueWithoutNotify(*value);
      // The setter wants a GameObject, which is not a component and cannot be looked up as one.
      // The link asks for the Transform instead and goes from there to its object; the item
      // template below does the same.
      AfterBuildLink<Dropdown, Transform>(d, ctx, list, "list", [](Dropdown& o, Transform* t) { o.set_template(t->gameObject()); });
      AfterBuildLink<Dropdown, Transform>(d, ctx, item, "item template",
                                          [](Dropdown& o, Transform* t) { o.set_itemTemplate(t->gameObject()); });
      AfterBuildLink<Dropdown, Text>(d, ctx, captionText, "caption text", [](Dropdown& o, Text* t) { o.set_captionText(t); });
      AfterBuildLink<Dropdown, Image>(d, ctx, captionImage, "caption image", [](Dropdown& o, Image* i) { o.set_captionImage(i); });
      AfterBuildLink<Dropdown, Text>(d, ctx, itemText, "item text", [](Dropdown& o, Text* t) { o.set_itemText(t); });
      AfterBuildLink<Dropdown, Image>(d, ctx, itemImage, "item image", [](Dropdown& o, Image* i) { o.set_itemImage(i); });
    });
  });
}

}  // namespace

// Call this on a registry before decoding a template that names these types, as the decoder is
// given the registry. The four groups register different type names.
void RegisterUiTemplateReaders(ComponentRegistry& registry) {
  RegisterCanvases(registry);
  RegisterGraphics(registry);
  RegisterWidgets(registry);
  RegisterDropdown(registry);
}

}  // namespace kingdoms
