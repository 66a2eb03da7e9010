// Copying live UI trees: every widget keeps its settings and its references inside the tree lead
// to the copies; every component type that templates can hold is copyable; copies draw on the
// canvas they are placed under, in the frame they are made.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/assets/object_template.h"
#include "platform/assets/sprite_atlas.h"
#include "platform/core/tree_copy.h"
#include "platform/render/software_renderer.h"
#include "platform/ui/button.h"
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
#include "platform/ui/ui_template_readers.h"
#include "platform/ui/ui_test_support.h"

namespace kingdoms {
namespace {

using testing::UiTest;

// The component `T` on the object at `path` below `root` ("" is `root`).
template <class T>
T* Part(const GameObject* root, const char* path) {
  // An empty path is handled apart so that the root itself can be asked for. A path that finds no
  // object gives null rather than a crash, and callers that expect the part to exist use the
  // result directly.
  Transform* t = *path == '\0' ? root->transform() : root->transform()->Find(path);
  return t != nullptr ? t->gameObject()->GetComponent<T>() : nullptr;
}

// Same objects, names, active flags and component types, in the same order, all the way down.
void ExpectSameShape(const GameObject& original, const GameObject& copy) {
  // The traces stack up with the recursion, so a failure deep in the tree prints the name of each
  // object on the way down to it.
  SCOPED_TRACE(original.name());
  EXPECT_EQ(copy.name(), original.name());
  EXPECT_EQ(copy.activeSelf(), original.activeSelf());
  // This must be an ASSERT because the loop below indexes the copy by the original's positions. It
  // leaves only this call: the caller goes on with the next child, so one mismatch does not hide
  // those in sibling branches.
  ASSERT_EQ(copy.components().size(), original.components().size());
  for (std::size_t i = 0; i < original.components().size(); ++i) {
    // typeid needs references to the objects here. Applied to the pointers it would compare
    // Component* with itself and pass for any pair of types.
    const Component& a = *original.components()[i];
    const Component& b = *copy.components()[i];
    EXPECT_EQ(typeid(a), typeid(b)) << "component " << i;
    EXPECT_EQ(a.enabled(), b.enabled()) << "component " << i;
  }
  // The same guard for the recursion: with fewer children in the copy, the loop would read past
  // the end of its list.
  ASSERT_EQ(copy.children().size(), original.children().size());
  for (std::size_t i = 0; i < original.children().size(); ++i) ExpectSameShape(*original.children()[i], *copy.children()[i]);
}

// One row of the table below. The test loop calls build, runs a frame, copies the tree, runs a
// second frame and then calls check. Both functions may capture locals of the test by reference,
// so a case must not outlive the test body.
struct WidgetCase {
  const char* name;
  // Builds the widget named "W" under `parent`, with settings away from the defaults and
  // references to parts of its own tree.
  std::function<GameObject*(GameObject* parent)> build;
  // Compares the copy with the original, after one frame.
  std::function<void(GameObject* original, GameObject* copy)> check;
};

using UiCopyTest = UiTest;

TEST_F(UiCopyTest, EveryWidgetKeepsItsSettingsAndItsReferencesLeadIntoTheCopy) {
  // It hangs under the root and not under a case's holder, so it is never part of a copied tree
  // and survives the clean-up after each case.
  GameObject* outsideFace = Box("OutsideFace", root, {600, 0, 50, 50});
  auto* outsideImage = outsideFace->AddComponent<Image>();
  // The texture is declared before the sprite, which gets only its raw pointer, and both before
  // the cases that use them. They stay alive until the last case has been destroyed.
  auto texture = Texture2D::Create("sheet", 8, 8);
  Sprite sprite("knot", texture.get(), {0, 0, 8, 8}, Vector4(2));

  const WidgetCase cases[] = {
      {"canvas",
       [&](GameObject* parent) {
         GameObject* w = Box("W", parent, {0, 0, 100, 100});
         auto* c = w->AddComponent<Canvas>();
         c->set_overrideSorting(true);
         c->set_sortingOrder(7);
         c->set_pixelPerfect(true);
         c->set_renderMode(CanvasRenderMode::ScreenSpaceCamera);
         c->set_planeDistance(40);
         // The camera's object is created without being placed under W, so it is outside the
         // copied tree. The copy therefore has to hold the same pointer as the original and not a
         // camera of its own.
         c->set_camera(GameObject::Create("OutsideCamera")->AddComponent<Camera>());
         CanvasScaling scaling;
         scaling.mode = CanvasScaleMode::ScaleWithScreenSize;
         scaling.referenceResolution = {1706, 768};
         scaling.matchWidthOrHeight = 1;
         c->set_scaling(scaling);
         return w;
       },
       [](GameObject* o, GameObject* c) {
         const Canvas* a = Part<Canvas>(o, "");
         const Canvas* b = Part<Canvas>(c, "");
         EXPECT_TRUE(b->overrideSorting());
         EXPECT_EQ(b->sortingOrder(), 7);
         EXPECT_EQ(b->renderMode(), CanvasRenderMode::ScreenSpaceCamera);
         EXPECT_EQ(b->planeDistance(), 40);
         EXPECT_EQ(b->camera(), a->camera()) << "a camera outside the tree is kept";
         EXPECT_EQ(b->scaling().mode, CanvasScaleMode::ScaleWithScreenSize);
         EXPECT_EQ(b->scaling().referenceResolution, a->scaling().referenceResolution);
         EXPECT_EQ(b->scaling().matchWidthOrHeight, 1);
       }},
      {"canvas group",
       [&](GameObject* parent) {
         GameObject* w = Box("W", parent, {0, 0, 100, 100});
         auto* g = w->AddComponent<CanvasGroup>();
         // One half is exact in binary floating point, so the check can compare for equality
         // without a tolerance.
         g->set_alpha(0.5f);
         g->set_interactable(false);
         g->set_blocksRaycasts(false);
         g->set_ignoreParentGroups(true);
         return w;
       },
       [](GameObject*, GameObject* c) {
         const CanvasGroup* b = Part<CanvasGroup>(c, "");
         EXPECT_EQ(b->alpha(), 0.5f);
         EXPECT_FALSE(b->interactable());
         EXPECT_FALSE(b->blocksRaycasts());
         EXPECT_TRUE(b->ignoreParentGroups());
       }},
      {"image with effects, mask and trigger",
       [&](GameObject* parent) {
         GameObject* w = Box("W", parent, {0, 0, 100, 100});
         auto* image = w->AddComponent<Image>();
         image->set_color({0.25f, 0.5f, 0.75f, 0.5f});
         image->set_raycastTarget(false);
         image->set_sprite(&sprite);
         image->set_type(ImageType::Sliced);
         // The effects stand on the same object as the image, so a copy that lost one or its
         // settings could build a different mesh. The vertex counts are compared for that reason.
         w->AddComponent<LetterSpacing>()->set_spacing(3);
         w->AddComponent<MirrorEffect>()->set_axis(MirrorAxis::Both);
         w->AddComponent<RectMask>();
         // The check below does not look at this flag. ExpectSameShape compares the enabled state
         // of each component and so covers the disabled trigger.
         w->AddComponent<EventTrigger>()->SetEnabled(false);
         return w;
       },
       [&](GameObject* o, GameObject* c) {
         const Image* b = Part<Image>(c, "");
         EXPECT_EQ(b->color(), (Color{0.25f, 0.5f, 0.75f, 0.5f}));
         EXPECT_FALSE(b->raycastTarget());
         EXPECT_EQ(b->sprite(), &sprite) << "assets are shared, not copied";
         EXPECT_EQ(b->type(), ImageType::Sliced);
         EXPECT_EQ(Part<LetterSpacing>(c, "")->spacing(), 3);
         EXPECT_EQ(Part<MirrorEffect>(c, "")->axis(), MirrorAxis::Both);
         // The count is compared with the original's and not with a fixed number, since it depends
         // on the sliced sprite and the effects together. It has meaning only because both trees
         // have been through a frame by now.
         EXPECT_EQ(Part<CanvasRenderer>(c, "")->vertexCount(), Part<CanvasRenderer>(o, "")->vertexCount())
             << "the copy built the same mesh";
       }},
      {"raw image owning its picture",
       [&](GameObject* parent) {
         GameObject* w = Box("W", parent, {0, 0, 100, 100});
         auto* raw = w->AddComponent<RawImage>();
         auto picture = Texture2D::Create("photo", 2, 1);
         // Two RGBA pixels of four bytes each: opaque red at x = 0, opaque blue at x = 1.
         const std::uint8_t pixels[] = {255, 0, 0, 255, 0, 0, 255, 255};
         EXPECT_TRUE(picture->WriteRegion(0, 0, 2, 1, pixels).ok());
         // Moving the pointer in hands the picture to the component. The child below is given a
         // raw pointer instead, and its texture still belongs to the test. The two forms must stay
         // different for the check to cover both owned and borrowed textures.
         raw->SetTexture(std::move(picture));
         raw->set_uvRect({0.5f, 0, 0.5f, 1});
         GameObject* borrowed = Box("Borrowed", w, {0, 0, 10, 10});
         borrowed->AddComponent<RawImage>()->SetTexture(texture.get());
         return w;
       },
       [&](GameObject* o, GameObject* c) {
         const RawImage* a = Part<RawImage>(o, "");
         const RawImage* b = Part<RawImage>(c, "");
         // The next lines read through this pointer, so a missing picture has to end the check
         // here. The ASSERT leaves only this lambda, and the loop still destroys the holder.
         ASSERT_NE(b->texture(), nullptr);
         EXPECT_NE(b->texture(), a->texture()) << "each owns its own picture";
         // This is the second pixel, bytes 0, 0, 255, 255. With red in the highest byte they read
         // as 0x0000FFFF, which shows that the pixel data was copied and not just the size.
         EXPECT_EQ(b->texture()->GetPixel(1, 0), 0x0000FFFFu);
         EXPECT_EQ(b->uvRect(), (Rect{0.5f, 0, 0.5f, 1}));
         EXPECT_EQ(Part<RawImage>(c, "Borrowed")->texture(), texture.get()) << "a borrowed one stays borrowed";
       }},
      {"text",
       [&](GameObject* parent) {
         GameObject* w = Box("W", parent, {0, 0, 100, 100});
         auto* t = w->AddComponent<Text>();
         // The string holds both markup and a non-ASCII character. The check expects it back byte
         // for byte, so the tags must still be in the stored text.
         t->set_text("<b>魏</b> wins");
         t->set_fontSize(20);
         t->set_fontStyle(FontStyle::Bold);
         t->set_lineSpacing(1.5f);
         t->set_supportRichText(false);
         t->set_alignment(TextAnchor::LowerCenter);
         t->set_horizontalOverflow(HorizontalWrapMode::Overflow);
         t->set_verticalOverflow(VerticalWrapMode::Overflow);
         t->set_resizeTextForBestFit(true);
         // The three sizes 12, 20 and 30 all differ, so a copy that mixed up the minimum, the font
         // size and the maximum would be noticed.
         t->set_resizeTextMinSize(12);
         t->set_resizeTextMaxSize(30);
         t->set_alignByGeometry(true);
         t->set_reactsToFontRebuilds(false);
         t->set_color({1, 0, 0, 1});
         return w;
       },
       [](GameObject*, GameObject* c) {
         const Text* b = Part<Text>(c, "");
         EXPECT_EQ(b->text(), "<b>魏</b> wins");
         EXPECT_EQ(b->fontSize(), 20);
         EXPECT_EQ(b->fontStyle(), FontStyle::Bold);
         EXPECT_EQ(b->lineSpacing(), 1.5f);
         EXPECT_FALSE(b->supportRichText());
         EXPECT_EQ(b->alignment(), TextAnchor::LowerCenter);
         EXPECT_EQ(b->horizontalOverflow(), HorizontalWrapMode::Overflow);
         EXPECT_EQ(b->verticalOverflow(), VerticalWrapMode::Overflow);
         EXPECT_TRUE(b->resizeTextForBestFit());
         EXPECT_EQ(b->resizeTextMinSize(), 12);
         EXPECT_EQ(b->resizeTextMaxSize(), 30);
         EXPECT_TRUE(b->alignByGeometry());
         EXPECT_FALSE(b->reactsToFontRebuilds());
         EXPECT_EQ(b->color(), (Color{1, 0, 0, 1}));
       }},
      {"canvas renderer with a mesh set from code",
       [&](GameObject* parent) {
         GameObject* w = Box("W", parent, {0, 0, 100, 100});
         UiMesh mesh;
         // One triangle with three vertices. W has no graphic that could build a mesh again, so
         // the count of 3 in the check can only come from the mesh carried over by the copy.
         mesh.positions = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
         mesh.indices = {0, 1, 2};
         auto* r = w->AddComponent<CanvasRenderer>();
         r->SetMesh(mesh);
         r->SetTexture(texture.get());
         return w;
       },
       [&](GameObject*, GameObject* c) {
         const CanvasRenderer* b = Part<CanvasRenderer>(c, "");
         EXPECT_EQ(b->vertexCount(), 3);
         EXPECT_EQ(b->texture(), texture.get());
       }},
      {"disabled button tinting a child",
       [&](GameObject* parent) {
         GameObject* w = Box("W", parent, {0, 0, 100, 100});
         auto* face = Box("Face", w, {0, 0, 100, 100})->AddComponent<Image>();
         // The disabled tint multiplies this colour: (1, 0.5, 1) times (0.5, 0.5, 0.5) gives (0.5,
         // 0.25, 0.5). A copy that took the tinted colour as its starting point and tinted again
         // would end at (0.25, 0.125, 0.25).
         face->set_color({1, 0.5f, 1, 1});
         auto* b = w->AddComponent<Button>();
         ColorBlock colors;
         colors.disabledColor = {0.5f, 0.5f, 0.5f, 1};
         b->set_colors(colors);
         b->set_targetGraphic(face);
         b->set_interactable(false);
         return w;
       },
       [](GameObject* o, GameObject* c) {
         const Button* b = Part<Button>(c, "");
         EXPECT_FALSE(b->interactable());
         EXPECT_EQ(b->colors().disabledColor, (Color{0.5f, 0.5f, 0.5f, 1}));
         // Compared by identity: the copy's button must point at the Face below the copy. A
         // pointer to the original's Face would fail here, although both look alike.
         EXPECT_EQ(b->targetGraphic(), Part<Image>(c, "Face"));
         EXPECT_EQ(Part<Image>(c, "Face")->color(), Part<Image>(o, "Face")->color()) << "tinted once, not twice";
         // The fixed value is needed beside the comparison above, which would also pass if neither
         // face had been tinted.
         EXPECT_EQ(Part<Image>(c, "Face")->color(), (Color{0.5f, 0.25f, 0.5f, 1}));
       }},
      {"button tinting a graphic outside the tree",
       [&](GameObject* parent) {
         GameObject* w = Box("W", parent, {0, 0, 100, 100});
         auto* b = w->AddComponent<Button>();
         b->set_transition(SelectionTransition::None);
         b->set_targetGraphic(outsideImage);
         return w;
       },
       [&](GameObject*, GameObject* c) {
         const Button* b = Part<Button>(c, "");
         EXPECT_EQ(b->targetGraphic(), outsideImage) << "references outside the tree are kept";
         EXPECT_EQ(b->transition(), SelectionTransition::None);
       }},
      {"toggle",
       [&](GameObject* parent) {
         GameObject* w = Box("W", parent, {0, 0, 100, 100});
         w->AddComponent<Image>();
         auto* mark = Box("Mark", w, {0, 0, 20, 20})->AddComponent<Image>();
         auto* t = w->AddComponent<Toggle>();
         t->set_checkmark(mark);
         t->SetIsOnWithoutNotify(true);
         return w;
       },
       [](GameObject*, GameObject* c) {
         const Toggle* b = Part<Toggle>(c, "");
         EXPECT_TRUE(b->isOn());
         // The mark is looked up under the copy, so a toggle that still switched the original's
         // mark would fail.
         EXPECT_EQ(b->checkmark(), Part<Image>(c, "Mark"));
         EXPECT_TRUE(b->checkmark()->enabled());
       }},
      {"slider",
       [&](GameObject* parent) {
         GameObject* w = Box("W", parent, {0, 0, 200, 20});
         GameObject* fill = Box("Fill", w, {0, 0, 10, 20});
         GameObject* handle = Box("Handle", w, {0, 0, 10, 20});
         auto* s = w->AddComponent<Slider>();
         // The range is set before the value so that 30 already lies within 10 to 50 when it
         // arrives. It is also a whole number and the middle of the range, so neither clamping nor
         // rounding changes it.
         s->set_minValue(10);
         s->set_maxValue(50);
         s->set_wholeNumbers(true);
         s->SetValueWithoutNotify(30);
         s->set_fillRect(RectOf(fill));
         s->set_handleRect(RectOf(handle));
         return w;
       },
       [](GameObject*, GameObject* c) {
         const Slider* b = Part<Slider>(c, "");
         EXPECT_EQ(b->minValue(), 10);
         EXPECT_EQ(b->maxValue(), 50);
         EXPECT_TRUE(b->wholeNumbers());
         EXPECT_EQ(b->value(), 30);
         EXPECT_EQ(b->fillRect(), RectOf(c->transform()->Find("Fill")->gameObject()));
         EXPECT_EQ(b->handleRect(), RectOf(c->transform()->Find("Handle")->gameObject()));
       }},
      {"scroll view",
       [&](GameObject* parent) {
         GameObject* w = Box("W", parent, {0, 0, 200, 200});
         GameObject* viewport = Box("Viewport", w, {0, 0, 200, 200});
         viewport->AddComponent<RectMask>();
         // The content sits two levels below W, so its reference has to be redirected for a deeper
         // descendant and not just for a direct child.
         GameObject* content = Box("Content", viewport, {0, 0, 200, 800});
         auto* s = w->AddComponent<ScrollView>();
         s->horizontal = false;
         s->movementType = ScrollMovement::Clamped;
         s->elasticity = 0.3f;
         s->inertia = false;
         s->decelerationRate = 0.5f;
         s->scrollSensitivity = 100;
         s->set_viewport(RectOf(viewport));
         s->set_content(RectOf(content));
         return w;
       },
       [](GameObject*, GameObject* c) {
         const ScrollView* b = Part<ScrollView>(c, "");
         EXPECT_FALSE(b->horizontal);
         // The build never sets this one. It checks that switching off the horizontal direction
         // leaves the vertical one on in the copy.
         EXPECT_TRUE(b->vertical);
         EXPECT_EQ(b->movementType, ScrollMovement::Clamped);
         EXPECT_EQ(b->elasticity, 0.3f);
         EXPECT_FALSE(b->inertia);
         EXPECT_EQ(b->decelerationRate, 0.5f);
         EXPECT_EQ(b->scrollSensitivity, 100);
         EXPECT_EQ(b->viewport(), RectOf(c->transform()->Find("Viewport")->gameObject()));
         EXPECT_EQ(b->content(), RectOf(c->transform()->Find("Viewport/Content")->gameObject()));
       }},
      {"input field",
       [&](GameObject* parent) {
         GameObject* w = Box("W", parent, {0, 0, 200, 40});
         w->AddComponent<Image>();
         auto* shown = Box("Text", w, {0, 0, 200, 40})->AddComponent<Text>();
         auto* hint = Box("Hint", w, {0, 0, 200, 40})->AddComponent<Text>();
         auto* f = w->AddComponent<InputField>();
         // The text set below has exactly six characters, so it just fits the limit. A longer one
         // would mix the effect of the limit into the comparison of the text.
         f->set_characterLimit(6);
         f->set_contentType(InputContentType::Password);
         f->set_lineType(InputLineType::MultiLineNewline);
         f->set_textComponent(shown);
         f->set_placeholder(hint);
         // The text comes last, when the content type and both text components are in place. The
         // build never writes to the Text component itself, so the six asterisks in the check come
         // from the field.
         f->set_text("secret");
         return w;
       },
       [](GameObject*, GameObject* c) {
         const InputField* b = Part<InputField>(c, "");
         EXPECT_EQ(b->text(), "secret");
         EXPECT_EQ(b->characterLimit(), 6);
         EXPECT_EQ(b->contentType(), InputContentType::Password);
         EXPECT_EQ(b->lineType(), InputLineType::MultiLineNewline);
         EXPECT_FALSE(b->isFocused());
         EXPECT_EQ(Part<Text>(c, "Text")->text(), "******") << "the copy shows its text in its own text component";
         // The hint is hidden because the field has text. ExpectSameShape has already compared
         // this flag with the original's; this line pins down which state both must be in.
         EXPECT_FALSE(Part<Text>(c, "Hint")->enabled()) << "and hides its own placeholder";
       }},
      {"drop-down",
       [&](GameObject* parent) {
         GameObject* w = Box("W", parent, {0, 200, 200, 40});
         w->AddComponent<Image>();
         auto* caption = Box("Label", w, {0, 0, 200, 40})->AddComponent<Text>();
         // The list is 90 high and holds three rows of 30, one for each option. The item template
         // at y = 60 fills the top row, from 60 to 90.
         GameObject* list = Box("List", w, {0, -90, 200, 90});
         GameObject* item = Box("Item", list, {0, 60, 200, 30});
         item->AddComponent<Image>();
         auto* itemText = Box("ItemLabel", item, {0, 0, 200, 30})->AddComponent<Text>();
         auto* d = w->AddComponent<Dropdown>();
         d->set_template(list);
         d->set_itemTemplate(item);
         d->set_itemText(itemText);
         d->set_captionText(caption);
         d->AddOptions({"魏", "蜀", "吴"});
         // The options are added first so that index 2 exists. It is the third option, 吴, which
         // the copy's caption must show.
         d->SetValueWithoutNotify(2);
         return w;
       },
       [](GameObject*, GameObject* c) {
         auto* b = Part<Dropdown>(c, "");
         // The size is asserted before the options are indexed. The same is done for the items
         // after Show.
         ASSERT_EQ(b->options().size(), 3u);
         EXPECT_EQ(b->options()[1].text, "蜀");
         EXPECT_EQ(b->value(), 2);
         EXPECT_EQ(b->listObject(), c->transform()->Find("List")->gameObject());
         EXPECT_EQ(b->itemTemplate(), c->transform()->Find("List/Item")->gameObject());
         EXPECT_EQ(Part<Text>(c, "Label")->text(), "吴");
         // Opening the copy's list puts the copied references to use: the rows must appear under
         // the copy's own List and fill the label inside each row. This is why the pointer is not
         // const here, unlike in the other checks.
         b->Show();
         ASSERT_EQ(b->items().size(), 3u);
         EXPECT_EQ(Part<Text>(b->items()[0], "ItemLabel")->text(), "魏") << "the item text of the copy is filled";
         EXPECT_EQ(b->items()[0]->transform()->parent(), c->transform()->Find("List"));
         b->Hide();
       }},
  };

  for (const WidgetCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own holder, which becomes the parent of both the original and the copy.
    // The lookups in the checks start at one of the two, so the shared name W causes no confusion.
    GameObject* holder = Box(std::string("Holder ") + c.name, root, {0, 0, 400, 400});
    GameObject* original = c.build(holder);
    // The original lives through a frame first, so the copy is taken from a widget whose mesh,
    // tint and shown text are already worked out, as in a running game.
    Frame();
    Result<GameObject*> copied = CopyTree(*original, holder->transform());
    ASSERT_TRUE(copied.ok()) << copied.error();
    // The copy needs a frame of its own before its mesh and texts can be compared.
    Frame();
    ExpectSameShape(*original, **copied);
    c.check(original, *copied);
    // This removes the original and the copy together and at once, so the next case does not start
    // with leftovers under the root.
    DestroyImmediate(holder);
  }
  // Counted once after all cases, so an error logged while building, copying or drawing any of
  // them fails the test even if the values came out right.
  EXPECT_EQ(log.Count(LogType::Error), 0u);
}

TEST_F(UiCopyTest, EveryComponentTypeThatTemplatesHoldCanBeCopied) {
  ComponentRegistry registry;
  RegisterUiTemplateReaders(registry);
  // The names come from the registry and not from a list kept here, so a component type registered
  // later is tested without a change to this test.
  const std::vector<std::string> names = registry.TypeNames();
  // With no names the loop would not run and the test would pass without having copied anything.
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // The raw strings break off around the name, inside its quotes. For a type T the component
    // entry becomes {"type": "T"}, with no settings, so each reader has to manage with defaults.
    const std::string json = R"({"name": "One", "rect": {}, "components": [{"type": ")" + name + R"("}]})";
    Result<std::unique_ptr<ObjectTemplate>> source =
        ObjectTemplate::Decode(name, SharedBytes::FromVector(std::vector<std::uint8_t>(json.begin(), json.end())), registry);
    ASSERT_TRUE(source.ok()) << source.error();
    GameObject* original = (*source)->Instantiate(root->transform());
    // No frame runs between creating and copying, so this also covers components that have not yet
    // been updated or drawn.
    Result<GameObject*> copied = CopyTree(*original, root->transform());
    ASSERT_TRUE(copied.ok()) << copied.error();
    ExpectSameShape(*original, **copied);
    // Both objects are direct children of the root here, with no holder around them, so each has
    // to be destroyed on its own.
    DestroyImmediate(original);
    DestroyImmediate(*copied);
  }
}

TEST_F(UiCopyTest, ACopyUnderAnotherCanvasDrawsOnThatCanvas) {
  GameObject* otherRoot = GameObject::CreateUI("Popups");
  auto* other = otherRoot->AddComponent<Canvas>();
  other->set_sortingOrder(5);
  CanvasScaling doubled;
  // A scale other than 1 makes the two canvases tell apart by position: the same rectangle lands
  // on different pixels under each.
  doubled.scaleFactor = 2;
  other->set_scaling(doubled);
  GameObject* original = Box("Badge", root, {10, 10, 40, 20});
  original->AddComponent<Image>()->set_color({0, 1, 0, 1});
  Frame();
  // The starting point: only the badge draws, and the empty second canvas adds no batch. The
  // second batch further down must then come from the copy.
  ASSERT_EQ(renderer.batches.size(), 1u);

  Result<GameObject*> copied = CopyTree(*original, otherRoot->transform());
  ASSERT_TRUE(copied.ok()) << copied.error();
  Frame();
  EXPECT_EQ(Part<CanvasRenderer>(*copied, "")->canvas(), other);
  EXPECT_EQ(Part<CanvasRenderer>(original, "")->canvas(), canvas);
  ASSERT_EQ(renderer.batches.size(), 2u);
  const auto& copyBatch = renderer.batches[1];  // the higher sorting order draws last
  // Start values far outside the screen, so the first vertex replaces both.
  float minX = 1e9f, maxX = -1e9f;
  for (const UIVertex& v : copyBatch.vertices) {
    minX = std::min(minX, v.position.x);
    maxX = std::max(maxX, v.position.x);
    EXPECT_EQ(v.color, (Color32{0, 255, 0, 255}));
  }
  // The badge starts at x = 10 and is 40 wide. Scaled by 2, its left edge is at 20 and its right
  // edge at (10 + 40) * 2 = 100.
  EXPECT_FLOAT_EQ(minX, 20) << "placed and scaled by the other canvas";
  EXPECT_FLOAT_EQ(maxX, 100);
}

// Copies its template object once, in its late step.
class LateCopier : public Component {
 public:
  Handle<GameObject> source;
  Handle<GameObject> made;

