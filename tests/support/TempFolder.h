#pragma once
// A folder of its own for one test, removed with everything in it afterwards.
// It lies in the test program's own temporary folder, so a short name serves.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <unistd.h>

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "t-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(std::string_view name) const { return (path_ / name).string(); }

    // Writes a file in the folder and returns its path.
    std::string write(std::string_view name, std::string_view bytes) const {
        std::string file = *this / name;
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }
    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path path_;
};

// What a test leaves in the program's temporary folder (TMPDIR, which the test
// main makes a folder of the program's own): the entries that were not there
// when this was made.
class TemporaryFolderWatch {
public:
    TemporaryFolderWatch() : before_(entries()) {}
    std::set<std::string> added() const {
        std::set<std::string> now = entries();
        for (const std::string& entry : before_)
            now.erase(entry);
        return now;
    }

private:
    static std::set<std::string> entries() {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
            names.insert(entry.path().filename().string());
        return names;
    }
    std::set<std::string> before_;
};
