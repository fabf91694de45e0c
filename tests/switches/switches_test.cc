// Switch lookup and quoted values over command tails set through the test env.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/runtime.h"
#include "tests/support/test_env.h"
#include "switches/switches.h"

namespace karvo {
namespace {

// Starts a run whose command line is `arguments`; the env must outlive the queries.
void StartWith(TestEnv& env, std::vector<std::string> arguments) {
  env.arguments = std::move(arguments);
  StartRun(&env);
}

std::string Value(unsigned char letter) {
  return std::string(SwitchValue(letter).View());
}

struct TailCase {
  const char* tail;  // the whole command tail, as one argument
  char letter;
  int index;  // FindSwitch
  const char* value;
};

TEST(SwitchValueTest, CommandTails) {
  const TailCase cases[] = {
      // The usage example, cut into five parameters.
      {"/B\"Night Harbor ][\" /N\"Joe Caller\"", 'B', 1, "Night Harbor ]["},
      {"/B\"Night Harbor ][\" /N\"Joe Caller\"", 'N', 4, "Joe Caller"},
      {"-b[Night Harbor]", 'B', 1, "Night Harbor"},
      {"/BNight Harbor", 'B', 1, "Night"},
      {"/B'Night Harbor'", 'B', 1, "Night Harbor"},
      {"/B[Night     Harbor]", 'B', 1, "Night Harbor"},
      {"/B[Night\t\x01 Harbor]", 'B', 1, "Night Harbor"},
      {"/B[ Night]", 'B', 1, " Night"},
      {"/B[Harbor]", 'B', 1, "Harbor"},
      {"/B[]", 'B', 1, ""},
      {"/B", 'B', 1, ""},
      {"/B[", 'B', 1, ""},
      {"/B[Night Harbor", 'B', 1, "Night Harbor"},
      {"/B'Night's Harbor'", 'B', 1, "Night'"},
      {"/B]Night]", 'B', 1, "]Night]"},
      {"/Bone /Btwo", 'B', 1, "one"},
      {"/B[Night /N[Joe]", 'B', 1, "Night /N[Joe"},
      {"/B[Night /N[Joe]", 'N', 2, "Joe"},
      // A closing character inside the first piece: the last byte goes, the closing one stays.
      {"/B[Ni]ght", 'B', 1, "Ni]gh"},
      // The join ends at the first piece ending in the closing character, even a lone one.
      {"/B\"Night \" Harbor\"", 'B', 1, "Night "},
      // Each quote kind closes only itself.
      {"/B[\"Night' Harbor]", 'B', 1, "\"Night' Harbor"},
      {"/B\"[Night] Harbor\"", 'B', 1, "[Night] Harbor"},
      {"/Bxyz", 'b', 1, "xyz"},
      {"-Bone /btwo", 'b', 1, "one"},
      {"/N\"Joe\" /B[Night Harbor]", 'B', 2, "Night Harbor"},
  };
  for (const TailCase& c : cases) {
    SCOPED_TRACE(std::string(c.tail) + " switch " + c.letter);
    TestEnv env;
    StartWith(env, {c.tail});
    EXPECT_EQ(FindSwitch(c.letter), c.index);
    EXPECT_TRUE(SwitchPresent(c.letter));
    EXPECT_EQ(Value(c.letter), c.value);
  }
}

TEST(SwitchValueTest, QuotedValueJoinedAcrossArguments) {
  TestEnv env;
  StartWith(env, {"/B\"Night", "Harbor", "][\"", "/N\"Joe", "Caller\""});
  EXPECT_EQ(Value('B'), "Night Harbor ][");
  EXPECT_EQ(Value('N'), "Joe Caller");
  // The joined parameters are only read: asking again gives the same answers.
  EXPECT_EQ(Value('B'), "Night Harbor ][");
  EXPECT_EQ(FindSwitch('N'), 4);
}

TEST(SwitchMatchTest, NoParametersMeansNoSwitch) {
  TestEnv env;
  StartWith(env, {});
  for (int letter = 0; letter < 256; ++letter) {
    SCOPED_TRACE(letter);
    EXPECT_EQ(FindSwitch(static_cast<unsigned char>(letter)), 0);
    EXPECT_FALSE(SwitchPresent(static_cast<unsigned char>(letter)));
    EXPECT_EQ(Value(static_cast<unsigned char>(letter)), "");
  }
}

struct MatchCase {
  const char* tail;
  unsigned char letter;
  int index;
};

TEST(SwitchMatchTest, LeadCharacterAndLetter) {
  const MatchCase cases[] = {
      {"/b", 'B', 1},
      {"-B", 'B', 1},
      {"/B", 'b', 1},
      {"-h", 'H', 1},
      {"/?", '?', 1},
      {"-?", '?', 1},
      // Only "A" to "Z" fold: bytes one case bit away from a letter's neighbours stay apart.
      {"/[", '{', 0},
      {"/{", '[', 0},
      {"/@", '`', 0},
      {"/`", '@', 0},
      {"/\xC1", 0xE1, 0},
      {"/\xE1", 0xC1, 0},
      {"/\xE1", 0xE1, 1},
      // No lead character, or a lead character that is not the first byte.
      {"B", 'B', 0},
      {"x/B", 'B', 0},
      {"\\B", 'B', 0},
      {"+B", 'B', 0},
      {"//B", 'B', 0},
      {"//B", '/', 1},
      // One-byte parameters are no switch, even after a parameter whose second byte matches.
      {"/", '/', 0},
      {"/", 0, 0},
      {"-", 0, 0},
      {"xB /", 'B', 0},
      {"xN -", 'N', 0},
      {"- / /N", 'N', 3},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(std::string(c.tail) + " switch " + static_cast<char>(c.letter));
    TestEnv env;
    StartWith(env, {c.tail});
    EXPECT_EQ(FindSwitch(c.letter), c.index);
    EXPECT_EQ(SwitchPresent(c.letter), c.index != 0);
    if (c.index == 0) {
      EXPECT_EQ(Value(c.letter), "");
    }
  }
}

TEST(SwitchMatchTest, QuoteKindLooksAtTheFirstByteOnly) {
  const struct {
    const char* text;
    int kind;
  } cases[] = {
      {"", 0},  {"'", 1},  {"'x'", 1}, {"\"Night", 2}, {"[", 3},  {"[x]", 3},
      {"]", 0}, {"`x", 0}, {"x'", 0},  {" [x", 0},     {"{x", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(QuoteKind(ShortText(c.text)), c.kind);
  }
}

}  // namespace
}  // namespace karvo
