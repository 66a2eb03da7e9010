// Every asset type through a real bundle: pictures, sounds, fonts, data, atlases, manifests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/assets/asset_bundle.h"
#include "platform/assets/asset_test_files.h"
#include "platform/assets/audio_clip.h"
#include "platform/assets/bundle_manifest.h"
#include "platform/assets/bundle_writer.h"
#include "platform/assets/data_asset.h"
#include "platform/assets/font.h"
#include "platform/assets/sprite_atlas.h"
#include "platform/assets/texture_2d.h"
#include "platform/device/log_capture.h"

namespace kingdoms {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::Bytes;

// A bundle of the given assets, opened.
std::unique_ptr<AssetBundle> BundleOf(const std::vector<std::tuple<std::string, AssetType, Bytes>>& assets) {
  BundleWriter writer;
  for (const auto& [path, type, bytes] : assets) writer.AddAsset(path, type, bytes);
  return AssetBundle::LoadFromMemory(writer.Finish(), "types.assetbundle");
}

TEST(AssetTypesTest, PngAndJpegDecodeToReadableRgbaPixels) {
  auto bundle = BundleOf({{"a.png", AssetType::Texture2D, testing::MakePng(5, 3)},
                          {"b.jpg", AssetType::Texture2D, testing::MakeJpeg(16, 8, 200, 40, 90)}});
  ASSERT_NE(bundle, nullptr);
  auto* png = bundle->LoadAsset<Texture2D>("a.png");
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(png->width(), 5);
  EXPECT_EQ(png->height(), 3);
  EXPECT_EQ(png->pixels().size(), 5u * 3u * 4u);
  EXPECT_EQ(png->GetPixel(2, 1), 0x2010C8FDu);  // (32, 16, 200, 253)
  auto* jpeg = bundle->LoadAsset<Texture2D>("b.jpg");
  ASSERT_NE(jpeg, nullptr);
  EXPECT_EQ(jpeg->width(), 16);
  // JPEG loses precision, so red and green get a margin of 6. Alpha is exact, because a JPEG
  // stores none and the decoder fills in 255.
  const std::uint32_t p = jpeg->GetPixel(3, 3);
  EXPECT_NEAR(static_cast<int>(p >> 24), 200, 6);
  EXPECT_NEAR(static_cast<int>((p >> 16) & 255), 40, 6);
  EXPECT_EQ(p & 255, 255u);
}

TEST(AssetTypesTest, AssetsThatDoNotDecodeAreAbsentAndLoggedOnce) {
  // Four kinds of damage: half a PNG, the first 200 bytes of a font, JSON that stops after a
  // colon, and a WAV with only four bytes after its 12-byte header. ParseWav needs eight bytes for
  // a chunk header, so it ends without having found a format.
  Bytes png = testing::MakePng(4, 4);
  png.resize(png.size() / 2);
  Bytes font = testing::ReadDejaVuSans();
  font.resize(200);
  auto bundle = BundleOf({{"cut.png", AssetType::Texture2D, png},
                          {"cut.ttf", AssetType::Font, font},
                          {"bad.json", AssetType::DataAsset, testing::ToBytes("{\"a\": ")},
                          {"bad.wav", AssetType::AudioClip, testing::ToBytes("RIFF....WAVEjunk")}});
  ASSERT_NE(bundle, nullptr);
  LogCapture log;
  for (const auto& name : bundle->GetAllAssetNames()) {
    EXPECT_EQ(bundle->LoadAsset(name), nullptr) << name;
    // The second load must fail like the first but write no further line: eight loads give four
    // errors.
    EXPECT_EQ(bundle->LoadAsset(name), nullptr) << name;
  }
  EXPECT_EQ(log.Count(LogType::Error), 4u);
  // Index 1 is the second asset tried, so this also needs GetAllAssetNames to keep the order of
  // adding; sorted names would put bad.wav there.
  EXPECT_THAT(log.Lines()[1].text, HasSubstr("cut.ttf': not a font"));
}

TEST(AssetTypesTest, JpegWithMoreThan256HuffmanCodesIsRefused) {
  Bytes jpeg = testing::MakeJpeg(8, 8, 1, 2, 3);
  // Starts behind the two-byte start-of-image marker and looks for the first Huffman table
  // segment, marked FF C4. After the marker come two length bytes and one class and id byte, so
  // the sixteen code counts, for lengths 1 to 16, begin at dht + 5.
  std::size_t dht = 2;
  while (dht + 1 < jpeg.size() && !(jpeg[dht] == 0xFF && jpeg[dht + 1] == 0xC4)) ++dht;
  ASSERT_LT(dht + 21, jpeg.size());
  jpeg[dht + 5 + 14] = 200;  // code counts of lengths 15 and 16 of the first table: 400 codes
  jpeg[dht + 5 + 15] = 200;
  const auto decoded = Texture2D::Decode("hostile", jpeg);
  EXPECT_FALSE(decoded.ok());
  EXPECT_THAT(decoded.error(), HasSubstr("Huffman table"));
}

// A bundle found by fuzzing whose JPEG drove the former picture decoder to index its Huffman
// tables out of bounds; every asset must now decode or be refused cleanly (the sanitizer builds
// catch an out-of-bounds read).
TEST(AssetTypesTest, HostileJpegFoundByFuzzingIsDecodedOrRefusedSafely) {
  const std::string hex =
    "4b444d424e444c1a010000000300000032030000000000007b000000000000009249d1acee4d8fad50909c1f9cb6765e89504e47"
    "0d0a1a0a0000000d4948445200000008000000080806000000c40fbe8b0000001b49444154785e27646038f15f80810127666100"
    "ca32e001c34301002a2f09be4fabf73e0000000049454e44ae426082ffd8ffe000104a46494600010100000100010000ffdb0084"
    "000201010101010201010102020202020403020202020504040304060506060605060606070908060706090607080b08090a0a0a"
    "0a0a06080b0c0b0a0c090a0a0a01020202020202050303050a0706070a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a"
    "0a0a0a0a0a0a0a400a0affffffff0a0a0a0a0a0a0a0a0a0a0a0a0affc0001108000c000803011100021101031101ffc401a20000"
    "010501010101010100000000000000001d02030405060708090a0b100002010303020403050504040000017d3502030004110512"
    "2130410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a25262728292a3435363738393a434b45"
    "464748494a535455565758595a636465666768696a737475767778797a838485868788898a92939495969798999aa2a3a4a5a6a7"
    "a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9fa0100"
    "0301010101010101010100000000000001021c000000000000000b13000201020404030407050404000102770001020311040521"
    "31061241510761711322328108144291a1b1c109233352f0156272d10a1624c7e125f11718191a262827292a35363738393a4344"
    "45464748494a535455565758595a636465666768696a737475767778797a82838485868788898a92939495969798999aa2a3a4a5"
    "a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d70100003ae3e4e5e6e7e8e9eaf273f4f5f6f7f8f9faffda"
    "000c03010002110311003f00fc48af6cf20fffd97b2274657874757265223a2022742e706e67222c202273707269746573223a20"
    "5b7b226e616d65223a202261222c202272656374223a205b302c20302c20342c20345d7d5d7d0500742e706e6702000000000000"
    "00000054000000000000005400000000000000bfb2cc55c1b3a4f80500742e6a7067020054000000000000006702000000000000"
    "6702000000000000497c51cc07c80796050061746c61730500bb0200000000000046000000000000004600000000000000b8a522"
    "47931c43e3";
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  LogCapture log;
  // Opened with Checks::None so that damaged contents get as far as the asset decoders.
  auto bundle = AssetBundle::LoadFromMemory(bytes, "hostile", {.checks = AssetBundle::Checks::None});
  ASSERT_NE(bundle, nullptr);
  const std::vector<Object*> assets = bundle->LoadAllAssets();
  const auto decoded = static_cast<std::size_t>(std::count_if(assets.begin(), assets.end(), [](Object* o) { return o != nullptr; }));
  // The sum fails both for an asset that is refused silently and for one that logs more than one
  // error.
  EXPECT_EQ(decoded + log.Count(LogType::Error), bundle->GetAllAssetNames().size())
      << "each asset is either decoded or refused with an error line";
}

TEST(AssetTypesTest, WavMetadataAndSamples) {
  struct Case {
    int channels, frequency, bits, frames;
  };
  // Covers both sample widths as well as mono and stereo; the clips last 400 / 8000 = 0.05 s and
  // 2205 / 22050 = 0.1 s.
  for (const Case& c : {Case{1, 8000, 8, 400}, Case{2, 22050, 16, 2205}}) {
    auto bundle = BundleOf({{"s.wav", AssetType::AudioClip, testing::MakeWav(c.channels, c.frequency, c.bits, c.frames)}});
    auto* clip = bundle->LoadAsset<AudioClip>("s.wav");
    ASSERT_NE(clip, nullptr) << c.bits;
    EXPECT_EQ(clip->name(), "s");
    EXPECT_EQ(clip->format(), AudioClip::Format::Wav);
    EXPECT_EQ(clip->channels(), c.channels);
    EXPECT_EQ(clip->frequency(), c.frequency);
    EXPECT_EQ(clip->samples(), c.frames);
    EXPECT_DOUBLE_EQ(clip->length(), static_cast<double>(c.frames) / c.frequency);
    // The values so far come from the header; samples are decoded at the first GetData or
    // LoadAudioData.
    EXPECT_FALSE(clip->isAudioDataLoaded());
    // Room for two frames. The offset below counts frames, so in the stereo case reading starts at
    // value 2, not 1.
    std::vector<float> data(static_cast<std::size_t>(c.channels) * 2);
    ASSERT_TRUE(clip->GetData(data, 1));
    // Eight-bit samples are unsigned around 128, so byte 1 becomes -127 / 128 = -0.9921875.
    if (c.bits == 8) {
      EXPECT_FLOAT_EQ(data[0], (1.0f - 128.0f) / 128.0f);  // frame 1 holds byte 1
    } else {
      // A stored -32512 gives the same -0.9921875; the right channel's value is one step higher,
      // so swapped channels would show.
      EXPECT_FLOAT_EQ(data[0], (256.0f - 32768.0f) / 32768.0f);
      EXPECT_FLOAT_EQ(data[1], (257.0f - 32768.0f) / 32768.0f);
    }
    // Filled with 5 so that untouched values would show. From the last frame on, one mono or two
    // stereo values are real; the other seven or six must be zeroed while the call still succeeds.
    std::vector<float> tail(8, 5.0f);
    ASSERT_TRUE(clip->GetData(tail, c.frames - 1));
    EXPECT_EQ(tail.back(), 0.0f);  // past the end
  }
}

TEST(AssetTypesTest, OggVorbisMetadataAndDecodedSamples) {
  const Bytes ogg = testing::MakeOgg(2, 44100, 22050);
  ASSERT_FALSE(ogg.empty()) << "oggenc (vorbis-tools, scripts/bootstrap) must be installed";
  auto bundle = BundleOf({{"tone.ogg", AssetType::AudioClip, ogg}});
  auto* clip = bundle->LoadAsset<AudioClip>("tone.ogg");
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->format(), AudioClip::Format::OggVorbis);
  EXPECT_EQ(clip->channels(), 2);
  EXPECT_EQ(clip->frequency(), 44100);
  EXPECT_EQ(clip->samples(), 22050);
  EXPECT_NEAR(clip->length(), 0.5, 1e-9);
  ASSERT_TRUE(clip->LoadAudioData());
  // Reads frames 1000 to 2999, well inside the 22050, so no zero filling takes part in the peak.
  std::vector<float> data(2 * 2000);
  ASSERT_TRUE(clip->GetData(data, 1000));
  float peak = 0;
  for (float v : data) peak = std::max(peak, std::fabs(v));
  EXPECT_NEAR(peak, 0.5f, 0.05f);  // the tone's amplitude survives the codec
}

