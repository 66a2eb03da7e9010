// How each UI component copies itself into a copied tree (CopyTree, platform/core/tree_copy.h):
// the settings, and the references to other objects and components linked through the copy.
// Run-time state (pointer and drag gestures, focus, velocities, caches, listeners) starts fresh.
#include "platform/core/tree_copy.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/canvas_renderer.h"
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

// Sets the pattern for the copies below: add the component to the target, assign the plain
// settings directly to the fields so that no setter logic runs, and pass each reference through
// tree.Link, whose callback stores the object meant for the copy.
Component* Canvas::CopyTo(GameObject& target, TreeCopy& tree) const {
  auto* c = target.AddComponent<Canvas>();
  c->renderMode_ = renderMode_;
  c->planeDistance_ = planeDistance_;
  tree.Link(camera_.Get(), [c](Camera* camera) { c->camera_ = camera; });
  c->sortingOrder_ = sortingOrder_;
  c->overrideSorting_ = overrideSorting_;
  c->pixelPerfect_ = pixelPerfect_;
  c->scaling_ = scaling_;
  return c;
}

Component* CanvasGroup::CopyTo(GameObject& target, TreeCopy&) const {
  auto* c = target.AddComponent<CanvasGroup>();
  c->alpha_ = alpha_;
  c->interactable_ = interactable_;
  c->blocksRaycasts_ = blocksRaycasts_;
  c->ignoreParentGroups_ = ignoreParentGroups_;
  return c;
}

Component* CanvasRenderer::CopyTo(GameObject& target, TreeCopy&) const {
  // A mesh set from code is kept; a graphic on the object rebuilds its own when enabled.
  auto* c = target.AddComponent<CanvasRenderer>();
  // The indices address positions in vertices_, so both must be copied together for the triangles
  // to stay valid.
  c->vertices_ = vertices_;
  c->indices_ = indices_;
  c->texture_ = texture_;
  return c;
}

// A mask carries no settings over; its presence on the object is all that is copied.
Component* RectMask::CopyTo(GameObject& target, TreeCopy&) const { return target.AddComponent<RectMask>(); }

// Configured entries are callbacks (they hold what they were made for) and are not copied.
Component* EventTrigger::CopyTo(GameObject& target, TreeCopy&) const { return target.AddComponent<EventTrigger>(); }

// Copies the part shared by all graphics into a component that already exists. Image, RawImage and
// Text use it instead of Graphic::CopyTo, which would add a plain Graphic to the target.
void Graphic::CopyGraphicTo(Graphic& copy) const {
  copy.color_ = color_;
  copy.raycastTarget_ = raycastTarget_;
}

Component* Graphic::CopyTo(GameObject& target, TreeCopy&) const {
  auto* c = target.AddComponent<Graphic>();
  CopyGraphicTo(*c);
  return c;
}

Component* Image::CopyTo(GameObject& target, TreeCopy&) const {
  auto* c = target.AddComponent<Image>();
  CopyGraphicTo(*c);
  c->sprite_ = sprite_;
  c->type_ = type_;
  c->atlasTag_ = atlasTag_;
  c->atlasSprite_ = atlasSprite_;
  return c;
}

// Either duplicates the picture or shares the reference, depending on who owns what is shown. An
// owned picture is duplicated only while it is also the current texture.
Component* RawImage::CopyTo(GameObject& target, TreeCopy&) const {
  auto* c = target.AddComponent<RawImage>();
  CopyGraphicTo(*c);
  c->uvRect_ = uvRect_;
  if (owned_ != nullptr && texture_.Get() == owned_.get()) {
    // A picture the original owns: the copy owns a copy of it, so either can go first.
    std::unique_ptr<Texture2D> picture = Texture2D::Create(owned_->name(), owned_->width(), owned_->height());
    // The new picture has the width and height of the original, so one region starting at (0, 0)
    // covers all its pixels.
    picture->WriteRegion(0, 0, owned_->width(), owned_->height(), owned_->pixels()).IgnoreError();  // same size
    // Ownership moves into the copy here; `picture` is empty afterwards.
    c->SetTexture(std::move(picture));
  } else {
    // A borrowed texture is shared: both images refer to the same one and the copy owns nothing.
    c->texture_ = texture_;
  }
  return c;
}

// Takes over everything that decides the layout, but not the laid-out result: the copy generates
// its own vertices. The font is shared, not duplicated.
Component* Text::CopyTo(GameObject& target, TreeCopy&) const {
  auto* c = target.AddComponent<Text>();
  CopyGraphicTo(*c);
  c->text_ = text_;
  c->font_ = font_;
  c->fontSize_ = fontSize_;
  c->fontStyle_ = fontStyle_;
  c->lineSpacing_ = lineSpacing_;
  c->richText_ = richText_;
  c->alignment_ = alignment_;
  c->horizontalOverflow_ = horizontalOverflow_;
  c->verticalOverflow_ = verticalOverflow_;
  c->bestFit_ = bestFit_;
  c->bestFitMin_ = bestFitMin_;
  c->bestFitMax_ = bestFitMax_;
  c->alignByGeometry_ = alignByGeometry_;
  c->reactsToRebuilds_ = reactsToRebuilds_;
  return c;
}

Component* LetterSpacing::CopyTo(GameObject& target, TreeCopy&) const {
  auto* c = target.AddComponent<LetterSpacing>();
  c->spacing_ = spacing_;
  return c;
}

Component* MirrorEffect::CopyTo(GameObject& target, TreeCopy&) const {
  auto* c = target.AddComponent<MirrorEffect>();
  c->axis_ = axis_;
  return c;
}

