#include "tools/qz_cli/engine.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/log/log.h"

namespace qz::cli {
namespace {

enum Flag : std::uint8_t {
  kOverflow = 1 << 0,
  kPromptShown = 1 << 1,
  kOwnsMemory = 1 << 2,
  kInEscape = 1 << 3,
  kRunning = 1 << 4,
  kLiveCompletion = 1 << 5,
};

constexpr char kEscape = 27;
constexpr char kBackspace = 8, kTab = 9, kLineFeed = 10, kReturn = 13, kDelete = 127;
constexpr std::uint8_t kCandidate = 1;
constexpr float kRealEpsilon = 1e-6f;
constexpr std::uint32_t kMaxBlockBytes = 0xFFFF;
constexpr std::size_t kFixedBytes = 1056;
constexpr std::uint16_t kNotFound = 0xFFFF;

constexpr std::size_t round_up8(std::size_t n) { return (n + 7) / 8 * 8; }

void put(QzPlatformCli* cli, char c) { cli->putChar(cli, c); }

void put_text(QzPlatformCli* cli, const char* text) {
  for (; *text; ++text) put(cli, *text);
}

void put_chars(QzPlatformCli* cli, const char* text, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) put(cli, text[i]);
}

[[gnu::format(printf, 2, 3)]] void print(QzPlatformCli* cli, const char* format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  put_text(cli, text);
}

void move_cursor(QzPlatformCli* cli, int columns) {
  if (columns > 0) print(cli, "\x1b[%dC", columns);
  if (columns < 0) print(cli, "\x1b[%dD", -columns);
}

// Common length and first candidate of the bindings whose names begin with the line.
struct Completion {
  std::uint16_t first = kNotFound;
  int count = 0;
  std::size_t common = 0;
};

Completion getAutocompletedCommand(QzPlatformCli* cli) {
  Completion result;
  const std::size_t length = cli->lineLength;
  for (std::uint16_t i = 0; i < cli->bindingCount; ++i) {
    cli->bindingFlags[i] &= ~kCandidate;
    if (length == 0) continue;
    const char* name = cli->bindings[i].name;
    if (std::strncmp(name, cli->line, length) != 0) continue;
    cli->bindingFlags[i] |= kCandidate;
    const std::size_t name_length = std::strlen(name);
    if (result.count++ == 0) {
      result.first = i;
      result.common = name_length;
      continue;
    }
    const char* first = cli->bindings[result.first].name;
    result.common = std::min(result.common, name_length);
    for (std::size_t at = length; at < result.common; ++at) {
      if (name[at] != first[at]) {
        result.common = at;
        break;
      }
    }
  }
  return result;
}

void printLiveAutocompletion(QzPlatformCli* cli) {
  if (!(cli->flags & kLiveCompletion)) return;
  const Completion completion = getAutocompletedCommand(cli);
  const char* missing = "";
  std::size_t missing_length = 0;
  if (completion.count > 0 && completion.common > cli->lineLength) {
    missing = cli->bindings[completion.first].name + cli->lineLength;
    missing_length = completion.common - cli->lineLength;
  }
  put_text(cli, "\x1b[s");
  move_cursor(cli, cli->cursor);
  put_chars(cli, missing, missing_length);
  const std::size_t shown = cli->lineLength + missing_length;
  for (std::size_t i = shown; i < cli->shownLength; ++i) put(cli, ' ');
  cli->shownLength = static_cast<std::uint16_t>(shown);
  put_text(cli, "\x1b[u");
}

void clearCurrentLine(QzPlatformCli* cli) {
  put(cli, '\r');
  const std::size_t blanks = std::strlen(cli->prompt) + cli->shownLength;
  for (std::size_t i = 0; i < blanks; ++i) put(cli, ' ');
  put(cli, '\r');
  cli->shownLength = 0;
  cli->cursor = 0;
}

void show_prompt_and_line(QzPlatformCli* cli) {
  put_text(cli, cli->prompt);
  put_chars(cli, cli->line, cli->lineLength);
  cli->shownLength = cli->lineLength;
  cli->cursor = 0;
}

// The n-th entry (from 1) of a token list.
const char* token_at(const char* list, int n) {
  if (!list) return nullptr;
  for (int i = 1; *list; ++i, list += std::strlen(list) + 1) {
    if (i == n) return list;
  }
  return nullptr;
}

// Bytes that a token list takes, its final NUL included.
std::size_t list_bytes(const char* list) {
  const char* end = list;
  while (*end) end += std::strlen(end) + 1;
  return end - list + 1;
}

void historyRemove(QzPlatformCli* cli, char* entry) {
  const std::size_t entry_bytes = std::strlen(entry) + 1;
  const std::size_t after = list_bytes(entry) - entry_bytes;
  std::memmove(entry, entry + entry_bytes, after);
  --cli->historyCount;
}

void historyPut(QzPlatformCli* cli, const char* text) {
  const std::size_t length = std::strlen(text);
  if (length + 2 > cli->historySize) return;
  for (int n = 1; const char* entry = token_at(cli->history, n); ++n) {
    if (std::strcmp(entry, text) == 0) {
      historyRemove(cli, const_cast<char*>(entry));
      break;
    }
  }
  while (cli->historyCount > 0 && list_bytes(cli->history) + length + 1 > cli->historySize) {
    historyRemove(cli, const_cast<char*>(token_at(cli->history, cli->historyCount)));
  }
  std::memmove(cli->history + length + 1, cli->history, list_bytes(cli->history));
  std::memcpy(cli->history, text, length + 1);
  ++cli->historyCount;
}

void navigateHistory(QzPlatformCli* cli, bool older) {
  if (cli->historyCount == 0) return;
  if (older ? cli->historyIndex >= cli->historyCount : cli->historyIndex == 0) return;
  clearCurrentLine(cli);
  put_text(cli, cli->prompt);
  cli->historyIndex += older ? 1 : -1;
  const char* entry = cli->historyIndex == 0 ? "" : token_at(cli->history, cli->historyIndex);
  const std::size_t length = std::min<std::size_t>(std::strlen(entry), cli->lineSize - 2);
  std::memcpy(cli->line, entry, length);
  cli->line[length] = '\0';
  cli->lineLength = static_cast<std::uint16_t>(length);
  put_chars(cli, cli->line, length);
  cli->shownLength = cli->lineLength;
  cli->cursor = 0;
}

void onAutocompleteRequest(QzPlatformCli* cli) {
  const Completion completion = getAutocompletedCommand(cli);
  if (completion.count == 0) return;
  if (completion.count == 1 || completion.common > cli->lineLength) {
    const char* name = cli->bindings[completion.first].name;
    const std::size_t limit = cli->lineSize - 2;
    std::size_t target = std::min(completion.common, limit);
    move_cursor(cli, cli->cursor);
    cli->cursor = 0;
    const std::size_t from = cli->lineLength;
    for (std::size_t at = from; at < target; ++at) cli->line[at] = name[at];
    if (completion.count == 1 && target < limit) cli->line[target++] = ' ';
    if (target > from) put_chars(cli, cli->line + from, target - from);
    cli->lineLength = static_cast<std::uint16_t>(std::max(target, from));
    cli->line[cli->lineLength] = '\0';
    cli->shownLength = std::max(cli->shownLength, cli->lineLength);
    return;
  }
  put_text(cli, "\r\n");
  for (std::uint16_t i = 0; i < cli->bindingCount; ++i) {
    if (cli->bindingFlags[i] & kCandidate) {
      put_text(cli, cli->bindings[i].name);
      put_text(cli, "\r\n");
    }
  }
  show_prompt_and_line(cli);
}

void print_range_line(QzPlatformCli* cli, int index, const QzPlatformCliArgSpec& spec) {
  print(cli, "ARG[%d] MUST BE IN RANGE:[%d, %d]\r\n", index, spec.minimum, spec.maximum);
}

void print_words(QzPlatformCli* cli, const QzPlatformCliArgSpec& spec) {
  for (std::uint16_t w = 0; w < spec.word_count; ++w) print(cli, "%s\r\n", spec.words[w]);
}

bool has_integer_range(const QzPlatformCliArgSpec& spec) {
  return spec.minimum != 0 || spec.maximum != 0;
}

bool has_real_range(const QzPlatformCliArgSpec& spec) {
  return spec.real_minimum > kRealEpsilon || spec.real_maximum > kRealEpsilon;
}

bool is_word(const QzPlatformCliArgSpec& spec, const char* token) {
  for (std::uint16_t w = 0; w < spec.word_count; ++w) {
    if (std::strcmp(spec.words[w], token) == 0) return true;
  }
  return false;
}

bool commandArgCountCheck(QzPlatformCli* cli, const QzPlatformCliBinding& binding, int count) {
  if (count == binding.argCount) return true;
  print(cli, "COMMAND HELP: %s\r\n", binding.help);
  for (int i = 0; i < binding.argCount; ++i) {
    const QzPlatformCliArgSpec& spec = binding.args[i];
    switch (spec.type) {
      case kCliArgInteger:
        if (has_integer_range(spec)) print_range_line(cli, i, spec);
        break;
      case kCliArgReal:
        if (has_real_range(spec)) {
          print(cli, "ARG[%d] MUST BE IN RANGE:[%.2f, %.2f]\r\n", i, spec.real_minimum,
                spec.real_maximum);
        }
        break;
      case kCliArgWord:
        if (spec.word_count > 0) {
          print(cli, "ARG[%d] MUST BE ONE OF THE FOLLOWING:\r\n", i);
          print_words(cli, spec);
        }
        break;
      case kCliArgIntegerOrWord:
        if (has_integer_range(spec)) print_range_line(cli, i, spec);
        if (spec.word_count > 0) {
          print(cli, "ARG[%d] MUST BE ONE OF THE FOLLOWING:\r\n", i);
          print_words(cli, spec);
        }
        break;
    }
  }
  return false;
}

bool commandArgRangeCheck(QzPlatformCli* cli, const QzPlatformCliBinding& binding, char** argv) {
  for (int i = 0; i < binding.argCount; ++i) {
    const QzPlatformCliArgSpec& spec = binding.args[i];
    const char* token = argv[i];
    int integer = 0;
    float real = 0;
    switch (spec.type) {
      case kCliArgInteger:
        if (!qz_atoi(token, &integer)) {
          print(cli, "ARG[%d] MUST BE AN INTEGER!\n", i);
          return false;
        }
        if (has_integer_range(spec) && (integer < spec.minimum || integer > spec.maximum)) {
          print_range_line(cli, i, spec);
          return false;
        }
        break;
      case kCliArgReal:
        if (!qz_atof(token, &real)) {
          print(cli, "ARG[%d] MUST BE AN FLOAT!\n", i);
          return false;
        }
        if (has_real_range(spec) &&
            (real < spec.real_minimum - kRealEpsilon || real > spec.real_maximum + kRealEpsilon)) {
          print(cli, "ARG[%d] MUST BE IN RANGE:[%.2f, %.2f]\r\n", i, spec.real_minimum,
                spec.real_maximum);
          return false;
        }
        break;
      case kCliArgWord:
        if (spec.word_count > 0 && !is_word(spec, token)) {
          print(cli, "ARG[%d] MUST BE ONE OF THE FOLLOWING:\r\n", i);
          print_words(cli, spec);
          return false;
        }
        break;
      case kCliArgIntegerOrWord:
        if (is_word(spec, token)) break;
        if (qz_atoi(token, &integer)) {
          if (integer >= spec.minimum && integer <= spec.maximum) break;
          print_range_line(cli, i, spec);
          return false;
        }
        print(cli, "ARG[%d] MUST BE IN RANGE:[%d, %d] OR BE ONE OF THE FOLLOWING:\r\n", i,
              spec.minimum, spec.maximum);
        print_words(cli, spec);
        return false;
      default:
        put_text(cli, "ARG TYPE INVALID!\n");
        return false;
    }
  }
  return true;
}

bool commandParamCheck(QzPlatformCli* cli, const QzPlatformCliBinding& binding, char* tokens,
                       char** argv) {
  if (binding.argCount > MAX_CLI_ARG_COUNT) {
    print(cli, "ARG COUNT EXCEEDS MAX_CLI_ARG_COUNT(%d)!!\n", MAX_CLI_ARG_COUNT);
    return false;
  }
  const int count = qzPlatformCliGetTokenCount(tokens);
  if (!commandArgCountCheck(cli, binding, count)) return false;
  for (int i = 0; i < count; ++i) argv[i] = qzPlatformCliGetToken(tokens, i + 1);
  return commandArgRangeCheck(cli, binding, argv);
}

void run_binding(QzPlatformCli* cli, const QzPlatformCliBinding& binding, char* args) {
  cli->flags |= kRunning;
  char* tokens = qzPlatformCliTokenizeArgs(args);
  const char* first = qzPlatformCliGetToken(tokens, 1);
  char* argv[MAX_CLI_ARG_COUNT] = {};
  if (first && (std::strcmp(first, "-h") == 0 || std::strcmp(first, "--help") == 0)) {
    print(cli, "\t%s\r\n", binding.help);
  } else if (commandParamCheck(cli, binding, tokens, argv)) {
    binding.handler(cli, binding.argCount, argv);
  }
  cli->flags &= ~kRunning;
}

void parseCommand(QzPlatformCli* cli) {
  char* line = cli->line;
  if (line[std::strspn(line, " ")] == '\0') return;
  historyPut(cli, line);
  line[cli->lineLength + 1] = '\0';
  for (std::uint16_t i = 0; i < cli->bindingCount; ++i) {
    const QzPlatformCliBinding& binding = cli->bindings[i];
    const std::size_t name_length = std::strlen(binding.name);
    if (std::strncmp(line, binding.name, name_length) != 0) continue;
    if (!binding.handler) break;
    run_binding(cli, binding, line + name_length);
    return;
  }
  if (cli->fallback) {
    cli->flags |= kRunning;
    QzPlatformCliCommand command{line, line};
    cli->fallback(cli, &command);
    cli->flags &= ~kRunning;
    return;
  }
  put_text(cli, "Unknown command: \"");
  put_text(cli, line);
  put_text(cli, "\". Write \"help\" for a list of available commands\r\n");
}

void end_line(QzPlatformCli* cli) {
  onAutocompleteRequest(cli);
  put_text(cli, "\r\n");
  if (cli->lineLength > 0) parseCommand(cli);
  cli->lineLength = 0;
  cli->line[0] = '\0';
  cli->shownLength = 0;
  cli->historyIndex = 0;
  cli->cursor = 0;
  put_text(cli, cli->prompt);
}

void onControl(QzPlatformCli* cli, char c) {
  if ((c == kLineFeed && cli->lastChar == kReturn) ||
      (c == kReturn && cli->lastChar == kLineFeed)) {
    return;
  }
  if (c == kBackspace || c == kDelete) {
    const std::size_t left = cli->lineLength - cli->cursor;
    if (left == 0) return;
    put_text(cli, "\x1b[D\x1b[P");
    std::memmove(cli->line + left - 1, cli->line + left, cli->cursor + 1);
    --cli->lineLength;
  } else if (c == kTab) {
    onAutocompleteRequest(cli);
  } else {
    end_line(cli);
  }
}

void onCharacter(QzPlatformCli* cli, char c) {
  if (cli->lineLength + 2u >= cli->lineSize) return;
  const std::size_t at = cli->lineLength - cli->cursor;
  if (cli->cursor > 0) put_text(cli, "\x1b[@");
  std::memmove(cli->line + at + 1, cli->line + at, cli->cursor + 1);
  cli->line[at] = c;
  ++cli->lineLength;
  cli->shownLength = std::max<std::uint16_t>(cli->shownLength + 1, cli->lineLength);
  put(cli, c);
}

void onEscape(QzPlatformCli* cli, char c) {
  if (c < '@' || c > '~') return;
  cli->flags &= ~kInEscape;
  if (c == 'A') navigateHistory(cli, true);
  if (c == 'B') navigateHistory(cli, false);
  if (c == 'C' && cli->cursor > 0) {
    --cli->cursor;
    put_text(cli, "\x1b[C");
  }
  if (c == 'D' && cli->cursor < cli->lineLength) {
    ++cli->cursor;
    put_text(cli, "\x1b[D");
  }
}

void process_char(QzPlatformCli* cli, char c) {
  if (cli->flags & kInEscape) {
    onEscape(cli, c);
  } else if (cli->lastChar == kEscape && c == '[') {
    cli->flags |= kInEscape;
  } else if (c == kBackspace || c == kTab || c == kLineFeed || c == kReturn || c == kDelete) {
    onControl(cli, c);
  } else if (c >= ' ' && c <= '~') {
    onCharacter(cli, c);
  }
  printLiveAutocompletion(cli);
  cli->lastChar = c;
}

}  // namespace