TEST(AssetTypesTest, OggClaimingMoreCommentsThanItHoldsIsRefused) {
  Bytes ogg = testing::MakeOgg(1, 8000, 800);
  // The comment header starts with byte 3 and the word vorbis. These seven bytes are followed by a
  // four-byte vendor length, the vendor text and a four-byte comment count.
  const std::string marker = "\x03vorbis";
  auto at = std::search(ogg.begin(), ogg.end(), marker.begin(), marker.end());
  ASSERT_NE(at, ogg.end());
  const std::size_t vendor = static_cast<std::size_t>(at - ogg.begin()) + 7;
  const std::size_t count = vendor + 4 + (ogg[vendor] | (ogg[vendor + 1] << 8));
  // Writes FF FF FF 7F, little-endian for 2147483647 comments. CheckedCommentCount refuses this
  // because four length bytes per comment would not fit in the packet.
  for (int i = 0; i < 4; ++i) ogg[count + i] = i == 3 ? 0x7f : 0xff;
  std::string error;
  EXPECT_EQ(AudioClip::Decode("hostile", SharedBytes::FromVector(ogg), error), nullptr);
  EXPECT_THAT(error, HasSubstr("not an Ogg Vorbis stream"));
}

// Two bytes of an audio packet changed (found by fuzz/audio_clip_fuzz): the decoder accepts the
// stream and decodes values past full scale; the clip still promises samples in [-1, 1].
TEST(AssetTypesTest, OggDecodingPastFullScaleIsClippedToTheRange) {
  Bytes ogg = testing::MakeOgg(2, 11025, 400);
  // The changes below go to fixed positions, so the stream has to be the expected one; its size
  // and the two old values are checked first.
  ASSERT_EQ(ogg.size(), 2951u) << "the encoder's output changed; the changed bytes no longer hit";
  ASSERT_EQ(ogg[2154], 0x21);
  ASSERT_EQ(ogg[2222], 0x29);
  ogg[2154] = 0x25;
  ogg[2222] = 0x39;
  std::string error;
  auto clip = AudioClip::Decode("hostile", SharedBytes::FromVector(ogg), error);
  // Decode reads the headers and the length but no samples, so the damage has no effect until
  // LoadAudioData.
  ASSERT_NE(clip, nullptr) << "the header still reads: " << error;
  ASSERT_TRUE(clip->LoadAudioData());
  // Sized after LoadAudioData, since decoding may lower the frame count to what the stream really
  // yields.
  std::vector<float> samples(static_cast<std::size_t>(clip->samples() * clip->channels()));
  ASSERT_TRUE(clip->GetData(samples, 0));
  int atFullScale = 0;
  for (const float sample : samples) {
    ASSERT_TRUE(std::isfinite(sample) && sample >= -1.0f && sample <= 1.0f) << sample;
    // Clamping leaves exactly 1 or -1, so an exact comparison finds the clipped samples.
    atFullScale += std::fabs(sample) == 1.0f;
  }
  EXPECT_GT(atFullScale, 0) << "the damaged packet reaches full scale";
}

