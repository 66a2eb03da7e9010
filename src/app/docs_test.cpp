// The user documentation stays reachable: the README links every page of docs/, and every link
// between the pages leads to a page that exists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace kingdoms {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Docs, TheReadmeLinksEveryPageAndEveryLinkLeadsToAPage) {
  const fs::path root = KINGDOMS_SOURCE_DIR;
  const std::string readme = ReadFile(root / "README.md");
  int pages = 0;
  for (const auto& entry : fs::directory_iterator(root / "docs")) {
    if (entry.path().extension() != ".md") continue;
    ++pages;
    const std::string name = entry.path().filename().string();
    EXPECT_THAT(readme, ::testing::HasSubstr("(docs/" + name + ")")) << name << " is not linked from the README";
    const std::string page = ReadFile(entry.path());
    const std::regex link(R"(\]\(([^)#:]+\.md)\))");
    for (std::sregex_iterator it(page.begin(), page.end(), link), end; it != end; ++it) {
      EXPECT_TRUE(fs::exists(entry.path().parent_path() / (*it)[1].str())) << name << " links " << (*it)[1];
    }
  }
  EXPECT_GE(pages, 6);
}

}  // namespace
}  // namespace kingdoms
