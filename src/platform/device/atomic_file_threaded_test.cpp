// Replaces of one file from several threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/device/atomic_file.h"
#include "platform/device/scoped_temp_folder.h"

namespace kingdoms {
namespace {

TEST(ReplaceFileAtomicallyThreadedTest, WritersOfOneTargetInOneProcessNeverShareATemporaryFile) {
  ScopedTempFolder folder;
  const std::string target = folder.Path() + "/AssetBundles";
  constexpr int kWriters = 8;
  constexpr int kRounds = 40;
  // Each writer's text is long and its own, so a shared temporary file would mix or cut them.
  std::vector<std::string> texts;
  for (int w = 0; w < kWriters; ++w) texts.push_back(std::string(64 * 1024 + w, static_cast<char>('a' + w)));
  std::vector<int> failures(kWriters, 0);
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int r = 0; r < kRounds; ++r) {
        if (!ReplaceFileAtomically(target, std::string_view(texts[w])).ok()) ++failures[w];
      }
    });
  }
  for (std::thread& t : writers) t.join();
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(failures[w], 0) << "writer " << w;
  std::ifstream in(target, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(std::find(texts.begin(), texts.end(), text.str()), texts.end()) << "one writer's text, whole";
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.Path())) ++entries;
  EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace kingdoms