TEST(AssetTypesTest, FontAndDataAssets) {
  auto bundle = BundleOf({{"Font/main.ttf", AssetType::Font, testing::ReadDejaVuSans()},
                          {"emoji.json", AssetType::DataAsset,
                           testing::ToBytes(R"([{"name": "smile", "frames": 4}, {"name": "cry", "frames": 2}])")}});
  auto* font = bundle->LoadAsset<Font>("Font/main.ttf");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->bytes().size(), testing::ReadDejaVuSans().size());
  auto* data = bundle->LoadAsset<DataAsset>("emoji.json");
  ASSERT_NE(data, nullptr);
  ASSERT_TRUE(data->json().is_array());
  EXPECT_EQ(data->json()[1]["name"], "cry");
}

// A collection of fonts (as Debian ships its Chinese fonts) decodes by its first font; one whose
// first offset points past the end does not.
TEST(AssetTypesTest, FontCollectionDecodesByItsFirstFont) {
  // A 16-byte collection header: the tag, version 1.0, a font count of 1 and the big-endian offset
  // 16, where the font is appended. The explicit length is needed because the literal contains
  // zero bytes, at which a plain conversion would stop.
  Bytes collection = testing::ToBytes(std::string("ttcf\0\1\0\0\0\0\0\1\0\0\0\x10", 16));
  const Bytes font = testing::ReadDejaVuSans();
  collection.insert(collection.end(), font.begin(), font.end());
  // The member's table offsets count from the start of the collection file.
  const std::size_t tables = (std::size_t{font[4]} << 8) | font[5];
  for (std::size_t i = 0; i < tables; ++i) {
    // Skips the collection header (16), the font's own header (12), i records of 16 bytes, and the
    // tag and checksum (8) to reach the offset field; for the first table that is byte 36.
    const std::size_t at = 16 + 12 + i * 16 + 8;
    std::uint32_t offset = (std::uint32_t{collection[at]} << 24) | (std::uint32_t{collection[at + 1]} << 16) |
                           (std::uint32_t{collection[at + 2]} << 8) | collection[at + 3];
    // The font now lies 16 bytes further on; without the shift its offsets would point 16 bytes
    // before the tables.
    offset += 16;
    for (int k = 0; k < 4; ++k) collection[at + k] = static_cast<std::uint8_t>(offset >> (24 - 8 * k));
  }
  std::string error;
  EXPECT_NE(Font::Decode("wqy.ttc", SharedBytes::FromVector(collection), error), nullptr) << error;
  // Bytes 12 to 15 hold the first font's offset; these two writes turn 16 into 65535, away from
  // the font's header.
  collection[15] = 0xFF;
  collection[14] = 0xFF;
  EXPECT_EQ(Font::Decode("cut.ttc", SharedBytes::FromVector(collection), error), nullptr);
  EXPECT_THAT(error, HasSubstr("not a font"));
}

