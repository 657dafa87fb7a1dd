#include "tools/qz_cli/engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/qz_cli/output.h"

namespace qz::cli {
namespace {

using testing::HasSubstr;
using testing::Not;

std::string g_out;
std::vector<std::vector<std::string>> g_calls;
std::vector<std::string> g_unmatched;

void capture(QzPlatformCli*, char c) { g_out += c; }
void capture_text(std::string_view text) { g_out += text; }

void record_call(QzPlatformCli*, int argc, char** argv) { g_calls.emplace_back(argv, argv + argc); }

void record_unmatched(QzPlatformCli*, QzPlatformCliCommand* command) {
  g_unmatched.emplace_back(command->name);
}

class Engine : public testing::Test {
 protected:
  void SetUp() override {
    g_out.clear();
    g_calls.clear();
    g_unmatched.clear();
    set_output_sink(capture_text);
    cli_ = qzPlatformCliNewDefault();
    ASSERT_TRUE(cli_);
    cli_->putChar = capture;
    cli_->fallback = record_unmatched;
  }
  void TearDown() override {
    qzPlatformCliFree(cli_);
    set_output_sink(nullptr);
  }

  void type(std::string_view keys) {
    for (const char c : keys) {
      qzPlatformCliReceiveChar(cli_, c);
      qzPlatformCliProcess(cli_);
    }
  }

  std::string line() const { return std::string(cli_->line, cli_->lineLength); }

  void bind(const char* name, std::initializer_list<QzPlatformCliArgSpec> args) {
    QzPlatformCliBinding binding{.name = name, .handler = record_call};
    std::strcpy(binding.help, "the help of ");
    std::strcat(binding.help, name);
    for (const auto& spec : args) binding.args[binding.argCount++] = spec;
    ASSERT_TRUE(qzPlatformCliAddBinding(cli_, &binding));
  }

