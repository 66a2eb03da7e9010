/*
 * Gives each event constant the hash of a fixed text and lists the same pairs for export. One
 * table holds name and text, and a constant is tied to its row by the index passed to HashOf, so
 * table order and definition order must stay in step. The constants get their values during static
 * initialization, so initializers in other source files must not count on them.
 */
#include "scripting/message_name.h"

#include "scripting/string_hash.h"

namespace kingdoms {
namespace {

// Constant name, hashed text.
struct Entry {
  // The name is what All() exports; only the text goes into the hash. They differ in three rows:
  // MN_TEST_MSG hashes "TestMsg", for example.
  std::string_view name;
  std::string_view text;
};

// Inserting or moving a row shifts the index of each row after it, and the HashOf calls below must
// follow. Changing a text changes the identifier's value.
constexpr Entry kEntries[] = {
    {"MN_TEST_MSG", "TestMsg"},
    {"MnCoinsSystemOnCoinsUpdated", "MnCoinsSystemOnCoinsUpdated"},
    {"MnOnPlayerWon", "MnOnPlayerWon"},
    {"MnOnPlayerLose", "MnOnPlayerLose"},
    {"MnOnEndGame", "MnOnEndGame"},
    {"MnOnUpdateScoreFromScoreSystem", "MnOnUpdateScoreFromScoreSystem"},
    {"MnOnUpdateStepFromMoveSystem", "MnOnUpdateStepFromMoveSystem"},
    {"MnOnRequestUpdateMainGameUi2System", "MnOnRequestUpdateMainGameUi2System"},
    {"MnOnTileDestroyed", "MnOnTileDestroyed"},
    {"MnOnSlotDestroyed", "MnOnSlotDestroyed"},
    {"MnOnBlockerDestroyed", "MnOnBlockerDestroyed"},
    {"MnOnCollectibleCollected", "MnOnCollectibleCollected"},
    {"OnUpdateGameBattleData2Ui", "OnUIUpdateScoreFromGameBattleData"},
    {"OnOpenEndGameAwardPopup", "OpenEndGameAwardPopup"},
    {"OnOpenWinUi", "OnOpenWinUi"},
    {"OnOpenLoseUi", "OnOpenLoseUi"},
    {"OnOpenLevelGoalsUi", "OnOpenLevelGoalsUi"},
    {"OnOpenLoseOutOfMovesUi", "OnOpenLoseOutOfMovesUi"},
};

// The index is not checked; it must be below the number of rows, so 0 to 17 here.
std::int32_t HashOf(size_t index) { return GetSting2Hash(kEntries[index].text); }

}  // namespace

const std::int32_t MessageName::MN_TEST_MSG = HashOf(0);
const std::int32_t MessageName::MnCoinsSystemOnCoinsUpdated = HashOf(1);
const std::int32_t MessageName::MnOnPlayerWon = HashOf(2);
const std::int32_t MessageName::MnOnPlayerLose = HashOf(3);
const std::int32_t MessageName::MnOnEndGame = HashOf(4);
const std::int32_t MessageName::MnOnUpdateScoreFromScoreSystem = HashOf(5);
const std::int32_t MessageName::MnOnUpdateStepFromMoveSystem = HashOf(6);
const std::int32_t MessageName::MnOnRequestUpdateMainGameUi2System = HashOf(7);
const std::int32_t MessageName::MnOnTileDestroyed = HashOf(8);
const std::int32_t MessageName::MnOnSlotDestroyed = HashOf(9);
const std::int32_t MessageName::MnOnBlockerDestroyed = HashOf(10);
const std::int32_t MessageName::MnOnCollectibleCollected = HashOf(11);
// Row 12 hashes "OnUIUpdateScoreFromGameBattleData", not the constant's own name.
const std::int32_t MessageName::OnUpdateGameBattleData2Ui = HashOf(12);
const std::int32_t MessageName::OnOpenEndGameAwardPopup = HashOf(13);
const std::int32_t MessageName::OnOpenWinUi = HashOf(14);
const std::int32_t MessageName::OnOpenLoseUi = HashOf(15);
const std::int32_t MessageName::OnOpenLevelGoalsUi = HashOf(16);
const std::int32_t MessageName::OnOpenLoseOutOfMovesUi = HashOf(17);

// Hashes the rows again instead of reading the constants. The names are views of string literals
// and stay valid for the whole run.
std::vector<std::pair<std::string_view, std::int32_t>> MessageName::All() {
  std::vector<std::pair<std::string_view, std::int32_t>> all;
  for (size_t i = 0; i < std::size(kEntries); ++i) all.emplace_back(kEntries[i].name, HashOf(i));
  return all;
}

}  // namespace kingdoms
