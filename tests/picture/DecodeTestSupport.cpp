// What the decoding tests share: the corpus folder (--corpus=DIR, known before GoogleTest lists the
// corpus cases one per file), the samples, reading fixtures and decoding them.
#include "tests/picture/DecodeTestSupport.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "picture/ReadWholeFile.h"
#include "tests/support/TestMain.h"

namespace marksheet::testing {

std::optional<std::filesystem::path> CorpusDir() {
    // An empty or absent corpus argument falls back to the build's default folder, so --corpus=
    // with nothing after it acts as if it were not given.
    const std::string given = TestArgument("corpus");
    const std::filesystem::path corpusArgument = given.empty() ? MARKSHEET_DEFAULT_CORPUS_DIR : given;
    // The error_code form makes a missing folder give false rather than throw, so CorpusDir
    // answers nullopt.
    std::error_code error;
    if (corpusArgument.empty() || !std::filesystem::is_regular_file(corpusArgument / "MANIFEST.tsv", error))
        return std::nullopt;
    return corpusArgument;
}

std::filesystem::path SamplesDir() {
    return MARKSHEET_SAMPLES_DIR;
}

std::vector<std::uint8_t> ReadFixture(const std::filesystem::path& path) {
    FileReadResult content = ReadWholeFile(path.string());
    // A failed read is a non-fatal failure: the empty vector goes back so the caller's own checks,
    // such as ASSERT_FALSE(bytes.empty()), decide whether the test stops.
    if (const auto* failure = std::get_if<FileReadError>(&content)) {
        ADD_FAILURE() << "cannot read " << path << ": " << failure->detail;
        return {};
    }
    // Moving out of the variant hands over the file's bytes without copying them.
    return std::move(std::get<std::vector<std::uint8_t>>(content));
}

long PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is in kilobytes on Linux; the division truncates, so 204,700 KB reads as 199 MB.
    return usage.ru_maxrss / 1024;
}

Picture DecodeOrFail(const std::vector<std::uint8_t>& bytes, CanvasColour background,
                     const std::string& what) {
    DecodeResult result = DecodePicture(bytes, background);
    // On failure the test is marked failed but goes on with a picture that has no pixels, so a
    // later ASSERT on its size is what stops it.
    if (const auto* error = std::get_if<DecodeProblem>(&result)) {
        ADD_FAILURE() << what << ": no picture (" << DecodeProblemName(*error) << ")";
        return {};
    }
    return std::move(std::get<Picture>(result));
}

}  // namespace marksheet::testing