  QzPlatformCli* cli_ = nullptr;
};

TEST_F(Engine, AUniquePrefixRunsAsTheWholeCommand) {
  type("he\r");
  EXPECT_THAT(g_out, HasSubstr("Zarpo Cli> help \r\n * help\r\n\t\tPrint list of commands\r\n"));
  EXPECT_THAT(g_out, HasSubstr(" * sys exit\r\n\t\tstop ZarpoCli and exit\r\n"));
}

TEST_F(Engine, ACommonPrefixCompletesAndMatchesNothing) {
  type("sy\t");
  EXPECT_EQ(line(), "sys ");
  type("\t");
  EXPECT_THAT(g_out, HasSubstr("\r\nsys exit\r\nsys user get\r\nsys info get\r\n"));
  EXPECT_THAT(g_out, HasSubstr("Zarpo Cli> sys "));
  type("\r");
  EXPECT_EQ(g_unmatched, std::vector<std::string>{"sys "});
}

TEST_F(Engine, ALineHoldsSixtyTwoCharactersAndCompletionKeepsToIt) {
  type(std::string(70, 'x'));
  EXPECT_EQ(line(), std::string(62, 'x'));
  type("\r");

  const std::string long_name = "zz " + std::string(80, 'q');
  bind(long_name.c_str(), {});
  type("zz\t");
  EXPECT_EQ(line(), long_name.substr(0, 62));
  type("\r");
  EXPECT_EQ(g_unmatched.back(), long_name.substr(0, 62));
}

TEST_F(Engine, HistoryKeepsEachLineOnceNewestFirst) {
  type("one\r");
  type("two\r");
  type("one\r");
  type("\x1b[A");
  EXPECT_EQ(line(), "one");
  type("\x1b[A");
  EXPECT_EQ(line(), "two");
  type("\x1b[A");
  EXPECT_EQ(line(), "two");  // the oldest
  type("\x1b[B\x1b[B");
  EXPECT_EQ(line(), "");
  type("\x1b[B");
  EXPECT_EQ(line(), "");
  EXPECT_EQ(cli_->historyCount, 2);
}

TEST_F(Engine, EditingInTheMiddleOfTheLine) {
  type("sys uxer get");
  type("\x1b[D\x1b[D\x1b[D\x1b[D\x1b[D\x1b[D\x1b[D\x1b[C");
  type("\x7f");
  type("s");
  EXPECT_EQ(line(), "sys user get");
  EXPECT_EQ(cli_->cursor, 6);
  EXPECT_THAT(g_out, HasSubstr("\x1b[D\x1b[P\x1b[@s"));
}

TEST_F(Engine, ALineEndingInCarriageReturnAndLineFeedRunsOnce) {
  bind("t none", {});
  type("t none\r\n");
  type("t none\n\r");
  EXPECT_EQ(g_calls.size(), 2u);
}

TEST_F(Engine, AFullQueueDiscardsTheLine) {
  for (int i = 0; i < 70; ++i) qzPlatformCliReceiveChar(cli_, 'a');
  qzPlatformCliProcess(cli_);
  EXPECT_EQ(line(), "");
  type("\r");
  EXPECT_TRUE(g_unmatched.empty());
}

TEST_F(Engine, ArgumentsAreCheckedBeforeTheHandlerRuns) {
  const char* const star[] = {"*"};
  bind("t int", {{.type = kCliArgInteger}});
  bind(
      "t range",
      {{.type = kCliArgIntegerOrWord, .minimum = 0, .maximum = 5, .word_count = 1, .words = star}});
  bind("t real", {{.type = kCliArgReal, .real_minimum = 10.68f, .real_maximum = 200.45f}});
  bind("t three", {{.type = kCliArgInteger, .minimum = 1, .maximum = 9},
                   {.type = kCliArgReal, .real_minimum = 1, .real_maximum = 2},
                   {.type = kCliArgWord, .word_count = 1, .words = star}});
  struct Case {
    const char* line;
    bool runs;
    const char* printed;
  } cases[] = {
      {"t int 2147483647", true, ""},
      {"t int -2147483648", true, ""},
      {"t int 2147483648", false, "ARG[0] MUST BE AN INTEGER!\n"},
      {"t int 12abc", true, ""},
      {"t int abc", false, "ARG[0] MUST BE AN INTEGER!\n"},
      {"t range *", true, ""},
      {"t range 3", true, ""},
      {"t range 7", false, "ARG[0] MUST BE IN RANGE:[0, 5]\r\n"},
      {"t range x", false, "ARG[0] MUST BE IN RANGE:[0, 5] OR BE ONE OF THE FOLLOWING:\r\n*\r\n"},
      {"t real 10.68", true, ""},
      {"t real 200.45", true, ""},
      {"t real 10.67", false, "ARG[0] MUST BE IN RANGE:[10.68, 200.45]\r\n"},
      {"t real x", false, "ARG[0] MUST BE AN FLOAT!\n"},
      {"t three 1 2", false,
       "COMMAND HELP: the help of t three\r\nARG[0] MUST BE IN RANGE:[1, 9]\r\nARG[1] MUST BE IN "
       "RANGE:[1.00, 2.00]\r\nARG[2] MUST BE ONE OF THE FOLLOWING:\r\n*\r\n"},
      {"t three -h", false, "\tthe help of t three\r\n"},
  };
  for (const Case& test : cases) {
    g_calls.clear();
    g_out.clear();
    type(std::string(test.line) + "\r");
    EXPECT_EQ(g_calls.size(), test.runs ? 1u : 0u) << test.line;
    EXPECT_THAT(g_out, HasSubstr(test.printed)) << test.line;
  }
  g_calls.clear();
  type("t int 12abc\r");
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0], std::vector<std::string>{"12abc"});
  type("\x1b[A\x1b[A");
  EXPECT_EQ(line(), "t three -h");  // refused lines are remembered too
}

