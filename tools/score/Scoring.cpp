// Scoring sheets against the key, the item analysis of every scored question and the statistics of
// the whole test.
#include "tools/score/Scoring.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace marksheet {
namespace {

// Pearson correlation from running sums; none when either side has no variance.
struct Correlation {
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    void Add(double x, double y) { n += 1, sx += x, sy += y, sxx += x * x, syy += y * y, sxy += x * y; }
    std::optional<double> Value() const {
        const double vx = n * sxx - sx * sx, vy = n * syy - sy * sy;
        // Sums of whole numbers are exact; a tolerance keeps rounding of fractional points from
        // faking a variance.
        if (vx <= 1e-9 * std::max(1.0, n * sxx) || vy <= 1e-9 * std::max(1.0, n * syy)) return std::nullopt;
        return std::clamp((n * sxy - sx * sy) / std::sqrt(vx * vy), -1.0, 1.0);
    }
};

// The page was not found: the reading is of the picture as it lies.
bool PageNotFound(const SheetResult& record) {
    return std::any_of(record.warnings.begin(), record.warnings.end(),
                       [](const SheetWarning& w) { return w.kind == SheetWarning::Kind::MarksNotFound; });
}

}  // namespace

SheetScore ScoreSheet(const AnswerKey& key, double penalty, const SheetResult& record) {
    SheetScore score;
    if (!record.Ok()) return score;
    // The page was not found: the sheet was read as the picture lies, and its letters may be anybody's.
    // A person who looked at it (and corrected it) marks it reviewed; until then it has no score.
    if (!record.reviewed && PageNotFound(record)) return score;
    score.scored = true;
    score.maxScore = key.MaxScore();
    for (std::size_t q = 0; q < key.items.size(); ++q) {
        const KeyItem& item = key.items[q];
        if (item.kind == KeyItem::Kind::NotScored) continue;
        const char letter = record.questions[q];
        if (KeyAccepts(item, letter))
            score.score += item.weight;
        else if (letter != 0)
            score.score -= penalty;
    }
    score.percent = score.maxScore > 0 ? 100 * score.score / score.maxScore : 0;
    return score;
}

std::string_view ItemFlagName(ItemFlag flag) {
    switch (flag) {
        case ItemFlag::CheckKey:
            return "check_key";
        case ItemFlag::TooHard:
            return "too_hard";
        case ItemFlag::TooEasy:
            return "too_easy";
        case ItemFlag::Weak:
            return "weak";
    }
    return "unknown";
}

bool ItemStatistics::Has(ItemFlag flag) const {
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

namespace {

// A question's sums over the scored sheets, gathered in one pass.
struct Tally {
    Correlation itemRest;
    int right = 0, topRight = 0;
    std::array<int, OptionCount> topCounts{};  ///< wrong options chosen by the top group
};

// The top group: the best sheets by score (TopGroupShare of them, at least one), ties kept in input
// order. True at the records in it.
std::vector<bool> TopGroup(const std::vector<std::size_t>& scored, const std::vector<SheetScore>& scores,
                           std::size_t recordCount) {
    std::vector<std::size_t> byScore = scored;
    std::stable_sort(byScore.begin(), byScore.end(),
                     [&](std::size_t a, std::size_t b) { return scores[a].score > scores[b].score; });
    const std::size_t topCount =
        scored.empty()
            ? 0
            : std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(
                                           TopGroupShare * static_cast<double>(scored.size()) + 0.5)));
    std::vector<bool> inTop(recordCount, false);
    for (std::size_t t = 0; t < topCount; ++t) inTop[byScore[t]] = true;
    return inTop;
}

// The item rows of the scored questions, empty of figures; `questions` receives their 0-based numbers.
std::vector<ItemStatistics> ItemRows(const AnswerKey& key, std::vector<std::size_t>& questions) {
    std::vector<ItemStatistics> items;
    for (std::size_t q = 0; q < key.items.size(); ++q) {
        if (key.items[q].kind == KeyItem::Kind::NotScored) continue;
        questions.push_back(q);
        ItemStatistics row;
        row.question = static_cast<int>(q) + 1;
        row.key = KeyItemText(key.items[q]);
        row.voided = key.items[q].kind == KeyItem::Kind::Voided;
        items.push_back(std::move(row));
    }
    return items;
}

// The per-question figures: option counts and blanks into the rows, right answers and the item-rest
// sums into the tallies; one pass over the sheets, every question at once, so the records are read
// once from memory, in order, however many questions there are. Returns each scored sheet's right
// answers on the questions KR-20 counts (voided questions are no items).
std::vector<double> TallyQuestions(const AnswerKey& key, double penalty,
                                   const std::vector<SheetResult>& records,
                                   const std::vector<SheetScore>& scores,
                                   const std::vector<std::size_t>& scored, const std::vector<bool>& inTop,
                                   const std::vector<std::size_t>& questions,
                                   std::vector<ItemStatistics>& items, std::vector<Tally>& tallies) {
    std::vector<double> rightCounts;
    rightCounts.reserve(scored.size());
    for (std::size_t i : scored) {
        const SheetResult& record = records[i];
        double rightCount = 0;
        for (std::size_t n = 0; n < questions.size(); ++n) {
            const std::size_t q = questions[n];
            const KeyItem& item = key.items[q];
            ItemStatistics& row = items[n];
            Tally& tally = tallies[n];
            const char letter = record.questions[q];
            const int option = OptionIndex(letter);
            if (option >= 0)
                ++row.optionCounts[static_cast<std::size_t>(option)];
            else
                ++row.blank;
            const bool isRight = KeyAccepts(item, letter);
            tally.right += isRight;
            // The sheet's total without this question: its points, or its penalty, taken back.
            const double contribution = isRight ? item.weight : (letter != 0 ? -penalty : 0.0);
            tally.itemRest.Add(isRight ? 1 : 0, scores[i].score - contribution);
            if (!row.voided && isRight) rightCount += 1;
            if (inTop[i]) {
                if (isRight)
                    ++tally.topRight;
                else if (option >= 0)
                    ++tally.topCounts[static_cast<std::size_t>(option)];
            }
        }
        rightCounts.push_back(rightCount);
    }
    return rightCounts;
}