// A texture made at run time takes writes inside it, refuses writes outside, counts its changes
// and keeps texels at their place from the bottom-left corner when it grows.
TEST(AssetTypesTest, WritableTextureWritesRegionsAndGrowsFromTheBottom) {
  auto texture = Texture2D::Create("atlas", 4, 2);
  EXPECT_EQ(texture->GetPixel(3, 1), 0u);
  const std::uint64_t start = texture->version();
  const Bytes red = {255, 0, 0, 255};
  // The arguments are x, y, width and height with y counted down from the top, so row 1 is the
  // lower row of a texture two pixels high.
  ASSERT_TRUE(texture->WriteRegion(0, 1, 1, 1, red).ok());  // the bottom-left pixel
  EXPECT_GT(texture->version(), start);
  EXPECT_EQ(texture->GetPixel(0, 1), 0xFF0000FFu);
  // Three refusals for three reasons: 3 + 2 passes the width of 4, although 8 bytes are right for
  // two pixels; 3 bytes are too few for one pixel; x is negative.
  EXPECT_FALSE(texture->WriteRegion(3, 1, 2, 1, Bytes(8, 1)).ok());
  EXPECT_FALSE(texture->WriteRegion(0, 0, 1, 1, Bytes(3, 1)).ok());
  EXPECT_FALSE(texture->WriteRegion(-1, 0, 1, 1, red).ok());
  const std::uint64_t beforeResize = texture->version();
  // Six rows are added on top: the red pixel moves from row 1 to row 1 + 6 = 7, and row 1 is now
  // new and empty. Code that keeps row numbers has to recompute them after a resize.
  texture->Resize(4, 8);
  EXPECT_GT(texture->version(), beforeResize);
  EXPECT_EQ(texture->height(), 8);
  EXPECT_EQ(texture->GetPixel(0, 7), 0xFF0000FFu);
  EXPECT_EQ(texture->GetPixel(0, 1), 0u);
}

