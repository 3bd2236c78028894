// Temporary folders, whole-file reads and writes, captured C streams, record bytes and a child
// process on a filling disk for the converter's tests.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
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

// Runs work(out) in a child process whose files cannot grow beyond `limit` bytes, as on a disk that
// fills up: a write across the limit stores what fits and then fails (EFBIG; SIGXFSZ is ignored).
// Returns what the child wrote to `out`, a pipe that the limit does not touch.
template <typename Work> std::string withFileSizeLimit(rlim_t limit, Work work)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    std::fflush(nullptr); // nothing buffered may be written twice
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        close(fds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit size;
        std::FILE* out = fdopen(fds[1], "w");
        if (!out || getrlimit(RLIMIT_FSIZE, &size) != 0)
            _exit(2);
        size.rlim_cur = limit;
        if (setrlimit(RLIMIT_FSIZE, &size) != 0)
            _exit(3);
        work(out);
        _exit(std::fclose(out) == 0 ? 0 : 4);
    }
    close(fds[1]);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the child with the file size limit failed");
    return text;
}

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
