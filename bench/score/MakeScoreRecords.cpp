// Writes N reading records as marksheet-read --format json would, for the scorer's benchmark: a
// district's sheets with a spread of abilities, some warnings, some blanks and a few failed files.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

// Writes N JSON lines to stdout, one per sheet, from a fixed seed so the same N and KEY always
// give the same records. Sheet s is filed under school s/1000 and class s/30%40, and its number is
// 100000000+s. Some sheets are undecodable with null fields; each other sheet draws an ability and
// answers each key question from it.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_score_records N KEY > records.jsonl\n");
        return 2;
    }
    // atol gives 0 for text that is not a number, so nothing is written.
    const long count = std::atol(argv[1]);
    const std::string key = argv[2];
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> unit(0, 1);
    std::string line;
    for (long s = 0; s < count; ++s) {
        char name[96], number[32];
        std::snprintf(name, sizeof name, "district/school-%03ld/class-%02ld/sheet-%05ld.jpg", s / 1000,
                      s / 30 % 40, s);
        std::snprintf(number, sizeof number, "%09ld", 100000000 + s);
        line = std::string("{\"file\":\"") + name + "\"";
        // Sheets 13, 1010, 2007, … take no random draws.
        if (s % 997 == 13) {  // a scan that could not be decoded
            line += ",\"status\":\"undecodable\",\"number\":null,\"answers\":null,\"questions\":[";
            for (int q = 0; q < 100; ++q) line += q ? ",null" : "null";
            line += "],\"stopped_at\":null,\"warnings\":[],\"error\":\"truncated picture data\"}\n";
            std::fwrite(line.data(), 1, line.size(), stdout);
            continue;
        }
        const double ability = unit(random);
        std::string answers, questions;
        for (int q = 0; q < 100; ++q) {
            std::string letter;
            // Questions past the key's length stay blank (null).
            if (q < static_cast<int>(key.size())) {
                const double roll = unit(random);
                // Ability 0.5 at q=10 gives 0.25+0.35-0.03=0.57 for the key letter; rolls from
                // there to 0.97 pick any letter, the key's included; the rest leave the question
                // blank.
                if (roll < 0.25 + 0.7 * ability - 0.003 * q)
                    letter = key.substr(static_cast<std::size_t>(q), 1);
                else if (roll < 0.97)
                    letter = std::string(1, "ABCDE"[random() % 5]);
            }
            answers += letter;
            questions += (q ? "," : "") + (letter.empty() ? std::string("null") : "\"" + letter + "\"");
        }
        line += ",\"status\":\"ok\",\"number\":\"" + std::string(number) + "\",\"answers\":\"" + answers +
                "\",\"questions\":[" + questions + "],\"stopped_at\":null,\"warnings\":[";
        // Sheets 7, 57, 107, … carry a tie warning.
        if (s % 50 == 7) line += "{\"code\":\"tie\",\"question\":12,\"rows\":[2,4]}";
        line += "],\"error\":null}\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return 0;
}
