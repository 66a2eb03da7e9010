// The event bus with native listeners: order, signatures, removal, permanence, the table print
// and the scene-load clean-up driven by the "MessengerHelper" object.
#include "scripting/messenger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/core_test_support.h"
#include "platform/core/scene.h"
#include "scripting/message_name.h"
#include "scripting/messenger_helper.h"

namespace kingdoms {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::PlayerTest;

constexpr int kEvent = 7;
constexpr int kOther = 8;

// NoteFree and Listener::OnScore cannot capture the fixture, so they reach its journal through
// this pointer, which is set only while a fixture lives.
std::vector<std::string>* g_journal = nullptr;
void NoteFree(int value) { g_journal->push_back("free " + std::to_string(value)); }

class Listener : public Component {
 public:
  void OnScore(int value) { g_journal->push_back(name() + " " + std::to_string(value)); }
};

class MessengerTest : public PlayerTest {
 protected:
  MessengerTest() {
    // The bus is static state shared by all tests, so entries and permanent marks from an earlier
    // test must be dropped before this one starts.
    Messenger::Reset();
    g_journal = &journal;
    infoId_ = PlatformLog::Subscribe([this](const std::string& line, const std::string&, LogType type) {
      // Keeps plain log lines only; warnings and errors do not enter the list that the print test
      // compares.
      if (type == LogType::Log) info.push_back(line);
    });
  }
  ~MessengerTest() override {
    // The subscription captures this, so it has to end before the fixture does. The same holds for
    // the listeners from Noting, which the Reset below drops.
    PlatformLog::Unsubscribe(infoId_);
    Messenger::Reset();
    g_journal = nullptr;
  }

  // A listener that notes `tag` and its arguments.
  template <class... A>
  Callback<A...> Noting(std::string tag) {
    // Each call wraps a new lambda and so gets a new unique key. Two callbacks with the same tag
    // are different listeners, and a test that wants to remove one must keep a copy of it.
    return Callback<A...>([this, tag](A... args) {
      std::string line = tag;
      ((line += " " + Text(args)), ...);
      journal.push_back(line);
    });
  }
  template <class T>
  static std::string Text(const T& value) {
    if constexpr (std::is_same_v<T, std::string>) {
      return value;
    } else if constexpr (std::is_same_v<T, bool>) {
      return value ? "true" : "false";
    } else {
      // std::to_string writes floating-point values with six decimals, so 1.5f is noted as
      // "1.500000".
      return std::to_string(value);
    }
  }

  std::vector<std::string> info;