QzPlatformCliConfig* qzPlatformCliDefaultConfig() {
  static QzPlatformCliConfig config;
  config = QzPlatformCliConfig{};
  return &config;
}

std::uint32_t qzPlatformCliRequiredSize(const QzPlatformCliConfig* config) {
  return static_cast<std::uint32_t>(kFixedBytes + config->bindingLimit / 8 * 8 +
                                    sizeof(QzPlatformCliBinding) * config->bindingLimit +
                                    round_up8(config->fifoSize) + round_up8(config->lineSize) +
                                    round_up8(config->historySize));
}

QzPlatformCli* qzPlatformCliNew(const QzPlatformCliConfig* config) {
  const std::uint32_t required = qzPlatformCliRequiredSize(config);
  if (required > kMaxBlockBytes || config->lineSize < 2 || config->fifoSize < 2 ||
      config->historySize < 2) {
    return nullptr;
  }
  void* block = config->memory;
  if (block && config->memorySize < required) return nullptr;
  if (!block) block = ::operator new (required, std::align_val_t{8}, std::nothrow);
  if (!block) return nullptr;
  std::memset(block, 0, required);

  auto* bytes = static_cast<char*>(block);
  auto* cli = new (block) QzPlatformCli;
  std::size_t offset = round_up8(sizeof(QzPlatformCli));
  const auto take = [&](std::size_t size) {
    char* region = bytes + offset;
    offset += round_up8(size);
    return region;
  };
  cli->ringSize = config->fifoSize;
  cli->ring = take(config->fifoSize);
  cli->lineSize = config->lineSize;
  cli->line = take(config->lineSize);
  cli->bindingCapacity = config->bindingLimit + 1;
  cli->bindings = new (take(sizeof(QzPlatformCliBinding) * cli->bindingCapacity))
      QzPlatformCliBinding[cli->bindingCapacity];
  cli->bindingFlags = reinterpret_cast<std::uint8_t*>(take(cli->bindingCapacity));
  cli->historySize = config->historySize;
  cli->history = take(config->historySize);
  if (offset > required) qz_fatal_assert();
  cli->prompt = config->prompt;
  if (!config->memory) cli->flags |= kOwnsMemory;
  if (config->liveCompletion) cli->flags |= kLiveCompletion;
  initInternalBindings(cli);
  return cli;
}