 protected:
  void LateUpdate() override {
    // Once the copy exists the later frames do nothing, so the tree is copied a single time. A
    // missing source is skipped as well.
    if (made || !source) return;
    Result<GameObject*> copy = CopyTree(*source.Get(), source->transform()->parent());
    // A failed copy leaves `made` empty, which the test asserts on after the frame.
    if (!copy.ok()) return;
    // The copy starts at the same place as its source, under the same parent. Moving it to x = 300
    // keeps the two apart in the picture; y stays at 10.
    static_cast<RectTransform*>((*copy)->transform())->set_anchoredPosition({300, 10});
    made = *copy;
  }
};

TEST_F(UiCopyTest, ATreeCopiedInALateStepIsInThatFramesPicture) {
  SoftwareRenderer picture;
  // This test reads real pixels, where the one above looks at the recorded batches.
  ui.AttachRenderer(&picture);
  // The pixel at (x, y) of the last picture, y counted from the bottom as on the screen.
  auto at = [&](int x, int y) {
    // Rows are stored from the top, four bytes to a pixel. In a picture of 1280 by 720, (15, 15)
    // is in row 720 - 1 - 15 = 704, so its first byte is at (704 * 1280 + 15) * 4 = 3604540.
    const std::size_t i = (static_cast<std::size_t>(picture.height() - 1 - y) * picture.width() + x) * 4;
    const auto& p = picture.pixels();
    return Color32{p[i], p[i + 1], p[i + 2], p[i + 3]};
  };
  GameObject* cell = Box("Cell", root, {10, 10, 40, 20});
  cell->AddComponent<Image>();
  GameObject* mark = Box("Mark", cell, {0, 0, 10, 10});
  mark->AddComponent<Image>()->set_color({1, 0, 0, 1});
  Frame();
  // The coordinates below count on one canvas unit being one pixel, which goes with this picture
  // width.
  ASSERT_EQ(picture.width(), 1280);
  // The mark covers 10 to 20 in both directions, as its parent starts at (10, 10), so (15, 15) is
  // inside it.
  EXPECT_EQ(at(15, 15), (Color32{255, 0, 0, 255}));
  // Black is the colour the frame is cleared to. It shows that nothing is drawn at this place
  // before the copy exists.
  EXPECT_EQ(at(305, 15), (Color32{0, 0, 0, 255}));

  // The copier sits on the root and not on the cell. On the cell it would be part of the tree it
  // copies.
  auto* copier = root->AddComponent<LateCopier>();
  copier->source = cell;
  // Exactly one frame: a second one would also let a copy pass that shows up a frame late.
  Frame();
  ASSERT_TRUE(copier->made);
  EXPECT_EQ(at(305, 15), (Color32{255, 0, 0, 255})) << "the copy's child, drawn in the frame that made it";
  // The copied cell covers x from 300 to 340 and y from 10 to 30, and its mark only the corner up
  // to (310, 20). So (330, 25) shows the cell's own white.
  EXPECT_EQ(at(330, 25), (Color32{255, 255, 255, 255})) << "the copy itself";
  EXPECT_EQ(at(15, 15), (Color32{255, 0, 0, 255})) << "the original stays";
}

}  // namespace
}  // namespace kingdoms
