// Weak and double marks from a grid's counts: the sheet's own filled count as the yardstick.
#include "recognition/MarkDoubts.h"

#include <algorithm>

namespace marksheet {

namespace {

// The winner (first highest, as the readers choose) and the runner-up among rows [first, last).
struct Ranking {
    int winner = -1, runnerUp = -1;
    bool tie = false;
};

template <std::size_t N>
Ranking Rank(const std::array<int, N>& counts, std::size_t first) {
    Ranking r;
    // std::max_element returns the first of equal maxima, so the winner is the upper row, taken
    // over all rows, even those before `first`. The tie test also counts over all rows, e.g. {0,
    // 3, 1, 3, 0, 0} gives winner 1 and tie true.
    const auto best = std::max_element(counts.begin(), counts.end());
    r.winner = static_cast<int>(best - counts.begin());
    r.tie = std::count(counts.begin(), counts.end(), *best) > 1;
    // The runner-up is sought only from `first` on, so for answers the question-number row never
    // becomes one. The strict comparison keeps the upper of two equal candidates.
    for (std::size_t i = first; i < N; ++i) {
        if (static_cast<int>(i) == r.winner) continue;
        if (r.runnerUp < 0 || counts[i] > counts[static_cast<std::size_t>(r.runnerUp)])
            r.runnerUp = static_cast<int>(i);
    }
    return r;
}

// Judges one column or question; `place` sets column or question of any doubt.
template <std::size_t N>
void Judge(const std::array<int, N>& counts, const Ranking& r, int filled, const MarkDoubtLimits& limits,
           MarkDoubt place, std::vector<MarkDoubt>& doubts) {
    const int win = counts[static_cast<std::size_t>(r.winner)];
    // Integer shares avoid rounding: with filled 10 and weakPercent 40, a winner of 3 gives 300 <
    // 400 and is weak, while a winner of 4 gives 400 and is not. A filled count of 0 gives no
    // yardstick and so no weak doubt.
    if (filled > 0 && win * 100 < limits.weakPercent * filled) {
        place.kind = MarkDoubt::Kind::Weak;
        place.rows = {r.winner + 1};
        doubts.push_back(place);
    }
    if (r.runnerUp < 0) return;
    const int second = counts[static_cast<std::size_t>(r.runnerUp)];
    // With doublePercent 75, a winner of 8 and a runner-up of 6 give 600 >= 600, a double mark,
    // while a runner-up of 5 does not. doubleMinimum keeps a runner-up of 1 from doubling a winner
    // of 1.
    if (second >= limits.doubleMinimum && second * 100 >= limits.doublePercent * win) {
        place.kind = MarkDoubt::Kind::Double;
        place.rows = {std::min(r.winner, r.runnerUp) + 1, std::max(r.winner, r.runnerUp) + 1};
        doubts.push_back(place);
    }
}

}  // namespace

int FilledCount(std::vector<int> winners, int marks) {
    // Counts of 0 are dropped, and at least one winner is always required, so the index never
    // reads an empty vector. With {2, 5, 7, 9, 12} the index is 4 x 3 / 4 = 3, giving 9.
    std::erase_if(winners, [](int n) { return n <= 0; });
    if (static_cast<int>(winners.size()) < std::max(marks, 1)) return 0;
    std::sort(winners.begin(), winners.end());
    return winners[(winners.size() - 1) * 3 / 4];
}

std::vector<MarkDoubt> FindNumberDoubts(std::span<const std::array<int, NumberRows>> counts,
                                        const MarkDoubtLimits& limits) {
    std::vector<Ranking> ranks;
    std::vector<int> winners;
    for (const auto& column : counts) {
        ranks.push_back(Rank(column, 0));
        // Tied columns still add their winner here, so they count towards the filled yardstick
        // even though they are not judged below.
        winners.push_back(column[static_cast<std::size_t>(ranks.back().winner)]);
    }
    const int filled = FilledCount(winners, limits.referenceMarks);
    std::vector<MarkDoubt> doubts;
    for (std::size_t c = 0; c < counts.size(); ++c) {
        if (winners[c] == 0 || ranks[c].tie) continue;
        Judge(counts[c], ranks[c], filled, limits, MarkDoubt{.column = static_cast<int>(c) + 1, .rows = {}},
              doubts);
    }
    return doubts;
}

std::vector<MarkDoubt> FindAnswerDoubts(std::span<const std::array<int, AnswerOptionRows>> counts,
                                        const MarkDoubtLimits& limits) {
    std::vector<Ranking> ranks;
    std::vector<int> winners;
    for (const auto& question : counts) {
        ranks.push_back(Rank(question, 1));
        // Only a winning option is a mark; the question-number row never is.
        const bool option = ranks.back().winner >= 1;
        // A question whose winner is the number row adds 0, so it is left out of the yardstick and
        // is skipped below.
        winners.push_back(option ? question[static_cast<std::size_t>(ranks.back().winner)] : 0);
    }
    const int filled = FilledCount(winners, limits.referenceMarks);
    std::vector<MarkDoubt> doubts;
    for (std::size_t q = 0; q < counts.size(); ++q) {
        if (winners[q] == 0 || ranks[q].tie) continue;
        Judge(counts[q], ranks[q], filled, limits, MarkDoubt{.question = static_cast<int>(q) + 1, .rows = {}},
              doubts);
    }
    return doubts;
}

}  // namespace marksheet
