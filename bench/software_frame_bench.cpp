// Drawing a 1280 × 720 frame in software: the text scene of the golden picture tiled six times
// over the frame (its glyph quads, frames and panels, alpha blended),
// written into memory and read back as a picture.
//
// "ours": SoftwareRenderer, BeginFrame, the batches, EndFrame (which reads the picture back).
// "baseline": SDL's software renderer alone drawing the same triangles, converted to its vertex
// format once beforehand, with the textures already uploaded and no read-back.
// The figure that counts is frames per second (the "fps" counter of "ours").
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <map>
#include <vector>

#include "bench/bench_ratio.h"
#include "platform/assets/texture_2d.h"
#include "platform/render/render_test_support.h"
#include "platform/render/software_renderer.h"

namespace kingdoms {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
const Color kBackground{0.1f, 0.12f, 0.16f, 1};

struct RecordedBatch {
  std::vector<UIVertex> vertices;
  std::vector<std::uint32_t> indices;
  const Texture2D* texture;
};

// Records what it is asked to draw, moved by an offset.
class Recorder : public Renderer {
 public:
  void BeginFrame(int, int, Color) override {}
  void EndFrame() override {}
  void Draw(const DrawBatch& batch) override {
    RecordedBatch copy{{batch.vertices.begin(), batch.vertices.end()}, {batch.indices.begin(), batch.indices.end()}, batch.texture};
    for (UIVertex& v : copy.vertices) v.position += Vector3{offset.x, offset.y, 0};
    batches.push_back(std::move(copy));
  }
  Vector2 offset{0, 0};
  std::vector<RecordedBatch> batches;
};

const std::vector<RecordedBatch>& Scene() {
  static const std::vector<RecordedBatch> batches = [] {
    Recorder recorder;
    for (int row = 0; row < 2; ++row) {
      for (int column = 0; column < 3; ++column) {
        recorder.offset = {float(column * (testing::kSceneWidth - 60)), float(row * (testing::kSceneHeight + 40))};
        testing::DrawTextScene(recorder);
      }
    }
    return recorder.batches;
  }();
  return batches;
}

void SoftwareFrame_ours(benchmark::State& state) {
  SoftwareRenderer renderer;
  for (auto _ : state) {
    renderer.BeginFrame(kWidth, kHeight, kBackground);
    for (const RecordedBatch& b : Scene()) renderer.Draw({b.vertices, b.indices, b.texture, false, {}});
    renderer.EndFrame();
    benchmark::DoNotOptimize(renderer.pixels().data());
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  std::size_t triangles = 0;
  for (const RecordedBatch& b : Scene()) triangles += b.indices.size() / 3;
  state.counters["batches"] = static_cast<double>(Scene().size());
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
  };
  std::vector<Converted> converted;
  for (const RecordedBatch& b : Scene()) {
    Converted c;
    for (const UIVertex& v : b.vertices) {
      c.vertices.push_back({{v.position.x, kHeight - v.position.y}, {v.color.r, v.color.g, v.color.b, v.color.a},
                            {v.uv0.x, 1 - v.uv0.y}});
    }
    c.indices.assign(b.indices.begin(), b.indices.end());
    c.texture = white;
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
    SDL_SetRenderDrawColor(renderer, 26, 31, 41, 255);
    SDL_RenderClear(renderer);
    for (const Converted& c : converted) {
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