QzPlatformCli* qzPlatformCliNewDefault() { return qzPlatformCliNew(qzPlatformCliDefaultConfig()); }

void qzPlatformCliFree(QzPlatformCli* cli) {
  if (cli && (cli->flags & kOwnsMemory)) ::operator delete (cli, std::align_val_t{8});
}

bool qzPlatformCliAddBinding(QzPlatformCli* cli, const QzPlatformCliBinding* binding) {
  if (cli->bindingCount >= cli->bindingCapacity || !binding->name) return false;
  cli->bindings[cli->bindingCount++] = *binding;
  return true;
}

void qzPlatformCliReceiveChar(QzPlatformCli* cli, char c) {
  const auto next = static_cast<std::uint16_t>((cli->ringWrite + 1) % cli->ringSize);
  if (next == cli->ringRead) {
    cli->flags |= kOverflow;
    return;
  }
  cli->ring[cli->ringWrite] = c;
  cli->ringWrite = next;
}

void qzPlatformCliProcess(QzPlatformCli* cli) {
  if (!cli->putChar) return;
  if (!(cli->flags & kPromptShown)) {
    cli->flags |= kPromptShown;
    put_text(cli, cli->prompt);
  }
  while (cli->ringRead != cli->ringWrite) {
    const char c = cli->ring[cli->ringRead];
    cli->ringRead = static_cast<std::uint16_t>((cli->ringRead + 1) % cli->ringSize);
    process_char(cli, c);
  }
  if (cli->flags & kOverflow) {
    cli->lineLength = 0;
    cli->line[0] = '\0';
    cli->cursor = 0;
    cli->flags &= ~kOverflow;
  }
}

