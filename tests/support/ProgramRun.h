// Running one of the programs from a test as a user's shell would: arguments, standard input, a
// working folder and the environment set, exit status and both outputs caught. And scratch folders
// for the files a test hands them.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace marksheet::testing {

struct ProgramRun {
    int status = -1;  ///< exit status, or -1 when the program did not exit normally (a crash)
    std::string out;
    std::string err;
    long peakKilobytes = 0;  ///< the program's peak resident memory (its own, not its children's)
};

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/// A fresh folder for one test's files, removed afterwards (also when a test took its permissions).
class ScratchFolder {
public:
    explicit ScratchFolder(std::string_view prefix = "marksheet-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~ScratchFolder() {
        if (path.empty()) return;
        std::error_code ignored;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    /// The names directly inside the folder.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path)) names.insert(entry.path().filename().string());
        return names;
    }
    std::filesystem::path path;
};

struct RunOptions {
    std::string_view input = {};          ///< standard input (empty: an empty file)
    std::filesystem::path folder = {};    ///< working folder (empty: the test's own)
    std::vector<std::string> unset = {};  ///< environment variables the program must not see
};

/// Runs a program (a path, or a name looked up in PATH) and waits for it.
inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                             const RunOptions& options = {}) {
    static int counter = 0;
    const std::string stem = (std::filesystem::temp_directory_path() /
                              ("marksheet-run-" + std::to_string(::getpid()) + "-" + std::to_string(counter++)))
                                 .string();
    const std::string inPath = stem + ".in", outPath = stem + ".out", errPath = stem + ".err";
    WriteFile(inPath, options.input);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!options.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        bool drop = false;
        for (const std::string& name : options.unset) drop |= entry.starts_with(name + "=");
        if (!drop) env.push_back(*e);
    }
    env.push_back(nullptr);
    pid_t pid = 0;
    ProgramRun run;
    if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data()) == 0) {
        int status = 0;
        struct rusage usage {};
        ::wait4(pid, &status, 0, &usage);
        run.peakKilobytes = usage.ru_maxrss;
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    std::error_code ignored;
    std::filesystem::remove(inPath, ignored);
    std::filesystem::remove(outPath, ignored);
    std::filesystem::remove(errPath, ignored);
    return run;
}

}  // namespace marksheet::testing
