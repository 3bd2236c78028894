/*
 * Makes a folder with a random name under the system temporary directory and writes test files
 * into it by name. Every path it returns lies inside that folder. Copying is deleted, so no two
 * objects remove the same tree.
 */
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

// A private temporary folder, removed with everything in it when the object goes.
class TempDir
{
public:
    TempDir()
    {
        std::random_device rd;
        const auto base = std::filesystem::temp_directory_path();
        // create_directory returns false when the name already exists, so the loop draws a new
        // random suffix until it makes a folder of its own.
        for (;;) {
            path_ = base / ("engine-test-" + std::to_string(rd()));
            if (std::filesystem::create_directory(path_))
                break;
        }
    }
    ~TempDir()
    {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }

    std::string write(const std::string& name, const void* data, size_t size) const
    {
        const std::string p = file(name);
        // Truncates, so writing a name again replaces the earlier contents.
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), std::streamsize(size));
        return p;
    }

    std::string writePoints(const std::string& name, const std::vector<float>& xyz) const
    {
        return write(name, xyz.data(), xyz.size() * sizeof(float));
    }

private:
    std::filesystem::path path_;
};
