// Saving and restoring where a chart stands.
#include "framework/fsm/internal.h"

namespace qz::fsm {
namespace {

constexpr std::int16_t kRevision = 2;
constexpr std::size_t kHeaderWords = 2;

// The part of the buffer that the chart's context takes; empty when the buffer is too short.
template <typename Word>
std::span<Word> fit(std::span<Word> context, const ChartDefinition& definition) {
  const std::size_t words = kHeaderWords + definition.history_count;
  if (context.size() >= words) return context.first(words);
  QZ_LOG_WARN("Context for %s requires %d bytes, but only %d were provided", definition.name,
              static_cast<int>(words * sizeof(Word)), static_cast<int>(context.size_bytes()));
  return {};
}

// Hands each history variable and its word to `visit`, in the order of the state table.
template <typename Word, typename Visit>
bool visit_history(const Engine& engine, std::span<Word> words, Visit visit) {
  std::size_t found = 0;
  for (StateId id = 0; has_state(engine.definition, id) && found < words.size(); ++id) {
    if (!is_history(state_at(engine, id).kind)) continue;
    if (!visit(*history_transition(engine, id).history, words[found++])) return false;
  }
  if (found == words.size()) return true;
  QZ_LOG_ERROR("Unable to find %d history states for %s", engine.definition.history_count,
               engine.definition.name);
  return false;
}

}  // namespace

std::size_t Chart_Save(Engine& engine, std::span<std::int16_t> context) {
  const ChartDefinition& definition = engine.definition;
  CHART_REQUIRE(context.data() != nullptr, "No buffer to save Chart data for %s", definition.name);
  context = fit(context, definition);
  if (context.empty()) return 0;
  context[0] = kRevision;
  context[1] = engine.current_state;
  const auto save = [&](StateId variable, std::int16_t& word) {
    CHART_REQUIRE(has_state(definition, variable), "Illegal history target in %s", definition.name);
    word = variable;
    return true;
  };
  if (!visit_history(engine, context.subspan(kHeaderWords), save)) return 0;
  engine.context_saved = true;
  return context.size_bytes();
}

std::size_t Chart_Restore(Engine& engine, std::span<const std::int16_t> context,
                          const ChartDefinition& definition, void* user_data) {
  Chart_Init(engine, definition, user_data);
  CHART_REQUIRE(context.data() != nullptr, "No buffer for restoring Chart data for %s",
                definition.name);
  context = fit(context, definition);
  if (context.empty()) return 0;
  if (context[0] != kRevision) {
    QZ_LOG_ERROR("Invalid revision of data for %s: %d", definition.name, context[0]);
    return 0;
  }
  if (!has_state(definition, context[1])) {
    QZ_LOG_ERROR("Invalid current state for %s: %d", definition.name, context[1]);
    return 0;
  }
  const auto restore = [&](StateId& variable, std::int16_t word) {
    if (!has_state(definition, word)) {
      QZ_LOG_ERROR("Invalid target for history state of %s: %d", definition.name, word);
      return false;
    }
    variable = word;
    return true;
  };
  if (!visit_history(engine, context.subspan(kHeaderWords), restore)) return 0;
  engine.current_state = context[1];
  return context.size_bytes();
}

}  // namespace qz::fsm
