// The decoding tests' entry point: takes the corpus folder from --corpus=DIR before GoogleTest starts,
// so the corpus cases can be listed one per file.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>

#include "picture/ReadWholeFile.h"
#include "tests/picture/DecodeTestSupport.h"

namespace marksheet::testing {

namespace {
// Starts as the build's default folder; main replaces it from --corpus= before InitGoogleTest, so
// every test that asks CorpusDir sees the final value.
std::filesystem::path corpusArgument = MARKSHEET_DEFAULT_CORPUS_DIR;
}

// The error_code overload of is_regular_file reports a missing or unreadable folder by returning
// false instead of throwing, so such a folder just gives nullopt, as does an empty path.
std::optional<std::filesystem::path> CorpusDir() {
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
    if (const auto* failure = std::get_if<FileReadError>(&content)) {
        ADD_FAILURE() << "cannot read " << path << ": " << failure->detail;
        return {};
    }
    return std::move(std::get<std::vector<std::uint8_t>>(content));
}

long PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is counted in kilobytes on Linux; dividing by 1024 truncates to whole megabytes.
    return usage.ru_maxrss / 1024;
}

Picture DecodeOrFail(const std::vector<std::uint8_t>& bytes, CanvasColour background,
                     const std::string& what) {
    DecodeResult result = DecodePicture(bytes, background);
    if (const auto* error = std::get_if<DecodeError>(&result)) {
        ADD_FAILURE() << what << ": no picture (" << DecodeErrorName(*error) << ")";
        return {};
    }
    return std::move(std::get<Picture>(result));
}

}  // namespace marksheet::testing

int main(int argc, char** argv) {
    // The raw arguments are scanned before GoogleTest parses them. A later --corpus= overrides an
    // earlier one, and the text after the 9-character prefix is taken as it stands; an empty value
    // leaves an empty path, which CorpusDir answers with nullopt.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--corpus=", 9) == 0) marksheet::testing::corpusArgument = argv[i] + 9;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
