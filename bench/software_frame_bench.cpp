// Drawing a 1280 × 720 frame of the sample game's test screen (one of every widget, packed from
// content/ by kingdoms-pack) in software.
//
// "ours": one player frame of the shown screen with the software renderer attached: the UI
// update (nothing is dirty once the screen has settled), every canvas's batches drawn, and the
// picture read back, as `kingdoms --screenshot` draws each frame.
// "baseline": SDL's software renderer alone drawing the same triangles with the same clipping,
// converted to its vertex format once beforehand, with the textures already uploaded and no
// read-back.
// The figure that counts is frames per second (the "fps" counter of "ours").
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "app/packed_content.h"
#include "bench/bench_ratio.h"
#include "platform/assets/component_registry.h"
#include "platform/assets/object_template.h"
#include "platform/assets/texture_2d.h"
#include "platform/core/player.h"
#include "platform/device/scoped_temp_folder.h"
#include "platform/device/screen.h"
#include "platform/render/software_renderer.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/ui_template_readers.h"

namespace kingdoms {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr const char* kScreenAsset = "UI/TestScreen/UITestScreen.prefab";

struct RecordedBatch {
  std::vector<UIVertex> vertices;
  std::vector<std::uint32_t> indices;
  const Texture2D* texture;
  bool clipped;
  Rect clip;
};

// Keeps a copy of what it is asked to draw.
class Recorder : public Renderer {
 public:
  void BeginFrame(int, int, Color) override { batches.clear(); }
  void EndFrame() override {}
  void Draw(const DrawBatch& batch) override {
    batches.push_back({{batch.vertices.begin(), batch.vertices.end()}, {batch.indices.begin(), batch.indices.end()},
                       batch.texture, batch.clipped, batch.clip});
  }
  std::vector<RecordedBatch> batches;
};

// The packed test screen, shown and settled (its glyphs and sprites loaded), for the whole run.
class ShownTestScreen {
 public:
  ShownTestScreen() {
    const Result<std::string> packed = PackSampleContent(KINGDOMS_SOURCE_DIR, work_.Path(), KINGDOMS_PACK_PROGRAM);
    if (!packed.ok()) {
      std::fprintf(stderr, "%s\n%s\n", packed.status().message().c_str(), packed.status().cause().c_str());
      std::exit(1);
    }
    bundles_ = std::make_unique<PackedBundles>(*packed);
    bundles_->ServeTemplatesAndAtlases();
    RegisterUiTemplateReaders(ComponentRegistry::Default());
    Screen::SetSize(kWidth, kHeight);
    const auto* screen = dynamic_cast<ObjectTemplate*>(bundles_->Resolve(kScreenAsset));
    if (screen == nullptr || screen->Instantiate() == nullptr) {
      std::fprintf(stderr, "%s is not in the packed content\n", kScreenAsset);
      std::exit(1);
    }
    for (int frame = 0; frame < 3; ++frame) Frame();
    ui_.AttachRenderer(&recorder_);
    Frame();
    ui_.AttachRenderer(nullptr);
  }

  void Frame() { player_.Step(1.0 / 60); }
  UiSystem& ui() { return ui_; }
  const std::vector<RecordedBatch>& batches() const { return recorder_.batches; }

 private:
  ScopedTempFolder work_;
  Player player_;
  UiSystem ui_{player_};
  std::unique_ptr<PackedBundles> bundles_;
  Recorder recorder_;
};

ShownTestScreen& Shown() {
  static ShownTestScreen shown;
  return shown;
}

void SoftwareFrame_ours(benchmark::State& state) {
  ShownTestScreen& shown = Shown();
  SoftwareRenderer renderer;
  shown.ui().AttachRenderer(&renderer);
  for (auto _ : state) {
    shown.Frame();
    benchmark::DoNotOptimize(renderer.pixels().data());
  }
  shown.ui().AttachRenderer(nullptr);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  std::size_t triangles = 0;
  for (const RecordedBatch& b : shown.batches()) triangles += b.indices.size() / 3;
  state.counters["batches"] = static_cast<double>(shown.batches().size());
  state.counters["triangles"] = static_cast<double>(triangles);
}

void SoftwareFrame_baseline(benchmark::State& state) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  std::map<const Texture2D*, SDL_Texture*> textures;
  SDL_Texture* white = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 1, 1);
  const Uint32 whitePixel = 0xFFFFFFFF;
  SDL_UpdateTexture(white, nullptr, &whitePixel, 4);
  SDL_SetTextureBlendMode(white, SDL_BLENDMODE_BLEND);
  struct Converted {
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    SDL_Texture* texture;
    bool clipped;
    SDL_Rect clip;
  };
  std::vector<Converted> converted;
  for (const RecordedBatch& b : Shown().batches()) {
    Converted c;
    for (const UIVertex& v : b.vertices) {
      c.vertices.push_back({{v.position.x, kHeight - v.position.y}, {v.color.r, v.color.g, v.color.b, v.color.a},
                            {v.uv0.x, 1 - v.uv0.y}});
    }
    c.indices.assign(b.indices.begin(), b.indices.end());
    c.texture = white;
    c.clipped = b.clipped;
    c.clip = {int(b.clip.x), kHeight - int(b.clip.y + b.clip.height), int(b.clip.width), int(b.clip.height)};
    if (b.texture != nullptr) {
      SDL_Texture*& t = textures[b.texture];
      if (t == nullptr) {
        t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, b.texture->width(), b.texture->height());
        SDL_UpdateTexture(t, nullptr, b.texture->pixels().data(), b.texture->width() * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
      }
      c.texture = t;
    }
    converted.push_back(std::move(c));
  }
  for (auto _ : state) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (const Converted& c : converted) {
      SDL_RenderSetClipRect(renderer, c.clipped ? &c.clip : nullptr);
      SDL_RenderGeometry(renderer, c.texture, c.vertices.data(), int(c.vertices.size()), c.indices.data(), int(c.indices.size()));
    }
    SDL_RenderFlush(renderer);
    benchmark::DoNotOptimize(surface->pixels);
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  for (auto& [source, texture] : textures) SDL_DestroyTexture(texture);
  SDL_DestroyTexture(white);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
}

BENCHMARK(SoftwareFrame_ours)->Name("SoftwareFrame1280x720/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(SoftwareFrame_baseline)->Name("SoftwareFrame1280x720/baseline")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kingdoms

int main(int argc, char** argv) { return kingdoms::bench::RunWithRatios(argc, argv); }
