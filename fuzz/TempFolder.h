// A private folder of one fuzz run for the files a target hands to the code under test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz_support {

// A fresh folder under the system's temporary folder (TMPDIR when set), private to this process
// and removed with everything in it at normal exit. Aborts when it cannot be made: the target could
// test nothing without it.
class TempFolder
{
public:
    explicit TempFolder(const std::string& prefix)
    {
        std::error_code ec;
        const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
        if (ec)
            std::abort();
        std::string pattern = (temp / (prefix + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        path_ = pattern;
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace fuzz_support
