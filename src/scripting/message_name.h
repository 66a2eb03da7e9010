// MessageName: the event identifiers of the event bus, each the string hash of a fixed text.
// Scripts read them as integer constants; no native code compares them with anything.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace kingdoms {

struct MessageName {
  static const std::int32_t MN_TEST_MSG;
  static const std::int32_t MnCoinsSystemOnCoinsUpdated;
  static const std::int32_t MnOnPlayerWon;
  static const std::int32_t MnOnPlayerLose;
  static const std::int32_t MnOnEndGame;
  static const std::int32_t MnOnUpdateScoreFromScoreSystem;
  static const std::int32_t MnOnUpdateStepFromMoveSystem;
  static const std::int32_t MnOnRequestUpdateMainGameUi2System;
  static const std::int32_t MnOnTileDestroyed;
  static const std::int32_t MnOnSlotDestroyed;
  static const std::int32_t MnOnBlockerDestroyed;
  static const std::int32_t MnOnCollectibleCollected;
  static const std::int32_t OnUpdateGameBattleData2Ui;
  static const std::int32_t OnOpenEndGameAwardPopup;
  static const std::int32_t OnOpenWinUi;
  static const std::int32_t OnOpenLoseUi;
  static const std::int32_t OnOpenLevelGoalsUi;
  static const std::int32_t OnOpenLoseOutOfMovesUi;

  // Every constant with its name, in declaration order (for the script export).
  static std::vector<std::pair<std::string_view, std::int32_t>> All();
};

}  // namespace kingdoms
