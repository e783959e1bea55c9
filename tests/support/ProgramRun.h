// Running one of the programs from a test as a user's shell would: arguments, standard input, a
// working folder and the environment set, exit status and both outputs caught; as nobody when a test
// needs permission bits to hold and the tests run as root. And scratch folders for the files a test
// hands them.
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
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~ScratchFolder() {
        if (path.empty()) return;
        std::error_code ignored;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    /// The names directly inside the folder.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path))
            names.insert(entry.path().filename().string());
        return names;
    }
    /// Lets other users (nobody, see RunOptions::unprivileged) reach the files inside by their names.
    void LetOtherUsersIn() const {
        std::filesystem::permissions(path,
                                     std::filesystem::perms::group_exec | std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
    }
    std::filesystem::path path;
};

struct RunOptions {
    std::string_view input = {};          ///< standard input (empty: an empty file)
    std::filesystem::path folder = {};    ///< working folder (empty: the test's own)
    std::vector<std::string> unset = {};  ///< environment variables the program must not see
    std::vector<std::string> set = {};    ///< NAME=value: environment variables set for the program
    /// When the tests run as root, the program runs as nobody (UnprivilegedPrefix), so that permission
    /// bits hold for it as they do for any user; otherwise as the tests' own user.
    bool unprivileged = false;
};

/// What runs a program as nobody, group nogroup, without supplementary groups, when the tests run as
/// root (root reads a file whatever its permission bits say, and CI runs as root); empty otherwise.
inline std::vector<std::string> UnprivilegedPrefix() {
    if (::geteuid() != 0) return {};
    return {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
}

/// Runs a program (a path, or a name looked up in PATH) and waits for it.
inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                             const RunOptions& options = {}) {
    static int counter = 0;
    const std::string stem =
        (std::filesystem::temp_directory_path() /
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
    std::vector<std::string> command =
        options.unprivileged ? UnprivilegedPrefix() : std::vector<std::string>{};
    command.push_back(program);
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        bool drop = false;
        for (const std::string& name : options.unset) drop |= entry.starts_with(name + "=");
        for (const std::string& given : options.set)
            drop |= entry.starts_with(given.substr(0, given.find('=') + 1));
        if (!drop) env.push_back(*e);
    }
    for (const std::string& given : options.set) env.push_back(const_cast<char*>(given.c_str()));
    env.push_back(nullptr);
    pid_t pid = 0;
    ProgramRun run;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) == 0) {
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

/// Why a program cannot be run as nobody here to find files of `folder` refused by their own
/// permission bits; empty when it can, and when the tests do not run as root (it then runs as the
/// tests' own user). Nobody must be able to start the program (setpriv found, the program and its
/// libraries within reach) and to enter the folder: a folder nobody cannot enter refuses every file
/// in it with the same words, whatever the file's own bits say.
inline std::string UnprivilegedRunProblem(const std::string& program, const std::filesystem::path& folder) {
    if (::geteuid() != 0) return {};
    const ProgramRun version = RunProgram(program, {"--version"}, {.unprivileged = true});
    if (version.status != 0)
        return "running as root, and " + program +
               " cannot be run as nobody (setpriv from util-linux): status " +
               std::to_string(version.status) + " " + version.err;
    const ProgramRun enter = RunProgram("test", {"-x", folder.string()}, {.unprivileged = true});
    if (enter.status != 0) return "running as root, and nobody cannot enter " + folder.string();
    return {};
}

}  // namespace marksheet::testing
