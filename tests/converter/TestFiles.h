// Temporary folders, whole-file reads and writes, captured C streams and record bytes for the
// converter's tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace testfiles {

namespace fs = std::filesystem;

// A fresh private folder, removed with everything in it.
class TempDir
{
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "pontrel-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// In one read: the demo's files are megabytes, too slow character by character in a sanitizer build.
inline std::string readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f)
        return std::string();
    std::string s(static_cast<std::size_t>(f.tellg()), '\0');
    f.seekg(0);
    f.read(s.data(), static_cast<std::streamsize>(s.size()));
    s.resize(static_cast<std::size_t>(f.gcount()));
    return s;
}

inline bool exists(const std::string& path)
{
    return fs::exists(path);
}

// A C stream backed by a temporary file; text() gives everything written so far.
class Captured
{
public:
    Captured()
        : f_(std::tmpfile())
    {
        if (!f_)
            throw std::runtime_error("tmpfile failed");
    }
    ~Captured() { std::fclose(f_); }
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;

    std::FILE* get() const { return f_; }
    std::string text() const
    {
        std::fflush(f_);
        const long end = std::ftell(f_);
        std::string s(static_cast<std::size_t>(end), '\0');
        std::rewind(f_);
        const std::size_t n = std::fread(s.data(), 1, s.size(), f_);
        s.resize(n);
        std::fseek(f_, 0, SEEK_END);
        return s;
    }

private:
    std::FILE* f_;
};

// A readable C stream holding `input` (for console answers).
class Input
{
public:
    explicit Input(const std::string& input)
        : f_(std::tmpfile())
    {
        if (!f_)
            throw std::runtime_error("tmpfile failed");
        std::fwrite(input.data(), 1, input.size(), f_);
        std::rewind(f_);
    }
    ~Input() { std::fclose(f_); }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    std::FILE* get() const { return f_; }
    // What is still unread.
    std::string rest() const
    {
        std::string s;
        int c;
        while ((c = std::getc(f_)) != EOF)
            s.push_back(static_cast<char>(c));
        return s;
    }

private:
    std::FILE* f_;
};

// Little-endian binary32 records, as a binary point file holds them.
inline std::string records(std::initializer_list<float> values)
{
    std::string out;
    for (float v : values) {
        std::uint32_t u;
        std::memcpy(&u, &v, 4);
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>((u >> (8 * i)) & 0xff));
    }
    return out;
}

// Little-endian binary64 values, as an offset file holds them.
inline std::string binary64(std::initializer_list<double> values)
{
    std::string out;
    for (double v : values) {
        std::uint64_t u;
        std::memcpy(&u, &v, 8);
        for (int i = 0; i < 8; ++i)
            out.push_back(static_cast<char>((u >> (8 * i)) & 0xff));
    }
    return out;
}

} // namespace testfiles