 private:
  int infoId_ = 0;
};

TEST_F(MessengerTest, ListenersRunInTheOrderTheyWereAddedForEveryArity) {
  // Each arity gets its own identifier, because an identifier keeps one signature and would refuse
  // the next arity.
  ASSERT_TRUE(Messenger::AddListener(1, Noting<>("a")));
  ASSERT_TRUE(Messenger::AddListener(1, Noting<>("b")));
  ASSERT_TRUE(Messenger::AddListener(2, Noting<int>("a")));
  ASSERT_TRUE(Messenger::AddListener(2, Noting<int>("b")));
  ASSERT_TRUE(Messenger::AddListener(3, Noting<int, std::string>("a")));
  ASSERT_TRUE(Messenger::AddListener(3, Noting<int, std::string>("b")));
  ASSERT_TRUE(Messenger::AddListener(4, Noting<float, bool, std::int64_t>("a")));
  ASSERT_TRUE(Messenger::AddListener(4, Noting<float, bool, std::int64_t>("b")));

  ASSERT_TRUE(Messenger::Broadcast(1));
  ASSERT_TRUE(Messenger::Broadcast(2, 5));
  // The types are spelled out so that "six" travels as std::string; deduced, it would be a const
  // char*, which has no ParamTypeOf. The outer parentheses keep the comma in the template list
  // from splitting the macro argument.
  ASSERT_TRUE((Messenger::Broadcast<int, std::string>(3, 6, "six")));
  // The third type is deduced from the int64_t operand of the shift, and the result,
  // 1099511627776, would not fit an int.
  ASSERT_TRUE(Messenger::Broadcast(4, 1.5f, true, std::int64_t{1} << 40));
  ASSERT_TRUE(Messenger::Broadcast(99, 1)) << "an identifier without entry broadcasts to nobody";

  EXPECT_THAT(journal, ElementsAre("a", "b", "a 5", "b 5", "a 6 six", "b 6 six", "a 1.500000 true 1099511627776",
                                   "b 1.500000 true 1099511627776"));
}

TEST_F(MessengerTest, AListenerOfAnotherSignatureIsRefusedAndTheExistingOneKept) {
  struct Case {
    const char* name;
    AnyCallback existing;
    AnyCallback added;
    const char* currentType;
    const char* addedType;
  };
  // Callback<A...> can only make the kCallback kind, so the Action is built directly. It has the
  // same single int parameter as the listener it meets, which leaves the kind as the only
  // difference.
  const AnyCallback action = AnyCallback(CallbackSignature::Of<int>(CallbackKind::kAction), CallbackKey::Unique(),
                                         [](std::span<const MessageArg>) {});
  const Case cases[] = {
      {"no argument, then one", Noting<>("kept").any(), Noting<int>("x").any(), "Callback", "Callback<int>"},
      {"int, then string", Noting<int>("kept").any(), Noting<std::string>("x").any(), "Callback<int>",
       "Callback<string>"},
      {"one, then two", Noting<int>("kept").any(), Noting<int, int>("x").any(), "Callback<int>", "Callback<int,int>"},
      {"callback, then action", Noting<int>("kept").any(), action, "Callback<int>", "Action<int>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this reset the listener kept by the previous case would still fix the signature, and
    // adding this case's existing listener could be refused.
    Messenger::Reset();
    journal.clear();
    ASSERT_TRUE(Messenger::AddListener(kEvent, c.existing));

    const MessengerStatus status = Messenger::AddListener(kEvent, c.added);
    EXPECT_EQ(status.error, MessengerStatus::Error::kListenerException);
    EXPECT_EQ(status.message, "Attempting to add listener with inconsistent signature for event type 7. Current "
                              "listeners have type " +
                                  std::string(c.currentType) + " and listener being added has type " + c.addedType);
    // A refusal must leave the entry as it was: still one listener, still under the first
    // signature.
    EXPECT_EQ(Messenger::ListenerCount(kEvent), 1u);
    EXPECT_EQ(Messenger::ListenerSignature(kEvent)->Name(), c.currentType);
  }
  // The kept no-argument listener of the first case still answers.
  Messenger::Reset();
  ASSERT_TRUE(Messenger::AddListener(kEvent, Noting<>("kept")));
  ASSERT_FALSE(Messenger::AddListener(kEvent, Noting<int>("x")));
  ASSERT_TRUE(Messenger::Broadcast(kEvent));
  EXPECT_THAT(journal, ElementsAre("kept"));
}

TEST_F(MessengerTest, ABroadcastOfAnotherSignatureCallsNobody) {
  ASSERT_TRUE(Messenger::AddListener(kEvent, Noting<int>("a")));

  // Four ways to miss Callback<int>: no argument, a string that merely looks like a number, one
  // argument too many, and an int64_t whose value would fit an int. The last shows that the type
  // decides and not the value.
  const MessengerStatus none = Messenger::Broadcast(kEvent);
  const MessengerStatus text = Messenger::Broadcast<std::string>(kEvent, "5");
  const MessengerStatus two = Messenger::Broadcast(kEvent, 5, 6);
  const MessengerStatus wide = Messenger::Broadcast(kEvent, std::int64_t{5});
  for (const MessengerStatus* status : {&none, &text, &two, &wide}) {
    EXPECT_EQ(status->error, MessengerStatus::Error::kBroadcastException);
    EXPECT_EQ(status->message,
              "Broadcasting message \"7\" but listeners have a different signature than the broadcaster.");
  }
  EXPECT_EQ(none.Describe(),
            "BroadcastException: Broadcasting message \"7\" but listeners have a different signature than the "
            "broadcaster.");
  EXPECT_THAT(journal, IsEmpty());
  // The failed broadcasts do not cost the listener its registration.
  EXPECT_EQ(Messenger::ListenerCount(kEvent), 1u);
}

TEST_F(MessengerTest, RemovingMatchesTheSameListenerAndDropsTheEmptyEntry) {
  GameObject* go = GameObject::Create("target");
  auto* target = go->AddComponent<Listener>();
  // Kept in a variable because its removal further down needs a copy with the same unique key.
  const Callback<int> lambda = Noting<int>("lambda");
  ASSERT_TRUE(Messenger::AddListener(kEvent, lambda));
  ASSERT_TRUE(Messenger::AddListener(kEvent, Callback<int>::FromFunction(&NoteFree)));
  ASSERT_TRUE(Messenger::AddListener(kEvent, Callback<int>::FromMethod(target, &Listener::OnScore)));
  ASSERT_TRUE(Messenger::AddListener(kOther, Noting<>("other")));

  // Not registered: another lambda, a listener of another signature, an unknown identifier.
  Messenger::RemoveListener(kEvent, Noting<int>("lambda"));
  Messenger::RemoveListener(kEvent, Noting<>("other"));
  // The lambda has no captures, so it converts to a function pointer and gets a native key instead
  // of a unique one; its string signature alone already rules out a match.
  Messenger::RemoveListener(kEvent, Callback<std::string>::FromFunction([](std::string) {}));
  // An unknown identifier is ignored and gains no entry, as the EventTypes check below confirms.
  Messenger::RemoveListener(12345, lambda);
  EXPECT_EQ(Messenger::ListenerCount(kEvent), 3u);
  EXPECT_THAT(Messenger::EventTypes(), ElementsAre(kEvent, kOther));

  // Equal by copy, by function, by target and method.
  Messenger::RemoveListener(kEvent, Callback<int>::FromMethod(target, &Listener::OnScore));
  // The broadcast value shows who is left after each removal: 1 reaches the lambda and the free
  // function, 2 only the lambda, and 3 nobody. The member listener never notes a line, since it
  // went first.
  ASSERT_TRUE(Messenger::Broadcast(kEvent, 1));
  Messenger::RemoveListener(kEvent, Callback<int>::FromFunction(&NoteFree));
  ASSERT_TRUE(Messenger::Broadcast(kEvent, 2));
  Messenger::RemoveListener(kEvent, lambda);
  // The entry is gone by now, and broadcasting to an identifier without one still succeeds.
  ASSERT_TRUE(Messenger::Broadcast(kEvent, 3));

  EXPECT_THAT(journal, ElementsAre("lambda 1", "free 1", "lambda 2"));
  EXPECT_THAT(Messenger::EventTypes(), ElementsAre(kOther)) << "the last removal drops the entry";
}

TEST_F(MessengerTest, ASecondRegistrationIsCalledTwiceAndRemovedOnce) {
  const Callback<int> listener = Noting<int>("x");
  ASSERT_TRUE(Messenger::AddListener(kEvent, listener));
  ASSERT_TRUE(Messenger::AddListener(kEvent, listener));
  ASSERT_TRUE(Messenger::Broadcast(kEvent, 1));
  // Takes away one of the two equal registrations, so the next broadcast adds a single "x 2" where
  // the first one noted "x 1" twice.
  Messenger::RemoveListener(kEvent, listener);
  ASSERT_TRUE(Messenger::Broadcast(kEvent, 2));
  EXPECT_THAT(journal, ElementsAre("x 1", "x 1", "x 2"));
}

TEST_F(MessengerTest, ADestroyedTargetIsNotCalled) {
  GameObject* go = GameObject::Create("gone");
  auto* target = go->AddComponent<Listener>();
  ASSERT_TRUE(Messenger::AddListener(kEvent, Callback<int>::FromMethod(target, &Listener::OnScore)));
  // FromMethod holds the component by handle. Once the object is destroyed the handle yields null,
  // the invoker skips the call, and the broadcast still reports success.
  DestroyImmediate(go);
  ASSERT_TRUE(Messenger::Broadcast(kEvent, 1));
  EXPECT_THAT(journal, IsEmpty());
}

TEST_F(MessengerTest, ListenersChangedDuringABroadcastCountFromTheNextOne) {
  // Declared empty first and assigned afterwards, because the lambda captures it by reference and
  // needs the finished callback, with its unique key, to remove itself. It must outlive both
  // broadcasts.
  Callback<> self;
  self = Callback<>([&] {
    journal.push_back("self");
    Messenger::RemoveListener(kEvent, self);
    ASSERT_TRUE(Messenger::AddListener(kEvent, Noting<>("late")));
  });
  ASSERT_TRUE(Messenger::AddListener(kEvent, self));
  ASSERT_TRUE(Messenger::AddListener(kEvent, Noting<>("second")));
  ASSERT_TRUE(Messenger::Broadcast(kEvent));
  ASSERT_TRUE(Messenger::Broadcast(kEvent));
  // The first broadcast notes "self" and "second": the removal does not make it skip the next
  // listener, and the one just added waits. The second broadcast notes "second" and "late", since
  // "self" is gone and "late" was appended at the end.
  EXPECT_THAT(journal, ElementsAre("self", "second", "second", "late"));
}

TEST_F(MessengerTest, CleanupKeepsPermanentIdentifiersOnly) {
  ASSERT_TRUE(Messenger::AddListener(kEvent, Noting<>("permanent")));
  ASSERT_TRUE(Messenger::AddListener(kOther, Noting<>("gone")));
  Messenger::MarkAsPermanent(kEvent);
  // Marking twice must leave one entry in the permanent list, not two.
  Messenger::MarkAsPermanent(kEvent);
  EXPECT_THAT(Messenger::PermanentMessages(), ElementsAre(kEvent));

  Messenger::Cleanup();
  EXPECT_THAT(Messenger::EventTypes(), ElementsAre(kEvent));
  // Removes the entry although its identifier is permanent; the mark protects against Cleanup
  // only.
  Messenger::RemovedUIMgrOnBroad(kEvent);
  EXPECT_THAT(Messenger::EventTypes(), IsEmpty());
  ASSERT_TRUE(Messenger::Broadcast(kEvent));
  EXPECT_THAT(journal, IsEmpty());
}

TEST_F(MessengerTest, PrintEventTableWritesOneLinePerIdentifier) {
  ASSERT_TRUE(Messenger::AddListener(kEvent, Noting<int>("a")));
  ASSERT_TRUE(Messenger::AddListener(kEvent, Noting<int>("b")));
  // Called on its own, this creates the entry and checks the signature but registers nobody, which
  // gives the "no listeners x0" line below.
  ASSERT_TRUE(Messenger::OnListenerAdding(kOther, Noting<>("c").any()));
  ASSERT_TRUE(Messenger::AddListener(-3, Noting<std::string, double>("d")));
  // Drops whatever was logged during the set-up, so that only the table itself is compared.
  info.clear();
  Messenger::PrintEventTable();
  // Rows are expected in the order in which the identifiers were first used, not sorted: -3 comes
  // last. The closing "\n" is a log line of its own.
  EXPECT_THAT(info, ElementsAre("\t\t\t=== MESSENGER PrintEventTable ===", "\t\t\t7\t\tCallback<int> x2",
                                "\t\t\t8\t\tno listeners x0", "\t\t\t-3\t\tCallback<string,double> x1", "\n"));
}

class MessengerHelperTest : public MessengerTest {
 protected:
  MessengerHelperTest() {
    SceneManager::RegisterScene("Battle", [](Scene&) { GameObject::Create("BattleRoot"); });
  }
};

TEST_F(MessengerHelperTest, SceneLoadsForgetListenersExceptPermanentOnes) {
  ASSERT_TRUE(Messenger::AddListener(MessageName::MnOnPlayerWon, Noting<>("won")));
  ASSERT_TRUE(Messenger::AddListener(MessageName::MnOnPlayerLose, Noting<>("lose")));
  GameObject* helperObject = GameObject::Find(MessengerHelper::kObjectName);
  ASSERT_NE(helperObject, nullptr) << "the first use of the bus creates the helper";
  EXPECT_THAT(Messenger::PermanentMessages(), IsEmpty()) << "marked on the helper's first frame";
  // Runs the helper's Start, which marks MnOnPlayerWon. Without this frame before the first load,
  // the clean-up could drop the "won" listener as well.
  player.Step(0.016);
  EXPECT_THAT(Messenger::PermanentMessages(), ElementsAre(MessageName::MnOnPlayerWon));

  // The second pass matters for "lose again": it is registered after the first load and must be
  // forgotten by the second, so the journal ends with "won" twice and no "lose" line.
  for (int load = 0; load < 2; ++load) {
    ASSERT_TRUE(SceneManager::LoadScene("Battle"));
    ASSERT_TRUE(Messenger::Broadcast(MessageName::MnOnPlayerWon));
    ASSERT_TRUE(Messenger::Broadcast(MessageName::MnOnPlayerLose));
    ASSERT_TRUE(Messenger::AddListener(MessageName::MnOnPlayerLose, Noting<>("lose again")));
  }
  EXPECT_EQ(GameObject::Find(MessengerHelper::kObjectName), helperObject) << "kept across scene loads";
  EXPECT_THAT(journal, ElementsAre("won", "won"));
}

TEST_F(MessengerHelperTest, ADestroyedHelperIsMadeAgainAtTheNextUse) {
  // Marking is also a use of the bus and creates the first helper. kEvent never gets a listener,
  // so it adds nothing to the EventTypes check at the end.
  Messenger::MarkAsPermanent(kEvent);
  GameObject* first = GameObject::Find(MessengerHelper::kObjectName);
  ASSERT_NE(first, nullptr);
  DestroyImmediate(first);
  ASSERT_TRUE(Messenger::AddListener(kOther, Noting<>("other")));
  ASSERT_NE(GameObject::Find(MessengerHelper::kObjectName), nullptr);
  // No frame is stepped for the new helper: it subscribes to scene loads in OnCreated, so the
  // clean-up does not depend on its Start having run.
  ASSERT_TRUE(SceneManager::LoadScene("Battle"));
  EXPECT_THAT(Messenger::EventTypes(), IsEmpty()) << "the new helper cleans up";
}

}  // namespace
}  // namespace kingdoms
