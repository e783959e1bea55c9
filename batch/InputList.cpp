// The batch's final ordered list of sheets: files, folders, path lists, the sample and pages.
#include "batch/InputList.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "base/SystemReason.h"
#include "picture/ReadWholeFile.h"

namespace marksheet {
namespace {

// Closes a directory stream on every way out.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// A file met inside a folder, or a folder that could not be read (with the system's reason).
struct FoundFile {
    std::string path;
    std::optional<std::string> unreadable;
};

std::string Join(const std::string& folder, const char* name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// Every file under `folder`, in no particular order. Links to folders are not followed (so no link
// can make a loop); links to files are taken, and so are broken links, which then fail with their
// reason when read. Names beginning with '.' are hidden and skipped, files and folders alike.
void Walk(const std::string& folder, std::vector<FoundFile>& found, SheetList& skipped) {
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        found.push_back({folder, SystemReason(errno)});
        return;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        if (entry->d_name[0] == '.') continue;  // also "." and ".."
        const std::string path = Join(folder, entry->d_name);
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (::lstat(path.c_str(), &info) != 0) {
                found.push_back({path, std::nullopt});
                continue;
            }
            type = S_ISDIR(info.st_mode)   ? DT_DIR
                   : S_ISLNK(info.st_mode) ? DT_LNK
                   : S_ISREG(info.st_mode) ? DT_REG
                                           : DT_FIFO;
        }
        if (type == DT_DIR) {
            Walk(path, found, skipped);
        } else if (type == DT_LNK) {
            struct stat target {};
            if (::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) continue;  // not followed
            if (::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
                skipped.Skip(path);  // a link to a device or a pipe is no picture
                continue;
            }
            found.push_back({path, std::nullopt});
        } else if (type == DT_REG) {
            found.push_back({path, std::nullopt});
        } else {
            skipped.Skip(path);  // pipes, sockets and devices in a folder are no pictures
        }
    }
}

// What a regular file's first bytes say it is: a picture, a file of pages, or neither.
enum class FirstBytes { Picture, Paged, Unknown, Unreadable };

FirstBytes Peek(const std::string& path, PagedFormat& format) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return FirstBytes::Unreadable;
    // Enough for every format's test: HEIF's brands may follow its main one.
    std::array<std::uint8_t, 64> bytes{};
    std::size_t used = 0;
    while (used < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    const std::span<const std::uint8_t> first(bytes.data(), used);
    format = DetectPagedFormat(first);
    if (format != PagedFormat::None) return FirstBytes::Paged;
    return DetectPictureFormat(first) != PictureFormat::Unknown ? FirstBytes::Picture : FirstBytes::Unknown;
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

class ListBuilder {
public:
    // A file named on the command line or in a list: always a sheet, or one per page.
    void AddNamed(const std::string& path) {
        if (IsFolder(path)) {
            AddFolder(path);
            return;
        }
        // Only regular files are looked into: the first bytes of a pipe would be gone for the reading.
        PagedFormat format = PagedFormat::None;
        if (IsRegularFile(path) && Peek(path, format) == FirstBytes::Paged) {
            AddPages(path, format);
            return;
        }
        AddFile(path);
    }

    void AddSample() { list.sheets.push_back({.file = AddPath("<sample>"), .sample = true}); }

    SheetList Take() { return std::move(list); }

private:
    std::uint32_t AddPath(const std::string& path) {
        list.files.push_back(path);
        return static_cast<std::uint32_t>(list.files.size() - 1);
    }

    // A sheet to read; whether it reads is found out then.
    void AddFile(const std::string& path) { list.sheets.push_back({.file = AddPath(path)}); }

    // A sheet known to fail already, with its reason.
    void AddFailure(const std::string& path, const std::string& reason, SheetStatus status) {
        list.reasons.push_back(reason);
        list.sheets.push_back({.file = AddPath(path),
                               .reason = static_cast<std::uint32_t>(list.reasons.size()),
                               .status = status});
    }

    void AddPages(const std::string& path, PagedFormat format) {
        const auto pages = CountPages(path, format);
        if (const auto* failure = std::get_if<PageError>(&pages)) {
            AddFailure(path, PageErrorMessage(*failure),
                       failure->problem == PageProblem::Unopenable ? SheetStatus::Unreadable
                                                                   : SheetStatus::Undecodable);
            return;
        }
        const std::uint32_t file = AddPath(path);
        for (int page = 1; page <= std::get<int>(pages); ++page)
            list.sheets.push_back({.file = file, .page = static_cast<std::uint32_t>(page), .format = format});
    }

    void AddFolder(const std::string& folder) {
        std::vector<FoundFile> found;
        Walk(folder, found, list);
        // Byte order of the whole paths, the same on every machine and in every locale.
        std::sort(found.begin(), found.end(),
                  [](const FoundFile& a, const FoundFile& b) { return a.path < b.path; });
        for (const FoundFile& file : found) {
            if (file.unreadable) {
                AddFailure(file.path, *file.unreadable, SheetStatus::Unreadable);
                continue;
            }
            PagedFormat format = PagedFormat::None;
            switch (Peek(file.path, format)) {
                case FirstBytes::Picture:
                    AddFile(file.path);
                    break;
                case FirstBytes::Paged:
                    AddPages(file.path, format);
                    break;
                case FirstBytes::Unknown:
                    list.Skip(file.path);
                    break;
                case FirstBytes::Unreadable:
                    AddFile(file.path);
                    break;  // the reading says why
            }
        }
    }

    SheetList list;
};

// The whole content of a path list ("-" is standard input), or why it cannot be read.
std::variant<std::string, ListError> ReadList(const std::string& path) {
    const auto unreadable = [&](int error) {
        return ListError{.problem = ListProblem::UnreadablePathList, .list = path, .systemError = error};
    };
    FILE* in = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (!in) return unreadable(errno);
    std::string text;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
    const bool failed = std::ferror(in);
    const int error = errno;
    if (in != stdin) std::fclose(in);
    if (failed) return unreadable(error);
    return text;
}

}  // namespace

std::string ListErrorMessage(const ListError& error) {
    switch (error.problem) {
        case ListProblem::UnreadablePathList:
            return "cannot read the list of files '" +
                   (error.list == "-" ? std::string("standard input") : error.list) +
                   "': " + SystemReason(error.systemError);
    }
    return "cannot list the files";
}

std::string SheetList::Name(const SheetEntry& entry) const {
    if (entry.page == 0) return files[entry.file];
    return files[entry.file] + "#page=" + std::to_string(entry.page);
}

std::vector<std::string> SplitPathList(const std::string& text, bool nullSeparated) {
    const char separator = nullSeparated ? '\0' : '\n';
    std::vector<std::string> paths;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        std::string path = text.substr(start, end - start);
        if (!nullSeparated && !path.empty() && path.back() == '\r') path.pop_back();
        if (!path.empty()) paths.push_back(std::move(path));
        start = end + 1;
    }
    return paths;
}

std::variant<SheetList, ListError> MakeSheetList(const std::vector<ListSource>& sources, bool nullSeparated) {
    ListBuilder builder;
    for (const ListSource& source : sources) {
        switch (source.kind) {
            case ListSource::Kind::Sample:
                builder.AddSample();
                break;
            case ListSource::Kind::Path:
                builder.AddNamed(source.path);
                break;
            case ListSource::Kind::PathList: {
                const auto text = ReadList(source.path);
                if (const auto* error = std::get_if<ListError>(&text)) return *error;
                for (const std::string& path : SplitPathList(std::get<std::string>(text), nullSeparated))
                    builder.AddNamed(path);
                break;
            }
        }
    }
    return builder.Take();
}

}  // namespace marksheet