TEST(AssetTypesTest, AtlasHandsOutNamedSpritesOfItsTexture) {
  // The second rectangle ends exactly on the edge of the 8 by 8 picture (4 + 4 and 2 + 6), which
  // must still be accepted.
  const std::string atlas = R"({"texture": "atlas/common.png",
    "sprites": [{"name": "ok", "rect": [0, 0, 4, 2]}, {"name": "cancel", "rect": [4, 2, 4, 6]}]})";
  auto bundle = BundleOf({{"atlas/common.png", AssetType::Texture2D, testing::MakePng(8, 8)},
                          {"atlas/Common", AssetType::SpriteAtlas, testing::ToBytes(atlas)}});
  auto* loaded = bundle->LoadAsset<SpriteAtlas>("atlas/Common");
  ASSERT_NE(loaded, nullptr);
  // Names come in the order of the JSON; sorted, cancel would be first.
  EXPECT_THAT(loaded->GetSpriteNames(), ElementsAre("ok", "cancel"));
  Sprite* cancel = loaded->GetSprite("cancel");
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->rect(), (Rect{4, 2, 4, 6}));
  // Compares pointers: the sprite refers to the very texture object that the bundle hands out, not
  // to a second copy.
  EXPECT_EQ(cancel->texture(), bundle->LoadAsset("atlas/common.png"));
  EXPECT_EQ(loaded->GetSprite("cancel"), cancel);
  EXPECT_EQ(loaded->GetSprite("missing"), nullptr);
}