// Fills in the settings common to all selectables. The caller has already added its own concrete
// type, so a Button's copy is a Button and gets no second Selectable beside it.
void Selectable::CopySelectableTo(Selectable& copy, TreeCopy& tree) const {
  copy.interactable_ = interactable_;
  copy.transition_ = transition_;
  copy.colors_ = colors_;
  // Stored without tinting: the copy tints when it is enabled, from the untinted colour below.
  if (targetSet_) {
    // Reached only when a target was set explicitly. The flag is set together with the reference,
    // so the copy also counts its target as chosen.
    tree.Link(target_.Get(), [&copy](Graphic* g) {
      copy.target_ = g;
      copy.targetSet_ = true;
    });
  }
  if (Graphic* tinted = tinted_.Get()) {
    // The original may be highlighted or pressed at this moment, and its graphic's copy takes over
    // that tinted colour. Restoring the base colour keeps the copy from tinting an already tinted
    // one. The base is captured by value, so the callback does not read this object later.
    tree.Link(tinted, [tinted, base = baseColor_](Graphic* g) {
      // Link can hand back null or the original graphic itself; recolouring the original would
      // remove the tint it is showing.
      if (g != nullptr && g != tinted) g->set_color(base);
    });
  }
}

Component* Selectable::CopyTo(GameObject& target, TreeCopy& tree) const {
  auto* c = target.AddComponent<Selectable>();
  CopySelectableTo(*c, tree);
  return c;
}

// onClick is left empty, so a click on the copy does not call the listeners of the original.
Component* Button::CopyTo(GameObject& target, TreeCopy& tree) const {
  auto* c = target.AddComponent<Button>();
  CopySelectableTo(*c, tree);
  return c;
}

// Writing isOn_ directly raises no event and leaves the checkmark alone; Toggle::OnEnable brings
// the checkmark in line with the value.
Component* Toggle::CopyTo(GameObject& target, TreeCopy& tree) const {
  auto* c = target.AddComponent<Toggle>();
  CopySelectableTo(*c, tree);
  c->isOn_ = isOn_;
  tree.Link(checkmark_.Get(), [c](Graphic* g) { c->checkmark_ = g; });
  return c;
}

// Limits and value are written straight to the fields, so the value is not clamped against a range
// that is only half copied, and no change event is raised.
Component* Slider::CopyTo(GameObject& target, TreeCopy& tree) const {
  auto* c = target.AddComponent<Slider>();
  CopySelectableTo(*c, tree);
  c->minValue_ = minValue_;
  c->maxValue_ = maxValue_;
  c->wholeNumbers_ = wholeNumbers_;
  c->value_ = value_;
  tree.Link(fill_.Get(), [c](RectTransform* t) { c->fill_ = t; });
  tree.Link(handle_.Get(), [c](RectTransform* t) { c->handle_ = t; });
  return c;
}

Component* ScrollView::CopyTo(GameObject& target, TreeCopy& tree) const {
  auto* c = target.AddComponent<ScrollView>();
  c->horizontal = horizontal;
  c->vertical = vertical;
  c->movementType = movementType;
  c->elasticity = elasticity;
  c->inertia = inertia;
  c->decelerationRate = decelerationRate;
  c->scrollSensitivity = scrollSensitivity;
  // Linked rather than assigned, so that a copied scroll view moves its own content and not that
  // of the original.
  tree.Link(content_.Get(), [c](RectTransform* t) { c->content_ = t; });
  tree.Link(viewport_.Get(), [c](RectTransform* t) { c->viewport_ = t; });
  return c;
}

Component* InputField::CopyTo(GameObject& target, TreeCopy& tree) const {
  auto* c = target.AddComponent<InputField>();
  CopySelectableTo(*c, tree);
  // The text is stored as it stands, without passing the field's rules a second time or raising
  // onValueChanged.
  c->text_ = text_;
  c->characterLimit_ = characterLimit_;
  c->contentType_ = contentType_;
  c->lineType_ = lineType_;
  tree.Link(textComponent_.Get(), [c](Component* t) { c->textComponent_ = t; });
  tree.Link(placeholder_.Get(), [c](Graphic* g) { c->placeholder_ = g; });
  return c;
}

Component* Dropdown::CopyTo(GameObject& target, TreeCopy& tree) const {
  auto* c = target.AddComponent<Dropdown>();
  CopySelectableTo(*c, tree);
  c->options_ = options_;
  // The value is an index into the options, so the two have to be copied together.
  c->value_ = value_;
  tree.Link(captionText_.Get(), [c](Component* t) { c->captionText_ = t; });
  tree.Link(captionImage_.Get(), [c](Image* i) { c->captionImage_ = i; });
  tree.Link(template_.Get(), [c](GameObject* o) { c->template_ = o; });
  tree.Link(itemTemplate_.Get(), [c](GameObject* o) { c->itemTemplate_ = o; });
  tree.Link(itemText_.Get(), [c](Component* t) { c->itemText_ = t; });
  tree.Link(itemImage_.Get(), [c](Image* i) { c->itemImage_ = i; });
  // An open list is copied with its items: the copy's items are the copy's to remove.
  for (const Handle<GameObject>& item : items_) {
    tree.Link(item.Get(), [c](GameObject* o) {
      // An item without a counterpart arrives as null and is skipped, so the copy's list gets no
      // empty entries from it.
      if (o != nullptr) c->items_.emplace_back(o);
    });
  }
  return c;
}

// The owner is linked so that a click on a copied item chooses in the copied dropdown, while the
// index still names the same option.
Component* DropdownItem::CopyTo(GameObject& target, TreeCopy& tree) const {
  auto* c = target.AddComponent<DropdownItem>();
  c->index_ = index_;
  tree.Link(owner_.Get(), [c](Dropdown* d) { c->owner_ = d; });
  return c;
}

}  // namespace kingdoms