// The flags of a question with its p and discrimination known (none on a voided question: the
// teacher has already dealt with it).
std::vector<ItemFlag> FlagsOf(const ItemStatistics& row, const Tally& tally) {
    std::vector<ItemFlag> flags;
    if (row.voided || !row.p) return flags;
    const bool wrongOptionLeads = std::any_of(tally.topCounts.begin(), tally.topCounts.end(),
                                              [&](int count) { return count > tally.topRight; });
    if ((row.discrimination && *row.discrimination < 0) || wrongOptionLeads)
        flags.push_back(ItemFlag::CheckKey);
    if (*row.p < 0.2) flags.push_back(ItemFlag::TooHard);
    if (*row.p > 0.95) flags.push_back(ItemFlag::TooEasy);
    if (row.discrimination && *row.discrimination < 0.2) flags.push_back(ItemFlag::Weak);
    return flags;
}

// Mean, median, standard deviation (dividing by n), lowest and highest of the scored sheets' totals.
void Spread(const std::vector<SheetScore>& scores, const std::vector<std::size_t>& scored,
            TestStatistics& stats) {
    if (scored.empty()) return;
    const double n = static_cast<double>(scored.size());
    std::vector<double> totals;
    totals.reserve(scored.size());
    for (std::size_t i : scored) totals.push_back(scores[i].score);
    const double mean = std::accumulate(totals.begin(), totals.end(), 0.0) / n;
    double squares = 0;
    for (double t : totals) squares += (t - mean) * (t - mean);
    std::sort(totals.begin(), totals.end());
    stats.mean = mean;
    stats.standardDeviation = std::sqrt(squares / n);
    stats.lowest = totals.front();
    stats.highest = totals.back();
    const std::size_t middle = totals.size() / 2;
    stats.median = totals.size() % 2 ? totals[middle] : (totals[middle - 1] + totals[middle]) / 2;
}

// KR-20 on right/wrong: the variance of the right counts, dividing by n as the formula has it.
std::optional<double> Kr20(const std::vector<double>& rightCounts, double sumPQ, int questions) {
    if (rightCounts.empty()) return std::nullopt;
    const double n = static_cast<double>(rightCounts.size());
    const double rightMean = std::accumulate(rightCounts.begin(), rightCounts.end(), 0.0) / n;
    double rightVariance = 0;
    for (double count : rightCounts) rightVariance += (count - rightMean) * (count - rightMean);
    rightVariance /= n;
    const double k = questions;
    if (questions < 2 || rightVariance <= 1e-12) return std::nullopt;
    return k / (k - 1) * (1 - sumPQ / rightVariance);
}

}  // namespace

TestAnalysis AnalyseTest(const AnswerKey& key, double penalty, const std::vector<SheetResult>& records,
                         const std::vector<SheetScore>& scores) {
    TestAnalysis analysis;
    TestStatistics& stats = analysis.statistics;
    stats.maxScore = key.MaxScore();
    stats.kr20OnRightWrong = key.Weighted() || penalty != 0;
    std::vector<std::size_t> scored;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (scores[i].scored) scored.push_back(i);
    stats.sheets = static_cast<int>(scored.size());

    std::vector<std::size_t> questions;
    analysis.items = ItemRows(key, questions);
    std::vector<Tally> tallies(questions.size());
    const std::vector<double> rightCounts =
        TallyQuestions(key, penalty, records, scores, scored, TopGroup(scored, scores, records.size()),
                       questions, analysis.items, tallies);
    double sumPQ = 0;
    for (std::size_t n = 0; n < questions.size() && !scored.empty(); ++n) {
        ItemStatistics& row = analysis.items[n];
        row.p = tallies[n].right / static_cast<double>(scored.size());
        row.discrimination = tallies[n].itemRest.Value();
        row.flags = FlagsOf(row, tallies[n]);
        if (row.voided) continue;
        sumPQ += *row.p * (1 - *row.p);
        ++stats.kr20Questions;
    }
    Spread(scores, scored, stats);
    stats.kr20 = Kr20(rightCounts, sumPQ, stats.kr20Questions);
    return analysis;
}

std::string FormatPoints(double points) {
    const double whole = std::round(points);
    if (std::fabs(points - whole) < 1e-9) return FormatFixed(whole, 0);
    std::string text = FormatFixed(points, 4);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

}  // namespace marksheet
