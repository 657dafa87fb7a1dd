#pragma once

// The console's line editor and command engine. It takes the characters of a raw terminal one at a
// time: editing with cursor movement, a history of earlier lines and completion of command names;
// a finished line is split into a command and its arguments, which are checked against the
// command's binding before its handler runs. Every character of output goes through the `putChar`
// hook. One instance owns all of its buffers in one block, sized by qzPlatformCliRequiredSize, and
// allocates nothing after its creation. Single-threaded: handlers run inside qzPlatformCliProcess.

#include <cstddef>
#include <cstdint>

namespace qz::cli {

inline constexpr int MAX_CLI_ARG_COUNT = 20;
inline constexpr std::size_t kCliHelpBytes = 256;

struct QzPlatformCli;

struct QzPlatformCliConfig {
  const char* prompt = "Zarpo Cli> ";
  std::uint16_t fifoSize = 64;
  std::uint16_t lineSize = 64;
  std::uint16_t historySize = 128;
  std::uint16_t bindingLimit = 50;
  void* memory = nullptr;  // null: the engine allocates the block
  std::uint16_t memorySize = 0;
  bool liveCompletion = false;
};

enum QzPlatformCliArgType : std::int32_t {
  kCliArgInteger = 0,
  kCliArgReal = 1,
  kCliArgWord = 2,
  kCliArgIntegerOrWord = 3,
};

// One argument. A range of 0 and 0 (below 1e-6 for reals) is none; a word list of 0 words takes
// any text. An integer-or-word argument always has its range.
struct QzPlatformCliArgSpec {
  QzPlatformCliArgType type = kCliArgInteger;
  std::int32_t minimum = 0;
  std::int32_t maximum = 0;
  float real_minimum = 0;
  float real_maximum = 0;
  std::uint16_t word_count = 0;
  const char* const* words = nullptr;
};
static_assert(sizeof(QzPlatformCliArgSpec) == 32);

using QzPlatformCliHandler = void (*)(QzPlatformCli* cli, int argc, char** argv);

// The groups of the console's commands; only the first matters to the engine.
enum QzPlatformCliGroup : std::int32_t {
  kCliGroupTraceMemory = 0,  // bound only when the trace memory is mapped
  kCliGroupProduct = 1,
  kCliGroupLog = 2,
  kCliGroupSystem = 3,
};

struct QzPlatformCliBinding {
  const char* name = nullptr;  // may hold blanks: "pnt mem read"
  char help[kCliHelpBytes] = {};
  QzPlatformCliGroup group = kCliGroupSystem;
  std::int32_t minUserType = 0;
  std::uint16_t argCount = 0;
  QzPlatformCliArgSpec args[MAX_CLI_ARG_COUNT] = {};
  QzPlatformCliHandler handler = nullptr;
};
static_assert(sizeof(QzPlatformCliBinding) == 928);

// A line that matches no binding: both point at the line.
struct QzPlatformCliCommand {
  char* name;
  char* args;
};

struct QzPlatformCli {
  void (*putChar)(QzPlatformCli* cli, char c) = nullptr;
  void (*fallback)(QzPlatformCli* cli, QzPlatformCliCommand* command) = nullptr;

  // The rest is the engine's.
  char* ring = nullptr;
  std::uint16_t ringSize = 0, ringRead = 0, ringWrite = 0;
  char* history = nullptr;
  std::uint16_t historySize = 0, historyCount = 0, historyIndex = 0;
  char* line = nullptr;
  std::uint16_t lineLength = 0, lineSize = 0;
  QzPlatformCliBinding* bindings = nullptr;
  std::uint16_t bindingCount = 0, bindingCapacity = 0;
  std::uint8_t* bindingFlags = nullptr;
  std::uint16_t shownLength = 0;
  char lastChar = 0;
  std::uint8_t flags = 0;
  std::uint16_t cursor = 0;  // line characters to the right of the cursor
  const char* prompt = nullptr;
};
static_assert(sizeof(QzPlatformCli) <= 120, "the block's size formula leaves 120 bytes for it");

// A record of defaults that the caller may change before qzPlatformCliNew.
QzPlatformCliConfig* qzPlatformCliDefaultConfig();

// 1056 + (bindingLimit rounded down to 8) + 928 x bindingLimit + the three buffers rounded up to 8:
// 47,760 with the defaults. A configuration whose block would exceed 65,535 bytes is refused.
std::uint32_t qzPlatformCliRequiredSize(const QzPlatformCliConfig* config);

// Null when the caller's block is too small, the size is too large or allocation fails. Binds the
// console's built-in commands that the user may see.
QzPlatformCli* qzPlatformCliNew(const QzPlatformCliConfig* config);
QzPlatformCli* qzPlatformCliNewDefault();
void qzPlatformCliFree(QzPlatformCli* cli);

// False when all bindingLimit + 1 slots are taken.
bool qzPlatformCliAddBinding(QzPlatformCli* cli, const QzPlatformCliBinding* binding);

// Only queues the character; a full queue drops it and discards the line being typed.
void qzPlatformCliReceiveChar(QzPlatformCli* cli, char c);
void qzPlatformCliProcess(QzPlatformCli* cli);

// A line of text that leaves the line being typed as it is.
void qzPlatformCliPrint(QzPlatformCli* cli, const char* text);

// Writes text through the output hook.
void qzPlatformCliWrite(QzPlatformCli* cli, const char* text);

// Splits the text in place into NUL-separated tokens ended by two NULs; the text needs a second NUL
// after its own. Blanks separate, double quotes group, a backslash takes the next character.
char* qzPlatformCliTokenizeArgs(char* text);
char* qzPlatformCliGetToken(char* list, int n);  // from 1; null past the last
char* qzPlatformCliGetTokenVariable(char* list, int n);
int qzPlatformCliGetTokenCount(const char* list);
int qzPlatformCliFindToken(const char* list, const char* text);  // from 1; 0 when absent

// Base-10, trailing characters ignored ("12abc" is 12); false for no digits or a value that does
// not fit in 32 bits.
bool qz_atoi(const char* text, int* out);
// False for no number or one beyond the float range.
bool qz_atof(const char* text, float* out);

// Registers the console's own commands; the engine calls it at the end of qzPlatformCliNew.
void initInternalBindings(QzPlatformCli* cli);

}  // namespace qz::cli
