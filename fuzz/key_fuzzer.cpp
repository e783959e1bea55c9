// Fuzzes the scorer's answer key: the key text, the weights line after it, and the key written back,
// which must read again as the same key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "tools/score/AnswerKey.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace marksheet;
    // As a key file holds them: the key on the first line, the weights on the second.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t end = text.find('\n');
    auto parsed = ParseKeyText(text.substr(0, end));
    if (const auto* error = std::get_if<KeyError>(&parsed)) {
        if (error->detail.empty()) std::abort();  // every refusal says why
        return 0;
    }
    const AnswerKey key = std::get<AnswerKey>(parsed);
    const auto again = ParseKeyText(key.Text());
    if (!std::holds_alternative<AnswerKey>(again) || std::get<AnswerKey>(again).items != key.items)
        std::abort();
    if (end != std::string_view::npos) {
        std::string_view weights = text.substr(end + 1);
        weights = weights.substr(0, weights.find('\n'));
        const auto weighted = ApplyWeights(key, weights);
        if (const auto* with = std::get_if<AnswerKey>(&weighted)) {
            if (with->items.size() != key.items.size()) std::abort();
            volatile double total = with->MaxScore();
            (void)total;
        }
    }
    return 0;
}