TEST(LiveCompletion, ShowsTheMissingRestAfterTheLineAndBlanksItAgain) {
  g_out.clear();
  set_output_sink(capture_text);
  QzPlatformCliConfig* config = qzPlatformCliDefaultConfig();
  config->liveCompletion = true;
  QzPlatformCli* cli = qzPlatformCliNew(config);
  ASSERT_TRUE(cli);
  cli->putChar = capture;
  for (const char c : std::string_view("sys e")) {
    qzPlatformCliReceiveChar(cli, c);
    qzPlatformCliProcess(cli);
  }
  EXPECT_THAT(g_out, HasSubstr("e\x1b[sxit\x1b[u"));
  g_out.clear();
  qzPlatformCliReceiveChar(cli, '\x7f');
  qzPlatformCliProcess(cli);
  EXPECT_EQ(g_out, "\x1b[D\x1b[P\x1b[s    \x1b[u");  // "sys " has no single rest
  qzPlatformCliFree(cli);
  set_output_sink(nullptr);
}

TEST(Tokens, BlanksQuotesAndBackslashes) {
  char text[] = "a \"b c\" d\\ e \"\" f\0";
  char* list = qzPlatformCliTokenizeArgs(text);
  ASSERT_EQ(qzPlatformCliGetTokenCount(list), 4);
  EXPECT_STREQ(qzPlatformCliGetToken(list, 1), "a");
  EXPECT_STREQ(qzPlatformCliGetToken(list, 2), "b c");
  EXPECT_STREQ(qzPlatformCliGetToken(list, 3), "d e");
  EXPECT_STREQ(qzPlatformCliGetToken(list, 4), "f");
  EXPECT_EQ(qzPlatformCliGetToken(list, 5), nullptr);
  EXPECT_EQ(qzPlatformCliFindToken(list, "d e"), 3);
  EXPECT_EQ(qzPlatformCliFindToken(list, "g"), 0);
  char blanks[] = "   \0";
  EXPECT_EQ(qzPlatformCliGetTokenCount(qzPlatformCliTokenizeArgs(blanks)), 0);
  EXPECT_EQ(qzPlatformCliTokenizeArgs(nullptr), nullptr);
}

TEST(Creation, TheBlockIsSizedByTheFormulaAndStaysBelowSixtyFourKiB) {
  QzPlatformCliConfig config;
  EXPECT_EQ(qzPlatformCliRequiredSize(&config), 47760u);
  config.bindingLimit = 70;
  EXPECT_GT(qzPlatformCliRequiredSize(&config), 0xFFFFu);
  EXPECT_EQ(qzPlatformCliNew(&config), nullptr);

  config = QzPlatformCliConfig{};
  alignas(8) static char block[47760];
  config.memory = block;
  config.memorySize = sizeof block - 1;
  EXPECT_EQ(qzPlatformCliNew(&config), nullptr);
  config.memorySize = sizeof block;
  QzPlatformCli* cli = qzPlatformCliNew(&config);
  ASSERT_EQ(static_cast<void*>(cli), block);
  EXPECT_LE(reinterpret_cast<char*>(cli->history) + cli->historySize, block + sizeof block);
  qzPlatformCliFree(cli);
}

TEST(Conversions, IntegersAndReals) {
  int i = 0;
  float f = 0;
  EXPECT_TRUE(qz_atoi("12abc", &i));
  EXPECT_EQ(i, 12);
  EXPECT_FALSE(qz_atoi("", &i));
  EXPECT_FALSE(qz_atoi("-", &i));
  EXPECT_FALSE(qz_atoi("99999999999999999999", &i));
  EXPECT_TRUE(qz_atof("12.5x", &f));
  EXPECT_FLOAT_EQ(f, 12.5f);
  EXPECT_FALSE(qz_atof("1e39", &f));
  EXPECT_FALSE(qz_atof("nan", &f));
}

}  // namespace
}  // namespace qz::cli