void qzPlatformCliPrint(QzPlatformCli* cli, const char* text) {
  const bool running = cli->flags & kRunning;
  const std::uint16_t cursor = cli->cursor;
  if (!running) clearCurrentLine(cli);
  put_text(cli, text);
  put_text(cli, "\r\n");
  if (running) return;
  show_prompt_and_line(cli);
  move_cursor(cli, -cursor);
  cli->cursor = cursor;
  printLiveAutocompletion(cli);
}

void qzPlatformCliWrite(QzPlatformCli* cli, const char* text) { put_text(cli, text); }

char* qzPlatformCliTokenizeArgs(char* text) {
  if (!text) return nullptr;
  std::size_t write = 0;
  bool quoted = false, in_token = false;
  for (std::size_t read = 0; text[read] != '\0'; ++read) {
    char c = text[read];
    if (c == '\\') {
      if (text[read + 1] == '\0') break;
      c = text[++read];
    } else if (c == '"') {
      quoted = !quoted;
      continue;
    } else if (c == ' ' && !quoted) {
      if (in_token) text[write++] = '\0';
      in_token = false;
      continue;
    }
    text[write++] = c;
    in_token = true;
  }
  if (in_token) text[write++] = '\0';
  text[write] = '\0';
  if (write == 0) text[1] = '\0';
  return text;
}

char* qzPlatformCliGetToken(char* list, int n) { return const_cast<char*>(token_at(list, n)); }
char* qzPlatformCliGetTokenVariable(char* list, int n) { return qzPlatformCliGetToken(list, n); }

int qzPlatformCliGetTokenCount(const char* list) {
  int count = 0;
  while (token_at(list, count + 1)) ++count;
  return count;
}

int qzPlatformCliFindToken(const char* list, const char* text) {
  if (!list || !text) return 0;
  for (int n = 1; const char* token = token_at(list, n); ++n) {
    if (std::strcmp(token, text) == 0) return n;
  }
  return 0;
}

bool qz_atoi(const char* text, int* out) {
  if (!text || !out || *text == '\0') return false;
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  if (end == text || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return false;
  *out = static_cast<int>(value);
  return true;
}

bool qz_atof(const char* text, float* out) {
  if (!text || !out || *text == '\0') return false;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || !std::isfinite(value) || std::fabs(value) > 3.4028235e38) return false;
  *out = static_cast<float>(value);
  return true;
}

}  // namespace qz::cli