TEST(AssetTypesTest, AtlasWithASpriteOutsideItsTextureOrWithoutTextureIsAbsent) {
  // One atlas has a rectangle ending at 6 + 4 = 10 in a picture 8 wide, one names a texture the
  // bundle does not hold, and one names itself, which is no texture and must not send the loader
  // round in a loop.
  auto bundle = BundleOf(
      {{"t.png", AssetType::Texture2D, testing::MakePng(8, 8)},
       {"outside", AssetType::SpriteAtlas,
        testing::ToBytes(R"({"texture": "t.png", "sprites": [{"name": "a", "rect": [6, 0, 4, 2]}]})")},
       {"no-texture", AssetType::SpriteAtlas, testing::ToBytes(R"({"texture": "none.png", "sprites": []})")},
       {"self", AssetType::SpriteAtlas, testing::ToBytes(R"({"texture": "self", "sprites": []})")}});
  LogCapture log;
  EXPECT_EQ(bundle->LoadAsset("outside"), nullptr);
  EXPECT_EQ(bundle->LoadAsset("no-texture"), nullptr);
  EXPECT_EQ(bundle->LoadAsset("self"), nullptr);
}

TEST(AssetTypesTest, AtlasSpriteBordersAreOptionalAndMustFitTheirRect) {
  // Builds an atlas with one 8 by 4 sprite; the argument is pasted in after the rectangle, so an
  // empty string leaves the border out.
  auto atlas = [](const std::string& border) {
    return testing::ToBytes(R"({"texture": "t.png", "sprites": [{"name": "a", "rect": [0, 0, 8, 4])" + border + "}]}");
  };
  // Border values 0 and 2 share the width, 1 and 3 the height. [3, 1, 5, 3] uses both up exactly
  // (3 + 5 = 8, 1 + 3 = 4) and is accepted; 4 + 5 = 9 is too wide. A negative value or a list of
  // three is refused too.
  auto bundle = BundleOf({{"t.png", AssetType::Texture2D, testing::MakePng(8, 8)},
                          {"plain", AssetType::SpriteAtlas, atlas("")},
                          {"bordered", AssetType::SpriteAtlas, atlas(R"(, "border": [3, 1, 5, 3])")},
                          {"too-wide", AssetType::SpriteAtlas, atlas(R"(, "border": [4, 0, 5, 0])")},
                          {"negative", AssetType::SpriteAtlas, atlas(R"(, "border": [-1, 0, 0, 0])")},
                          {"short", AssetType::SpriteAtlas, atlas(R"(, "border": [1, 1, 1])")}});
  LogCapture log;
  auto* plain = bundle->LoadAsset<SpriteAtlas>("plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetSprite("a")->border(), Vector4(0));
  auto* bordered = bundle->LoadAsset<SpriteAtlas>("bordered");
  ASSERT_NE(bordered, nullptr);
  EXPECT_EQ(bordered->GetSprite("a")->border(), Vector4(3, 1, 5, 3));
  for (const char* refused : {"too-wide", "negative", "short"}) EXPECT_EQ(bundle->LoadAsset(refused), nullptr) << refused;
}

TEST(AssetTypesTest, ManifestAnswersHashesAndTransitiveDependenciesThroughACycle) {
  // ui needs atlas, atlas needs font and ui, and font needs atlas: a cycle that a walk without a
  // record of visited bundles would never leave. lua has no dependencies key, which counts as an
  // empty list.
  const std::string manifest = R"({"bundles": [
    {"name": "ui.assetbundle", "hash": "00112233445566778899AABBCCDDEEFF", "dependencies": ["atlas.assetbundle"]},
    {"name": "atlas.assetbundle", "hash": "0000000000000000000000000000000a",
     "dependencies": ["font.assetbundle", "ui.assetbundle"]},
    {"name": "font.assetbundle", "hash": "ffffffffffffffffffffffffffffffff", "dependencies": ["atlas.assetbundle"]},
    {"name": "lua.assetbundle", "hash": "0123456789abcdef0123456789abcdef"}]})";
  auto bundle = BundleOf({{"AssetBundleManifest", AssetType::BundleManifest, testing::ToBytes(manifest)}});
  auto* loaded = bundle->LoadAsset<BundleManifest>("AssetBundleManifest");
  ASSERT_NE(loaded, nullptr);
  EXPECT_THAT(loaded->GetAllAssetBundles(),
              ElementsAre("ui.assetbundle", "atlas.assetbundle", "font.assetbundle", "lua.assetbundle"));
  // The hash was written in capitals; ToHex answers in lower case.
  EXPECT_EQ(loaded->GetAssetBundleHash("ui.assetbundle").ToHex(), "00112233445566778899aabbccddeeff");
  EXPECT_TRUE(loaded->GetAssetBundleHash("unknown").IsZero());
  EXPECT_THAT(loaded->GetDirectDependencies("ui.assetbundle"), ElementsAre("atlas.assetbundle"));
  // From ui the walk reaches atlas and font, and atlas also leads back to ui; the bundle asked
  // about is left out of its own list.
  EXPECT_THAT(loaded->GetAllDependencies("ui.assetbundle"), ElementsAre("atlas.assetbundle", "font.assetbundle"));
  EXPECT_THAT(loaded->GetAllDependencies("font.assetbundle"), ElementsAre("atlas.assetbundle", "ui.assetbundle"));
  EXPECT_TRUE(loaded->GetAllDependencies("lua.assetbundle").empty());
  EXPECT_TRUE(loaded->GetAllDependencies("unknown").empty());
}

TEST(AssetTypesTest, ManifestWithABadHashOrARepeatedNameIsAbsent) {
  // The first manifest has a hash of two digits instead of 32. In the second both hashes are well
  // formed, so the repeated name is the only reason left to refuse it.
  auto bundle = BundleOf(
      {{"short-hash", AssetType::BundleManifest, testing::ToBytes(R"({"bundles": [{"name": "a", "hash": "12"}]})")},
       {"twice", AssetType::BundleManifest,
        testing::ToBytes(R"({"bundles": [{"name": "a", "hash": "00000000000000000000000000000000"},
                                         {"name": "a", "hash": "00000000000000000000000000000000"}]})")}});
  LogCapture log;
  EXPECT_EQ(bundle->LoadAsset("short-hash"), nullptr);
  EXPECT_EQ(bundle->LoadAsset("twice"), nullptr);
  // The manifest with the repeated name was loaded last, so its error is the last line.
  EXPECT_THAT(log.Lines().back().text, HasSubstr("lists 'a' twice"));
}

}  // namespace
}  // namespace kingdoms
