// The fill rules: what may be filled into a form, and what the readers read from a filled form.
#include "form/FormFill.h"

#include <algorithm>
#include <cctype>

#include "recognition/GridAddress.h"

namespace marksheet {

std::variant<FormFill, FormError> NormaliseFill(std::string_view number, std::string_view answers) {
    FormFill fill;
    // An empty number is accepted and leaves `fill.number` empty, which ExpectReading turns into
    // all zeros.
    if (!number.empty()) {
        if (!IsCandidateNumber(number)) {
            return FormError{
                .problem = FormProblem::NumberNotNineDigits, .subject = std::string(number), .detail = {}};
        }
        fill.number = number;
    }
    // This is checked before padding, e.g. 101 characters fail with detail "101".
    if (answers.size() > static_cast<std::size_t>(QuestionCount)) {
        return FormError{
            .problem = FormProblem::TooManyAnswers, .subject = {}, .detail = std::to_string(answers.size())};
    }
    // Every question starts blank, so a shorter answer string leaves the rest as '.'.
    fill.answers.assign(QuestionCount, '.');
    for (std::size_t i = 0; i < answers.size(); ++i) {
        // The cast to unsigned char keeps toupper defined for bytes above 127; 'b' becomes 'B'.
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(answers[i])));
        if (c != '.' && (c < 'A' || c > 'E')) {
            // For "abX" this reports position 3 and the original 'X'.
            return FormError{.problem = FormProblem::AnswerNotALetter,
                             .subject = std::string(1, answers[i]),
                             .detail = std::to_string(i + 1)};
        }
        fill.answers[i] = c;
    }
    return fill;
}

ExpectedReading ExpectReading(const FormFill& fill) {
    ExpectedReading expected;
    expected.number = fill.number.empty() ? std::string(NumberColumns, '0') : fill.number;
    for (int block = 1; block <= AnswerBlockCount; ++block) {
        std::string letters;
        for (int q = 1; q <= QuestionsPerBlock; ++q) {
            // BlockQuestion turns the block's own question q into the sheet's 1-based question
            // number, so subtracting one gives the index.
            const auto i = static_cast<std::size_t>(BlockQuestion(block, q) - 1);
            if (i < fill.answers.size() && fill.answers[i] >= 'A' && fill.answers[i] <= 'E')
                letters += fill.answers[i];
        }
        // Reading stops at the first block without a letter, so letters in any later block are
        // never expected.
        if (letters.empty()) break;
        expected.answers += letters;
    }
    return expected;
}

}  // namespace marksheet
